// Parser of the kernel's replies to an RTM_GETSTATS dump that asks for IFLA_STATS_LINK_64
// only: one RTM_NEWSTATS message per link with its 64-bit counters. Plain bytes, every length
// checked, as for the link messages. Kernels without that dump carry the same counters in
// each link message of a full link dump, which is read here too.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "stats/linux/netlink_datagram.h"

namespace tidewatch::stats::netlink {

// A 32-bit counter of the platform reads the low half of the kernel's 64-bit one.
constexpr uint32_t Low32(uint64_t value) {
  return static_cast<uint32_t>(value);
}

// The counters of one link (struct rtnl_link_stats64) that the table uses, each the low half
// of the kernel's, which is all the table reads: a table of them is kept between reads, 48
// bytes a link instead of 88.
struct LinkCounters {
  uint32_t index = 0;
  uint32_t rxPackets = 0;
  uint32_t txPackets = 0;
  uint32_t rxBytes = 0;
  uint32_t txBytes = 0;
  uint32_t rxErrors = 0;
  uint32_t txErrors = 0;
  uint32_t rxDropped = 0;
  uint32_t txDropped = 0;
  uint32_t multicast = 0;
  uint32_t rxNohandler = 0;  // 0 where the kernel does not count it
};

// Parses the body of one RTM_NEWSTATS message. False when it is malformed or carries no
// 64-bit link counters.
bool ParseStatsMessage(std::span<const uint8_t> body, LinkCounters& counters);

// Reads the counters of the body of one RTM_NEWLINK message of a full link dump: from
// IFLA_STATS64, or from the 32-bit IFLA_STATS of a kernel that sends no IFLA_STATS64. False
// when the body is malformed or carries neither.
bool ParseLinkMessageCounters(std::span<const uint8_t> body, LinkCounters& counters);

// Parses one datagram of the reply to a statistics dump, appending a LinkCounters per link.
// On anything but kMore and kDone, `rows` may hold a part of the table.
DatagramResult ParseStatsDatagram(std::span<const uint8_t> datagram, const ReplyTo& replyTo,
                                  std::vector<LinkCounters>& rows, ReadFailure& failure);

}  // namespace tidewatch::stats::netlink
