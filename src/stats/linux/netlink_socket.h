// The rtnetlink socket over which the source dumps the link table: opened at the first dump,
// kept open between dumps, and closed after any failure so that the next dump starts on a
// clean socket with no stale replies queued.
#pragma once

#include <cstdint>
#include <vector>

#include "stats/linux/link_reply_parser.h"
#include "stats/linux/system_calls.h"

namespace tidewatch::stats::netlink {

enum class DumpResult { kComplete, kNotSupported, kFailed };

class NetlinkSocket {
 public:
  explicit NetlinkSocket(SystemCalls& calls) : calls_(calls) {}
  ~NetlinkSocket();
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;

  // Replaces `links` with every link of the kernel's table, in the kernel's order. On any
  // result but kComplete the contents of `links` are meaningless.
  DumpResult DumpLinks(std::vector<LinkAttributes>& links);

  bool is_open() const { return fd_ >= 0; }

  // The kernel sends datagrams of up to 32 KiB to a reader that offers that much, unless one
  // link needs more; the buffer grows (up to kMaxBuffer) after a datagram did not fit.
  static constexpr size_t kInitialBuffer = 64 * 1024;
  static constexpr size_t kMaxBuffer = 1024 * 1024;
  static constexpr int kReceiveBuffer = 256 * 1024;

 private:
  DumpResult Open();
  void CloseSocket();
  bool SendRequest();
  DumpResult ReceiveReplies(std::vector<LinkAttributes>& links);

  SystemCalls& calls_;
  int fd_ = -1;
  uint32_t port_id_ = 0;
  uint32_t sequence_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace tidewatch::stats::netlink
