// Builds rtnetlink replies (link dumps, statistics dumps) and link notifications byte by
// byte, the way the kernel lays them out, so that tests can feed the parsers exact buffers and
// then break them in one chosen place.
#pragma once

#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tidewatch::stats::netlink::testing {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes BytesOf(const T& value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

inline Bytes StringZ(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

inline void PadTo4(Bytes& bytes) {
  while (bytes.size() % 4 != 0) {
    bytes.push_back(0);
  }
}

inline void AppendAttribute(Bytes& out, uint16_t type, std::span<const uint8_t> payload) {
  rtattr header{};
  header.rta_len = static_cast<uint16_t>(RTA_LENGTH(payload.size()));
  header.rta_type = type;
  const Bytes head = BytesOf(header);
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), payload.begin(), payload.end());
  PadTo4(out);
}

inline void AppendMessage(Bytes& out, uint16_t type, uint16_t flags, uint32_t sequence,
                          uint32_t portId, std::span<const uint8_t> body) {
  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(body.size()));
  header.nlmsg_type = type;
  header.nlmsg_flags = flags;
  header.nlmsg_seq = sequence;
  header.nlmsg_pid = portId;
  const Bytes head = BytesOf(header);
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), body.begin(), body.end());
  PadTo4(out);
}

inline void AppendDone(Bytes& out, uint32_t sequence, uint32_t portId, int status = 0) {
  AppendMessage(out, NLMSG_DONE, NLM_F_MULTI, sequence, portId, BytesOf(status));
}

// The kernel's answer to a request it refuses: NLMSG_ERROR with the negated errno.
inline Bytes ErrorReply(int error, uint32_t sequence, uint32_t portId) {
  nlmsgerr reply{};
  reply.error = -error;
  Bytes out;
  AppendMessage(out, NLMSG_ERROR, 0, sequence, portId, BytesOf(reply));
  return out;
}

// A link as a test describes it; every field becomes one attribute.
struct TestLink {
  int32_t index = 1;
  uint16_t arpType = ARPHRD_ETHER;
  uint32_t flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP | IFF_BROADCAST;
  std::optional<std::string> name = "eth0";
  std::optional<std::string> alias{};
  Bytes address = {0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x5C};
  uint32_t mtu = 1500;
  uint32_t txQueueLength = 1000;
  uint8_t operState = IF_OPER_UP;
  uint32_t carrierChanges = 1;
  uint8_t family = AF_UNSPEC;         // AF_INET6 or AF_BRIDGE for per-protocol notifications
  bool full = true;                   // false: only the name, as in a wireless event
  std::optional<std::string> kind{};  // IFLA_INFO_KIND, for a link software made
  rtnl_link_stats64 stats64{};        // for the statistics dump
};

// The counter attributes a link message carries: none (a dump that skips them), both sets, as
// a full link dump has them, or the 32-bit set alone, as kernels before 2.6.35 sent it.
enum class LinkCounterSets { kNone, kBoth, k32Only };

// rtnl_link_stats: the low halves of the 64-bit counters, in the same order.
inline Bytes Stats32Of(const rtnl_link_stats64& wide) {
  rtnl_link_stats narrow{};
  narrow.rx_packets = static_cast<uint32_t>(wide.rx_packets);
  narrow.tx_packets = static_cast<uint32_t>(wide.tx_packets);
  narrow.rx_bytes = static_cast<uint32_t>(wide.rx_bytes);
  narrow.tx_bytes = static_cast<uint32_t>(wide.tx_bytes);
  narrow.rx_errors = static_cast<uint32_t>(wide.rx_errors);
  narrow.tx_errors = static_cast<uint32_t>(wide.tx_errors);
  narrow.rx_dropped = static_cast<uint32_t>(wide.rx_dropped);
  narrow.tx_dropped = static_cast<uint32_t>(wide.tx_dropped);
  narrow.multicast = static_cast<uint32_t>(wide.multicast);
  narrow.rx_nohandler = static_cast<uint32_t>(wide.rx_nohandler);
  return BytesOf(narrow);
}

