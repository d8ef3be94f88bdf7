/*
 * Turns the bodies of netlink messages into LinkCounters rows. ParseStatsDatagram passes the
 * statistics messages of a datagram to ParseStatsMessage, while ParseLinkMessageCounters reads the
 * same counters from a link message and chooses between two widths. Both message parsers check the
 * fixed header, clear the output, take the index from the header and let ReadCounters fill in the
 * rest from an attribute. A message with index 0 or without a usable set of counters gives false.
 */
#include "stats/linux/stats_reply_parser.h"

#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>

namespace tidewatch::stats::netlink {

namespace {

// Positions of the fields in rtnl_link_stats64, and in rtnl_link_stats, its 32-bit
// predecessor of the same order. A set shorter than the multicast field is not one we
// understand; rxNohandler came later and old kernels do not send it.
constexpr size_t kMulticastField = 8;
constexpr size_t kNoHandlerField = 23;

// Needs 9 fields, 72 bytes at 64 bits or 36 at 32; a shorter payload leaves `counters` untouched.
// The index is not set here, so the caller's value survives.
template <typename Field>
bool ReadCounters(std::span<const uint8_t> payload, LinkCounters& counters) {
  if (payload.size() < (kMulticastField + 1) * sizeof(Field)) {
    return false;
  }
  const auto field = [&](size_t position) {
    return Low32(ReadScalar<Field>(payload.data() + position * sizeof(Field)));
  };
  counters.rxPackets = field(0);
  counters.txPackets = field(1);
  counters.rxBytes = field(2);
  counters.txBytes = field(3);
  counters.rxErrors = field(4);
  counters.txErrors = field(5);
  counters.rxDropped = field(6);
  counters.txDropped = field(7);
  counters.multicast = field(kMulticastField);
  // Present from 24 fields on: 192 bytes at 64 bits, 96 at 32.
  counters.rxNohandler =
      payload.size() >= (kNoHandlerField + 1) * sizeof(Field) ? field(kNoHandlerField) : 0;
  return true;
}

}  // namespace

bool ParseStatsMessage(std::span<const uint8_t> body, LinkCounters& counters) {
  if (body.size() < sizeof(if_stats_msg)) {
    return false;
  }
  counters = LinkCounters{};
  counters.index = ReadScalar<if_stats_msg>(body.data()).ifindex;
  bool hasCounters = false;
  // The attributes start after the header rounded up to 4 bytes; the min keeps the offset inside
  // the body, since a subspan from past the end is undefined.
  const bool read =
      ForEachAttribute(body.subspan(std::min(body.size(), NLMSG_ALIGN(sizeof(if_stats_msg)))),
                       [&](uint16_t type, std::span<const uint8_t> payload) {
                         if (type != IFLA_STATS_LINK_64) {
                           return true;
                         }
                         hasCounters = ReadCounters<uint64_t>(payload, counters);
                         return hasCounters;
                       });
  return read && hasCounters && counters.index != 0;
}

bool ParseLinkMessageCounters(std::span<const uint8_t> body, LinkCounters& counters) {
  if (body.size() < sizeof(ifinfomsg)) {
    return false;
  }
  counters = LinkCounters{};
  counters.index = static_cast<uint32_t>(ReadScalar<ifinfomsg>(body.data()).ifi_index);
  // Both sets come in either order; the 64-bit one wins, whose counters do not wrap.
  bool has64 = false;
  bool has32 = false;
  // Kept apart so that a 32-bit set arriving after the 64-bit one cannot overwrite it.
  LinkCounters narrow;
  const bool read =
      ForEachAttribute(body.subspan(std::min(body.size(), NLMSG_ALIGN(sizeof(ifinfomsg)))),
                       [&](uint16_t type, std::span<const uint8_t> payload) {
                         if (type == IFLA_STATS64) {
                           has64 = ReadCounters<uint64_t>(payload, counters);
                           return has64;
                         }
                         if (type == IFLA_STATS) {
                           has32 = ReadCounters<uint32_t>(payload, narrow);
                           return has32;
                         }
                         return true;
                       });
  if (!has64 && has32) {
    // ReadCounters left this index at 0, and the assignment below copies the whole struct.
    narrow.index = counters.index;
    counters = narrow;
  }
  return read && (has64 || has32) && counters.index != 0;
}

DatagramResult ParseStatsDatagram(std::span<const uint8_t> datagram, const ReplyTo& replyTo,
                                  std::vector<LinkCounters>& rows, ReadFailure& failure) {
  return ForEachMessage(
      datagram, &replyTo,
      [&rows](uint16_t type, std::span<const uint8_t> body) {
        // The type is tested first, so a message of another type adds no row. The row is appended
        // before it is parsed and stays there when parsing fails.
        return type == RTM_NEWSTATS && ParseStatsMessage(body, rows.emplace_back());
      },
      failure);
}

}  // namespace tidewatch::stats::netlink
