// Arbitrary bytes as the kernel's replies to the source's dumps and as its link notifications.
// The input is a sequence of datagrams, each a 16-bit little-endian length and that many bytes;
// each datagram's first byte picks how it arrives (from the kernel or not, truncated or not, on
// the notification socket or the request socket). They go through the whole source behind its
// system-call seam, and each one also straight into the parsers. A reply is never trusted: no
// read outside the input, no crash, no partial table.
#include <linux/netlink.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "stats/linux/link_reply_parser.h"
#include "stats/linux/link_row.h"
#include "stats/linux/netlink_table_source.h"
#include "stats/linux/stats_reply_parser.h"

namespace {

using namespace tidewatch::stats;
using namespace tidewatch::stats::netlink;

// The port and sequence numbers the fuzzer has to hit for a message to be accepted; both
// are small so that mutations find them.
constexpr uint32_t kPort = 7;

class FuzzedKernel final : public SystemCalls {
 public:
  std::vector<std::span<const uint8_t>> datagrams;
  size_t next = 0;
  int sockets = 0;
  int notification_fd = -1;

  int Socket(int, int, int) override { return 3 + sockets++; }
  int SetSockOpt(int, int, int, const void*, socklen_t) override { return 0; }
  int Bind(int fd, const sockaddr* address, socklen_t) override {
    sockaddr_nl local;
    std::memcpy(&local, address, sizeof local);
    if (local.nl_groups != 0) {
      notification_fd = fd;
    }
    return 0;
  }
  int GetSockName(int, sockaddr* address, socklen_t* length) override {
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_pid = kPort;
    std::memcpy(address, &local, sizeof local);
    *length = sizeof local;
    return 0;
  }
  ssize_t SendTo(int, const void*, size_t size, int, const sockaddr*, socklen_t) override {
    return static_cast<ssize_t>(size);
  }
  ssize_t RecvMsg(int fd, msghdr* message, int) override {
    if (next >= datagrams.size()) {
      errno = EAGAIN;
      return -1;
    }
    const uint8_t next_how = datagrams[next].empty() ? 0 : datagrams[next][0];
    // Bit 0x08 marks a notification: the notification socket sees nothing queued until the
    // next datagram is one.
    if (fd == notification_fd && !(next_how & 0x08)) {
      errno = EAGAIN;
      return -1;
    }
    std::span<const uint8_t> datagram = datagrams[next++];
    const uint8_t how = datagram.empty() ? 0 : datagram[0];
    if (!datagram.empty()) {
      datagram = datagram.subspan(1);
    }
    if (how == 0xEE) {
      errno = (next % 2) ? EINTR : ENOBUFS;
      return -1;
    }
    const size_t copied = std::min(datagram.size(), message->msg_iov[0].iov_len);
    std::memcpy(message->msg_iov[0].iov_base, datagram.data(), copied);
    sockaddr_nl sender{};
    sender.nl_family = AF_NETLINK;
    sender.nl_pid = (how & 0x80) ? how : 0;
    std::memcpy(message->msg_name, &sender, sizeof sender);
    message->msg_namelen = (how & 0x40) ? 0 : sizeof sender;
    message->msg_flags = (how & 0x20) ? MSG_TRUNC : 0;
    return static_cast<ssize_t>(copied);
  }
  int Close(int) override { return 0; }
  int Ioctl(int, unsigned long, void*) override {
    errno = EOPNOTSUPP;
    return -1;
  }
  bool PathExists(const char*) override { return false; }
  ssize_t ReadFile(const char*, char*, size_t) override { return -1; }
  int OpenFile(const char*) override { return -1; }
  ssize_t Read(int, void*, size_t) override { return -1; }
};

std::vector<std::span<const uint8_t>> SplitDatagrams(const uint8_t* data, size_t size) {
  std::vector<std::span<const uint8_t>> datagrams;
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
    datagrams.emplace_back(data + at + 2, length);
    at += 2 + length;
  }
  return datagrams;
}

// What a snapshot hands out: whether it began the rows, the count it announced, the rows.
struct RowCounter final : IfRowVisitor {
  void BeginRows(const std::optional<TableClock>&, size_t count) override {
    began = true;
    announced = count;
  }
  void Row(const IfRow&) override { ++rows; }

  bool began = false;
  size_t announced = 0;
  size_t rows = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::span<const uint8_t>> datagrams = SplitDatagrams(data, size);

  // The parsers alone, datagram by datagram, and every link they accept made into a row.
  std::vector<LinkAttributes> links;
  std::vector<LinkCounters> counters;
  // As a full link dump, whose links carry their counters.
  std::vector<LinkAttributes> fullLinks;
  std::vector<LinkCounters> fullCounters;
  ReadFailure failure;
  for (std::span<const uint8_t> datagram : datagrams) {
    if (!datagram.empty()) {
      datagram = datagram.subspan(1);
    }
    ParseStatsDatagram(datagram, ReplyTo{1, kPort}, counters, failure);
    LinkAttributes notified;
    ForEachMessage(
        datagram, nullptr,
        [&](uint16_t, std::span<const uint8_t> body) {
          LinkMessageFamily(body);
          return ParseLinkMessage(body, notified);
        },
        failure);
    ParseLinkDatagram(datagram, ReplyTo{1, kPort}, fullLinks, &fullCounters, failure);
    if (ParseLinkDatagram(datagram, ReplyTo{1, kPort}, links, nullptr, failure) !=
        DatagramResult::kMore) {
      break;
    }
  }
  IfRow row;
  for (const LinkAttributes& link : links) {
    FillRow(link, counters.empty() ? LinkCounters{} : counters.front(), LinkFacts{}, row);
  }
  for (size_t i = 0; i < std::min(fullLinks.size(), fullCounters.size()); ++i) {
    FillRow(fullLinks[i], fullCounters[i], LinkFacts{}, row);
  }

  // The whole source: three snapshots over the same replies (each meets what the one before
  // left), each either a complete table or nothing, and a failure always with its reason.
  FuzzedKernel kernel;
  kernel.datagrams = datagrams;
  // The fuzzed kernel answers at once; no read may take /proc/net/dev instead.
  NetlinkTableSource source(kernel, std::chrono::minutes(1));
  for (int snapshot = 0; snapshot < 3; ++snapshot) {
    RowCounter handedOut;
    const SnapshotResult result = source.Snapshot(handedOut);
    if (result != SnapshotResult::kRows && (handedOut.began || handedOut.rows != 0)) {
      __builtin_trap();
    }
    if (result == SnapshotResult::kRows &&
        (!handedOut.began || handedOut.rows != handedOut.announced)) {
      __builtin_trap();
    }
    if (result == SnapshotResult::kFailed && source.LastFailure().empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
