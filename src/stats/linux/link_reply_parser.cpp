#include "stats/linux/link_reply_parser.h"

#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstring>

namespace tidewatch::stats::netlink {

namespace {

// Positions of the counters in rtnl_link_stats and rtnl_link_stats64, which share one layout
// of 32-bit or 64-bit fields. Anything shorter than the multicast field is not a counter set
// we understand; rx_nohandler came later and old kernels do not send it.
constexpr size_t kMulticastField = 8;
constexpr size_t kNoHandlerField = 23;

template <typename T>
T ReadScalar(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <typename Field>
bool ReadCounters(std::span<const uint8_t> payload, LinkCounters& counters) {
  if (payload.size() < (kMulticastField + 1) * sizeof(Field)) {
    return false;
  }
  const auto field = [&](size_t position) -> uint64_t {
    return ReadScalar<Field>(payload.data() + position * sizeof(Field));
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
      payload.size() >= (kNoHandlerField + 1) * sizeof(Field) ? field(kNoHandlerField) : 0;
  return true;
}

// The bytes of a string attribute up to its NUL (or its end, should the NUL be missing).
std::span<const uint8_t> StringBytes(std::span<const uint8_t> payload) {
  const auto nul = std::find(payload.begin(), payload.end(), uint8_t{0});
  return payload.first(static_cast<size_t>(nul - payload.begin()));
}

bool ReadU32(std::span<const uint8_t> payload, uint32_t& value) {
  if (payload.size() < sizeof value) {
    return false;
  }
  value = ReadScalar<uint32_t>(payload.data());
  return true;
}

bool ParseLinkMessage(std::span<const uint8_t> body, LinkAttributes& link) {
  if (body.size() < sizeof(ifinfomsg)) {
    return false;
  }
  ifinfomsg info;
  std::memcpy(&info, body.data(), sizeof info);
  link.index = static_cast<uint32_t>(info.ifi_index);
  link.arp_type = info.ifi_type;
  link.flags = info.ifi_flags;
  link.oper_state = IF_OPER_UNKNOWN;

  bool has_name = false;
  bool has_stats64 = false;
  std::span<const uint8_t> rest = body.subspan(std::min(body.size(), NLMSG_ALIGN(sizeof info)));
  while (!rest.empty()) {
    if (rest.size() < sizeof(rtattr)) {
      return false;
    }
    rtattr header;
    std::memcpy(&header, rest.data(), sizeof header);
    if (header.rta_len < sizeof(rtattr) || header.rta_len > rest.size()) {
      return false;
    }
    const std::span<const uint8_t> payload =
        rest.subspan(RTA_LENGTH(0), header.rta_len - RTA_LENGTH(0));
    switch (header.rta_type & NLA_TYPE_MASK) {
      case IFLA_IFNAME: {
        const auto name = StringBytes(payload);
        if (name.empty() || name.size() > LinkAttributes::kMaxName) {
          return false;
        }
        std::copy(name.begin(), name.end(), link.name.begin());
        link.name_length = static_cast<uint8_t>(name.size());
        has_name = true;
        break;
      }
      case IFLA_IFALIAS: {
        const auto whole = StringBytes(payload);
        const auto alias = whole.first(std::min(whole.size(), LinkAttributes::kMaxAlias));
        std::copy(alias.begin(), alias.end(), link.alias.begin());
        link.alias_length = static_cast<uint16_t>(alias.size());
        break;
      }
      case IFLA_ADDRESS: {
        const size_t kept = std::min(payload.size(), LinkAttributes::kMaxAddress);
        std::copy_n(payload.begin(), kept, link.address.begin());
        link.address_length = static_cast<uint32_t>(payload.size());
        break;
      }
      case IFLA_MTU:
        if (!ReadU32(payload, link.mtu)) {
          return false;
        }
        break;
      case IFLA_TXQLEN:
        if (!ReadU32(payload, link.tx_queue_length)) {
          return false;
        }
        break;
      case IFLA_CARRIER_CHANGES:
        if (!ReadU32(payload, link.carrier_changes)) {
          return false;
        }
        link.has_carrier_changes = true;
        break;
      case IFLA_OPERSTATE:
        if (payload.empty()) {
          return false;
        }
        link.oper_state = payload[0];
        break;
      case IFLA_STATS64:
        if (!ReadCounters<uint64_t>(payload, link.counters)) {
          return false;
        }
        has_stats64 = true;
        link.has_counters = true;
        break;
      case IFLA_STATS:
        if (has_stats64) {
          break;  // the 64-bit set, wherever it came in the message, wins
        }
        if (!ReadCounters<uint32_t>(payload, link.counters)) {
          return false;
        }
        link.has_counters = true;
        break;
      default:
        break;
    }
    rest = rest.subspan(std::min<size_t>(rest.size(), RTA_ALIGN(header.rta_len)));
  }
  // Every link the kernel reports has a name; a message without one is not a link table.
  return has_name;
}

}  // namespace

DatagramResult ParseLinkDatagram(std::span<const uint8_t> datagram, uint32_t sequence,
                                 uint32_t port_id, std::vector<LinkAttributes>& links) {
  if (datagram.empty()) {
    return DatagramResult::kFailed;
  }
  std::span<const uint8_t> rest = datagram;
  while (!rest.empty()) {
    if (rest.size() < sizeof(nlmsghdr)) {
      return DatagramResult::kFailed;  // leftover bytes that are no message
    }
    nlmsghdr header;
    std::memcpy(&header, rest.data(), sizeof header);
    if (header.nlmsg_len < sizeof header || header.nlmsg_len > rest.size()) {
      return DatagramResult::kFailed;
    }
    if (header.nlmsg_seq != sequence || header.nlmsg_pid != port_id) {
      return DatagramResult::kFailed;
    }
    // The table changed while the kernel was walking it: what came so far may miss links or
    // hold one twice.
    if (header.nlmsg_flags & NLM_F_DUMP_INTR) {
      return DatagramResult::kFailed;
    }
    const std::span<const uint8_t> body =
        rest.subspan(NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
    rest = rest.subspan(std::min<size_t>(rest.size(), NLMSG_ALIGN(header.nlmsg_len)));
    switch (header.nlmsg_type) {
      case NLMSG_NOOP:
        break;
      case NLMSG_DONE: {
        // The kernel reports a dump that failed part-way in the status word of NLMSG_DONE.
        if (body.size() >= sizeof(int) && ReadScalar<int>(body.data()) != 0) {
          return DatagramResult::kFailed;
        }
        return rest.empty() ? DatagramResult::kDone : DatagramResult::kFailed;
      }
      case RTM_NEWLINK:
        if (!ParseLinkMessage(body, links.emplace_back())) {
          return DatagramResult::kFailed;
        }
        break;
      default:  // NLMSG_ERROR, NLMSG_OVERRUN, or nothing a link dump sends
        return DatagramResult::kFailed;
    }
  }
  return DatagramResult::kMore;
}

}  // namespace tidewatch::stats::netlink
