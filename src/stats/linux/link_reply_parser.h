// Parser of the kernel's RTM_NEWLINK and RTM_DELLINK messages: the replies to a link dump and
// the link notifications. It works on plain bytes and trusts nothing in them: every length is
// checked before it is used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "stats/linux/netlink_datagram.h"
#include "stats/linux/stats_reply_parser.h"

namespace tidewatch::stats::netlink {

// What one link message says about a link: the source's cache holds one of these per link.
// All but the alias, which few links have, is in fixed storage. Counters come from the
// statistics dump instead.
struct LinkAttributes {
  static constexpr size_t kMaxName = 15;    // IFNAMSIZ less its NUL
  static constexpr size_t kMaxAlias = 256;  // bDescr holds no more
  static constexpr size_t kMaxAddress = 8;  // bPhysAddr holds no more

  // Widest first, so that the cache's thousands of them hold no padding between fields.
  uint32_t index = 0;
  uint32_t flags = 0;  // IFF_*
  uint32_t mtu = 0;
  uint32_t carrierChanges = 0;
  uint32_t addressLength = 0;  // as reported; only the first kMaxAddress bytes are kept
  uint16_t arpType = 0;        // ARPHRD_*
  uint8_t operState = 0;       // IF_OPER_*; IF_OPER_UNKNOWN when not reported
  uint8_t nameLength = 0;
  std::array<uint8_t, kMaxAddress> address{};
  std::array<uint8_t, kMaxName> name{};
  // Whether software made the link as a kind the kernel names (IFLA_INFO_KIND: "veth", "ifb",
  // "bridge", ...) that is never an 802.11 station; false for a device's link, which may be.
  bool neverWireless = false;
  // Whether the message carried the attributes that every full description of a link has;
  // some notifications (wireless events) carry only a name.
  bool hasMtu = false;
  bool hasOperState = false;
  std::string alias;  // empty: no alias set; at most kMaxAlias bytes

  bool operator==(const LinkAttributes&) const = default;
};

// Parses the body of one RTM_NEWLINK or RTM_DELLINK message into `link` (all of it
// overwritten). False when the body is malformed or names no link.
bool ParseLinkMessage(std::span<const uint8_t> body, LinkAttributes& link);

// The address family of a link message: AF_UNSPEC for the link itself; other families
// (AF_INET6, AF_BRIDGE) describe per-protocol state and carry only part of the attributes.
// -1 when the body is too short to tell.
int LinkMessageFamily(std::span<const uint8_t> body);

// Parses one datagram of the reply to a link dump. Appends a LinkAttributes per RTM_NEWLINK
// message to `links` and, given `counters` (for a dump that includes them), the link's
// counters to those; a link without counters is then malformed. On anything but kMore and
// kDone, both may hold a part of the table, which the caller must discard.
DatagramResult ParseLinkDatagram(std::span<const uint8_t> datagram, const ReplyTo& replyTo,
                                 std::vector<LinkAttributes>& links,
                                 std::vector<LinkCounters>* counters, ReadFailure& failure);

}  // namespace tidewatch::stats::netlink
