#include "stats/linux/stats_reply_parser.h"

#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>

namespace tidewatch::stats::netlink {

namespace {

// Positions of the 64-bit fields in rtnl_link_stats64. A set shorter than the multicast field
// is not one we understand; rx_nohandler came later and old kernels do not send it.
constexpr size_t kMulticastField = 8;
constexpr size_t kNoHandlerField = 23;

bool ReadCounters(std::span<const uint8_t> payload, LinkCounters& counters) {
  if (payload.size() < (kMulticastField + 1) * sizeof(uint64_t)) {
    return false;
  }
  const auto field = [&](size_t position) {
    return ReadScalar<uint64_t>(payload.data() + position * sizeof(uint64_t));
  };
  counters.rx_packets = field(0);
  counters.tx_packets = field(1);
  counters.rx_bytes = field(2);
  counters.tx_bytes = field(3);
  counters.rx_errors = field(4);
  counters.tx_errors = field(5);
  counters.rx_dropped = field(6);
  counters.tx_dropped = field(7);
  counters.multicast = field(kMulticastField);
  counters.rx_nohandler =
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
  bool has_counters = false;
  const bool read =
      ForEachAttribute(body.subspan(std::min(body.size(), NLMSG_ALIGN(sizeof(if_stats_msg)))),
                       [&](uint16_t type, std::span<const uint8_t> payload) {
                         if (type != IFLA_STATS_LINK_64) {
                           return true;
                         }
                         has_counters = ReadCounters(payload, counters);
                         return has_counters;
                       });
  return read && has_counters && counters.index != 0;
}

DatagramResult ParseStatsDatagram(std::span<const uint8_t> datagram, const ReplyTo& reply_to,
                                  std::vector<LinkCounters>& rows, ReadFailure& failure) {
  return ForEachMessage(
      datagram, &reply_to,
      [&rows](uint16_t type, std::span<const uint8_t> body) {
        return type == RTM_NEWSTATS && ParseStatsMessage(body, rows.emplace_back());
      },
      failure);
}

}  // namespace tidewatch::stats::netlink
