// The dump requests the source sends, and the one way a dump's outcome is read: the link dump
// that fills the cache (or, on an old kernel, brings the counters too) and the counters dump.
#pragma once

#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <span>

#include "stats/linux/netlink_datagram.h"
#include "stats/linux/netlink_socket.h"
#include "stats/linux/read_failure.h"

namespace tidewatch::stats::netlink {

enum class DumpResult {
  kDone,         // every reply read
  kInterrupted,  // the table changed while the kernel walked it: worth reading again
  kFailed,       // the failure says why; the socket is closed
};

// A link dump, without counters on request: the kernel then skips gathering them (and the
// per-device IPv6 statistics), the larger part of a full dump's cost. Kernels that do not
// know the flag send them anyway.
struct LinkDumpRequest {
  nlmsghdr header;
  ifinfomsg info;
  rtattr maskHeader;
  uint32_t mask;
};

// The 64-bit link counters of every link, and nothing else.
struct StatsDumpRequest {
  nlmsghdr header;
  if_stats_msg stats;
};

LinkDumpRequest MakeLinkDumpRequest(bool withCounters);
StatsDumpRequest MakeStatsDumpRequest();

// Opens `socket` if need be, sends `request` and hands each datagram of the reply to
// `parse(datagram, replyTo, failure)`, as NetlinkSocket::Dump does.
template <typename Request, typename Parse>
DumpResult RunDumpRequest(NetlinkSocket& socket, Request& request, Parse&& parse,
                          ReadFailure& failure) {
  if (socket.Open(failure) != OpenResult::kOpen) {
    return DumpResult::kFailed;
  }
  const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(&request), sizeof request);
  switch (socket.Dump(bytes, parse, failure)) {
    case DatagramResult::kDone:
      return DumpResult::kDone;
    case DatagramResult::kInterrupted:
      return DumpResult::kInterrupted;
    default:
      return DumpResult::kFailed;
  }
}

}  // namespace tidewatch::stats::netlink
