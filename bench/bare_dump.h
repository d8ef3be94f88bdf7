// A bare rtnetlink dump for the benchmarks: send one dump request, receive until NLMSG_DONE,
// look at nothing else. What any reader of the same table pays the kernel at the least.
#pragma once

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tidewatch::bench {

enum class DumpKind { kFullLinks, kLinksWithoutStats, kStats };

class BareDump {
 public:
  explicit BareDump(DumpKind kind) : kind_(kind), buffer_(64 * 1024) {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    const int size = 256 * 1024;  // as the source asks for
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      std::perror("netlink socket");
      std::exit(1);
    }
  }
  ~BareDump() { close(fd_); }

  // Returns the number of bytes received, so that the work cannot be optimised away.
  size_t Run() {
    struct {
      nlmsghdr header;
      union {
        ifinfomsg info;
        if_stats_msg stats;
      } body;
      rtattr maskHeader;
      uint32_t mask;
    } request{};
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++sequence_;
    if (kind_ == DumpKind::kStats) {
      request.header.nlmsg_type = RTM_GETSTATS;
      request.header.nlmsg_len = NLMSG_LENGTH(sizeof(if_stats_msg));
      request.body.stats.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    } else {
      request.header.nlmsg_type = RTM_GETLINK;
      request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
      request.body.info.ifi_family = AF_UNSPEC;
      if (kind_ == DumpKind::kLinksWithoutStats) {
        request.header.nlmsg_len = sizeof request;
        request.maskHeader.rta_len = RTA_LENGTH(sizeof request.mask);
        request.maskHeader.rta_type = IFLA_EXT_MASK;
        request.mask = RTEXT_FILTER_SKIP_STATS;
      }
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    sendto(fd_, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
           sizeof kernel);
    size_t total = 0;
    for (;;) {
      const ssize_t got = recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (got <= 0) {
        std::perror("recv");
        std::exit(1);
      }
      total += static_cast<size_t>(got);
      // Only the last message of a datagram can be NLMSG_DONE; find it by the headers.
      size_t at = 0;
      uint16_t lastType = 0;
      while (at + sizeof(nlmsghdr) <= static_cast<size_t>(got)) {
        nlmsghdr header;
        std::memcpy(&header, buffer_.data() + at, sizeof header);
        lastType = header.nlmsg_type;
        at += NLMSG_ALIGN(header.nlmsg_len);
        if (header.nlmsg_len < sizeof header) {
          break;
        }
      }
      if (lastType == NLMSG_DONE || lastType == NLMSG_ERROR) {
        return total;
      }
    }
  }

 private:
  DumpKind kind_;
  int fd_ = -1;
  uint32_t sequence_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace tidewatch::bench
