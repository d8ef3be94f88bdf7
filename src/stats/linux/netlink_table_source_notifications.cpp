// The kernel's link notifications, applied to the cache before and after the counters are
// read: a change between the two means the rows would mix states.
#include "stats/linux/netlink_table_source.h"

#include <linux/rtnetlink.h>

namespace tidewatch::stats::netlink {

bool NetlinkTableSource::ApplyNotifications() {
  bool changed = false;
  while (notifications_.IsOpen()) {
    std::span<const uint8_t> datagram;
    ReadFailure failure;
    const ReceiveResult received = notifications_.Receive(false, datagram, failure);
    if (received == ReceiveResult::kNone) {
      break;
    }
    const bool usable = received == ReceiveResult::kDatagram &&
                        ForEachMessage(
                            datagram, nullptr,
                            [&](uint16_t type, std::span<const uint8_t> body) {
                              const Applied applied = ApplyNotification(type, body);
                              changed = changed || applied == Applied::kChanged;
                              return applied != Applied::kRejected;
                            },
                            failure) == DatagramResult::kMore;
    if (!usable) {
      // Lost or unreadable notifications: the cache can no longer be trusted. A new socket
      // starts with an empty queue, and the link dump that follows it fills the cache afresh.
      notifications_.Close();
      changed = true;
    }
  }
  return changed;
}

NetlinkTableSource::Applied NetlinkTableSource::ApplyNotification(uint16_t type,
                                                                  std::span<const uint8_t> body) {
  if (type != RTM_NEWLINK && type != RTM_DELLINK) {
    return Applied::kRejected;
  }
  const int family = LinkMessageFamily(body);
  if (family != AF_UNSPEC) {
    // Per-protocol news about a link (IPv6, bridge ports); its own state comes as AF_UNSPEC.
    return family >= 0 ? Applied::kSame : Applied::kRejected;
  }
  if (!ParseLinkMessage(body, scratch_)) {
    return Applied::kRejected;
  }
  if (type == RTM_DELLINK) {
    return cache_.Remove(scratch_.index) ? Applied::kChanged : Applied::kSame;
  }
  // A message that lacks what every full description of a link carries (a wireless event
  // names only the link) cannot replace what the cache holds.
  if (!scratch_.hasMtu || !scratch_.hasOperState) {
    return Applied::kRejected;
  }
  return cache_.Update(scratch_) ? Applied::kChanged : Applied::kSame;
}

}  // namespace tidewatch::stats::netlink
