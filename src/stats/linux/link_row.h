// How a Linux link becomes a row of the interface table.
//
// Fields Linux does not offer and that stay 0: dwLastChange (the kernel keeps no time of the
// last operational change), dwOutNUcastPkts (it counts received multicast only) and dwOutQLen
// (the kernel states the queue's capacity, txqueuelen, but not how many packets wait in it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "stats/linux/link_reply_parser.h"
#include "stats/linux/stats_reply_parser.h"
#include "stats/table_source.h"

namespace tidewatch::stats::netlink {

// What the source learns about a link outside the dump.
struct LinkFacts {
  bool wireless = false;  // an ARPHRD_ETHER link that is really 802.11
  uint32_t speed = 0;     // bit/s; 0 when unknown
};

// The IANA ifType of a link of ARPHRD type `arpType`.
uint32_t InterfaceTypeOf(uint16_t arpType, bool wireless);

// The platform's operational code (0 non-operational, 1 unreachable, 2 disconnected,
// 3 connecting, 4 connected, 5 operational) for IFF_* `flags` and IF_OPER_* `operState`.
uint32_t OperationalStatusOf(uint32_t flags, uint8_t operState);

// Bit/s from the Mb/s ethtool reports; SPEED_UNKNOWN gives 0, values that do not fit give
// the highest 32-bit value.
uint32_t SpeedFromMegabits(uint32_t megabits);

// Whether the driver may know a speed: the link is up and has a carrier. A link that is down
// or without carrier has no negotiated speed; every other one is asked, whatever its type
// (a tun link, for one, reports the speed its driver was given).
bool CanHaveSpeed(const LinkAttributes& link);

// The number of address bytes the row reports: an address of only zero bytes on a link type
// that has no hardware address (loopback, tunnels without a local address) is no address.
uint32_t ReportedAddressLength(const LinkAttributes& link);

// How much of a row's texts the latest FillRow into it wrote; beyond that they are zero.
struct RowTextsWritten {
  size_t nameUnits = 256;  // a row nobody filled may hold anything
  size_t addressBytes = 8;
  size_t descriptionBytes = 256;
};

// Overwrites every field of `row`.
void FillRow(const LinkAttributes& link, const LinkCounters& counters, const LinkFacts& facts,
             IfRow& row);
// The same for a row that `written` describes, which it updates: only what the previous fill
// wrote beyond the new texts is zeroed, not the whole of every text.
void FillRow(const LinkAttributes& link, const LinkCounters& counters, const LinkFacts& facts,
             IfRow& row, RowTextsWritten& written);

}  // namespace tidewatch::stats::netlink
