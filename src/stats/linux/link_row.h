// How a Linux link becomes a row of the interface table.
//
// Fields Linux does not offer and that stay 0: dwLastChange (the kernel keeps no time of the
// last operational change) and dwOutNUcastPkts (it counts received multicast only).
#pragma once

#include <cstdint>

#include "stats/linux/link_reply_parser.h"
#include "stats/table_source.h"

namespace tidewatch::stats::netlink {

// What the source learns about a link outside the dump.
struct LinkFacts {
  bool wireless = false;  // an ARPHRD_ETHER link that is really 802.11
  uint32_t speed = 0;     // bit/s; 0 when unknown
};

// The IANA ifType of a link of ARPHRD type `arp_type`.
uint32_t InterfaceTypeOf(uint16_t arp_type, bool wireless);

// The platform's operational code (0 non-operational, 1 unreachable, 2 disconnected,
// 3 connecting, 4 connected, 5 operational) for IFF_* `flags` and IF_OPER_* `oper_state`.
uint32_t OperationalStatusOf(uint32_t flags, uint8_t oper_state);

// Bit/s from the Mb/s ethtool reports; SPEED_UNKNOWN gives 0, values that do not fit give
// the highest 32-bit value.
uint32_t SpeedFromMegabits(uint32_t megabits);

// Whether asking the driver for a speed can give an answer worth its cost: Ethernet-like
// links whose carrier is up. Loopback has no speed, tunnels report none, and a link that is
// down or without carrier has no negotiated speed.
bool CanHaveSpeed(const LinkAttributes& link);

// Overwrites every field of `row`.
void FillRow(const LinkAttributes& link, const LinkFacts& facts, IfRow& row);

}  // namespace tidewatch::stats::netlink
