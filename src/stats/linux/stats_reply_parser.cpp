/*
 * Turns the datagrams of a statistics dump into LinkCounters rows. ForEachMessage splits a
 * datagram into messages, ParseStatsMessage checks one message and walks its attributes, and
 * ReadCounters copies the 64-bit fields out by position; a refusal at any of these levels fails
 * the whole datagram.
 */
#include "stats/linux/stats_reply_parser.h"

#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>

namespace tidewatch::stats::netlink {

namespace {

// Positions of the 64-bit fields in rtnl_link_stats64. A set shorter than the multicast field
// is not one we understand; rxNohandler came later and old kernels do not send it.
constexpr size_t kMulticastField = 8;
constexpr size_t kNoHandlerField = 23;

bool ReadCounters(std::span<const uint8_t> payload, LinkCounters& counters) {
  // Nine fields of 8 bytes: a payload under 72 bytes is refused.
  if (payload.size() < (kMulticastField + 1) * sizeof(uint64_t)) {
    return false;
  }
  const auto field = [&](size_t position) {
    return ReadScalar<uint64_t>(payload.data() + position * sizeof(uint64_t));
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
  // Read only from 192 bytes on (24 fields); a shorter set gives 0 instead of a read past the
  // payload.
  counters.rxNohandler =
      payload.size() >= (kNoHandlerField + 1) * sizeof(uint64_t) ? field(kNoHandlerField) : 0;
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
  const bool read =
      ForEachAttribute(body.subspan(std::min(body.size(), NLMSG_ALIGN(sizeof(if_stats_msg)))),
                       [&](uint16_t type, std::span<const uint8_t> payload) {
                         if (type != IFLA_STATS_LINK_64) {
                           return true;
                         }
                         hasCounters = ReadCounters(payload, counters);
                         return hasCounters;
                       });
  // A message with sound attributes but no link counters is refused too, as is index 0, which no
  // link has.
  return read && hasCounters && counters.index != 0;
}

DatagramResult ParseStatsDatagram(std::span<const uint8_t> datagram, const ReplyTo& replyTo,
                                  std::vector<LinkCounters>& rows, ReadFailure& failure) {
  return ForEachMessage(
      datagram, &replyTo,
      [&rows](uint16_t type, std::span<const uint8_t> body) {
        // The row is appended before it is parsed, so a message that fails to parse leaves its row
        // behind.
        return type == RTM_NEWSTATS && ParseStatsMessage(body, rows.emplace_back());
      },
      failure);
}

}  // namespace tidewatch::stats::netlink
