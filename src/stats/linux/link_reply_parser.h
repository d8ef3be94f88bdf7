// Parser of the kernel's replies to an RTM_GETLINK dump. It works on plain bytes, apart from
// the socket, and trusts nothing in them: every length is checked before it is used and every
// integer is copied out, never read through a cast pointer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tidewatch::stats::netlink {

// The counters a link reports, widened to 64 bits whichever attribute carried them.
struct LinkCounters {
  uint64_t rx_packets = 0;
  uint64_t tx_packets = 0;
  uint64_t rx_bytes = 0;
  uint64_t tx_bytes = 0;
  uint64_t rx_errors = 0;
  uint64_t tx_errors = 0;
  uint64_t rx_dropped = 0;
  uint64_t tx_dropped = 0;
  uint64_t multicast = 0;
  uint64_t rx_nohandler = 0;  // 0 where the kernel does not count it
};

// What one RTM_NEWLINK message says about a link, in fixed storage so that a reused vector of
// these allocates nothing per row.
struct LinkAttributes {
  static constexpr size_t kMaxName = 15;    // IFNAMSIZ less its NUL
  static constexpr size_t kMaxAlias = 256;  // bDescr holds no more
  static constexpr size_t kMaxAddress = 8;  // bPhysAddr holds no more

  uint32_t index = 0;
  uint16_t arp_type = 0;  // ARPHRD_*
  uint32_t flags = 0;     // IFF_*
  uint32_t mtu = 0;
  uint32_t tx_queue_length = 0;
  uint8_t oper_state = 0;  // IF_OPER_*; IF_OPER_UNKNOWN when not reported
  bool has_carrier_changes = false;
  uint32_t carrier_changes = 0;
  uint32_t address_length = 0;  // as reported; only the first kMaxAddress bytes are kept
  std::array<uint8_t, kMaxAddress> address{};
  uint8_t name_length = 0;
  std::array<uint8_t, kMaxName> name{};
  uint16_t alias_length = 0;  // 0: no alias set
  std::array<uint8_t, kMaxAlias> alias{};
  bool has_counters = false;
  LinkCounters counters;
};

enum class DatagramResult {
  kMore,    // links appended; the dump goes on in the next datagram
  kDone,    // NLMSG_DONE reached: the dump is complete
  kFailed,  // the datagram is malformed, foreign, interrupted or an error reply
};

// Parses one datagram of the reply to the dump request with sequence number `sequence` sent
// from port `port_id`. Appends a LinkAttributes per RTM_NEWLINK message to `links`. On
// kFailed, `links` may hold a part of the table, which the caller must discard.
DatagramResult ParseLinkDatagram(std::span<const uint8_t> datagram, uint32_t sequence,
                                 uint32_t port_id, std::vector<LinkAttributes>& links);

}  // namespace tidewatch::stats::netlink