inline Bytes LinkBody(const TestLink& link, LinkCounterSets counters = LinkCounterSets::kNone) {
  ifinfomsg info{};
  info.ifi_family = link.family;
  info.ifi_type = link.arpType;
  info.ifi_index = link.index;
  info.ifi_flags = link.flags;
  Bytes body = BytesOf(info);
  if (link.name) {
    AppendAttribute(body, IFLA_IFNAME, StringZ(*link.name));
  }
  if (!link.full) {
    return body;
  }
  AppendAttribute(body, IFLA_TXQLEN, BytesOf(link.txQueueLength));
  AppendAttribute(body, IFLA_OPERSTATE, BytesOf(link.operState));
  AppendAttribute(body, IFLA_MTU, BytesOf(link.mtu));
  AppendAttribute(body, IFLA_CARRIER_CHANGES, BytesOf(link.carrierChanges));
  if (link.alias) {
    AppendAttribute(body, IFLA_IFALIAS, StringZ(*link.alias));
  }
  if (!link.address.empty()) {
    AppendAttribute(body, IFLA_ADDRESS, link.address);
  }
  if (link.kind) {
    Bytes linkInfo;
    AppendAttribute(linkInfo, IFLA_INFO_KIND, StringZ(*link.kind));
    AppendAttribute(linkInfo, IFLA_INFO_DATA, Bytes(8, 0));
    AppendAttribute(body, IFLA_LINKINFO, linkInfo);
  }
  if (counters == LinkCounterSets::kBoth) {
    AppendAttribute(body, IFLA_STATS64, BytesOf(link.stats64));
  }
  if (counters != LinkCounterSets::kNone) {
    AppendAttribute(body, IFLA_STATS, Stats32Of(link.stats64));
  }
  return body;
}

inline void AppendLink(Bytes& out, const TestLink& link, uint32_t sequence, uint32_t portId,
                       uint16_t flags = NLM_F_MULTI,
                       LinkCounterSets counters = LinkCounterSets::kNone) {
  AppendMessage(out, RTM_NEWLINK, flags, sequence, portId, LinkBody(link, counters));
}

// One datagram with every link and the end of the dump.
inline Bytes DumpDatagram(std::span<const TestLink> links, uint32_t sequence, uint32_t portId) {
  Bytes out;
  for (const TestLink& link : links) {
    AppendLink(out, link, sequence, portId);
  }
  AppendDone(out, sequence, portId);
  return out;
}

// The RTM_NEWSTATS message of one link: if_stats_msg and its 64-bit counters.
inline Bytes StatsBody(const TestLink& link) {
  if_stats_msg header{};
  header.family = AF_UNSPEC;
  header.ifindex = static_cast<uint32_t>(link.index);
  header.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
  Bytes body = BytesOf(header);
  AppendAttribute(body, IFLA_STATS_LINK_64, BytesOf(link.stats64));
  return body;
}

inline void AppendStats(Bytes& out, const TestLink& link, uint32_t sequence, uint32_t portId,
                        uint16_t flags = NLM_F_MULTI) {
  AppendMessage(out, RTM_NEWSTATS, flags, sequence, portId, StatsBody(link));
}

inline Bytes StatsDatagram(std::span<const TestLink> links, uint32_t sequence, uint32_t portId) {
  Bytes out;
  for (const TestLink& link : links) {
    AppendStats(out, link, sequence, portId);
  }
  AppendDone(out, sequence, portId);
  return out;
}

// A link notification (RTM_NEWLINK or RTM_DELLINK), as the kernel multicasts it.
inline Bytes Notification(uint16_t type, const TestLink& link) {
  Bytes out;
  AppendMessage(out, type, 0, 0, 0, LinkBody(link));
  return out;
}

}  // namespace tidewatch::stats::netlink::testing
