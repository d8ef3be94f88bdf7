/*
 * Turns the bytes of rtnetlink link messages into LinkAttributes. A dump datagram is split into
 * messages, a message into its fixed ifinfomsg and the attributes behind it, and ReadAttribute
 * passes an attribute to the reader for its type, which writes straight into the link. A reader
 * that returns false stops the walk, and the refusal travels up until the message, and with it the
 * datagram, is refused. Nothing is kept between calls; what is filled belongs to the caller.
 */
#include "stats/linux/link_reply_parser.h"

#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace tidewatch::stats::netlink {

namespace {

// The bytes of a string attribute up to its NUL (or its end, should the NUL be missing).
std::span<const uint8_t> StringBytes(std::span<const uint8_t> payload) {
  const auto nul = std::find(payload.begin(), payload.end(), uint8_t{0});
  return payload.first(static_cast<size_t>(nul - payload.begin()));
}

// Takes the first four bytes and ignores the rest of a longer payload; a shorter one leaves
// `value` as it was.
bool ReadU32(std::span<const uint8_t> payload, uint32_t& value) {
  if (payload.size() < sizeof value) {
    return false;
  }
  value = ReadScalar<uint32_t>(payload.data());
  return true;
}

// The array holds no NUL, so nameLength alone tells where the name ends. A name that does not fit
// is refused, not cut: sixteen bytes without a NUL fail the whole message.
bool ReadName(std::span<const uint8_t> payload, LinkAttributes& link) {
  const auto name = StringBytes(payload);
  if (name.empty() || name.size() > LinkAttributes::kMaxName) {
    return false;
  }
  std::copy(name.begin(), name.end(), link.name.begin());
  link.nameLength = static_cast<uint8_t>(name.size());
  return true;
}

// Unlike a name, an alias that is too long is cut: of 300 bytes, 256 are kept. FillRow copies the
// alias without a bound of its own and relies on this one.
bool ReadAlias(std::span<const uint8_t> payload, LinkAttributes& link) {
  const auto whole = StringBytes(payload);
  const auto alias = whole.first(std::min(whole.size(), LinkAttributes::kMaxAlias));
  link.alias.assign(alias.begin(), alias.end());
  return true;
}

// A 20-byte address keeps 8 bytes but reports 20, so code that reads the array must clamp the
// length first, as ReportedAddressLength does.
bool ReadAddress(std::span<const uint8_t> payload, LinkAttributes& link) {
  const size_t kept = std::min(payload.size(), LinkAttributes::kMaxAddress);
  std::copy_n(payload.begin(), kept, link.address.begin());
  link.addressLength = static_cast<uint32_t>(payload.size());
  return true;
}

bool ReadMtu(std::span<const uint8_t> payload, LinkAttributes& link) {
  link.hasMtu = ReadU32(payload, link.mtu);
  return link.hasMtu;
}

bool ReadCarrierChanges(std::span<const uint8_t> payload, LinkAttributes& link) {
  return ReadU32(payload, link.carrierChanges);
}

bool ReadOperState(std::span<const uint8_t> payload, LinkAttributes& link) {
  if (payload.empty()) {
    return false;
  }
  link.operState = payload[0];
  link.hasOperState = true;
  return true;
}

// Of the kinds of link that software makes, only virt_wifi emulates a wireless station; the
// others (veth, ifb, bridge, vlan, tun, ...) never are one. A device's own link has no kind.
bool ReadLinkInfo(std::span<const uint8_t> payload, LinkAttributes& link) {
  return ForEachAttribute(payload, [&link](uint16_t type, std::span<const uint8_t> nested) {
    if (type == IFLA_INFO_KIND) {
      const auto kind = StringBytes(nested);
      constexpr std::string_view kWirelessKind = "virt_wifi";
      // "veth" sets the flag; "virt_wifi" and an empty kind leave it false.
      link.neverWireless = !kind.empty() && !std::equal(kind.begin(), kind.end(),
                                                        kWirelessKind.begin(), kWirelessKind.end());
    }
    return true;
  });
}

// One reader per attribute the source uses; the others are skipped.
bool ReadAttribute(uint16_t type, std::span<const uint8_t> payload, LinkAttributes& link) {
  // ForEachAttribute has masked the flag bits off the type, so a nested attribute marked as such
  // still matches its case.
  switch (type) {
    case IFLA_IFNAME:
      return ReadName(payload, link);
    case IFLA_IFALIAS:
      return ReadAlias(payload, link);
    case IFLA_ADDRESS:
      return ReadAddress(payload, link);
    case IFLA_MTU:
      return ReadMtu(payload, link);
    case IFLA_CARRIER_CHANGES:
      return ReadCarrierChanges(payload, link);
    case IFLA_OPERSTATE:
      return ReadOperState(payload, link);
    case IFLA_LINKINFO:
      return ReadLinkInfo(payload, link);
    default:
      return true;
  }
}

}  // namespace

// The family is an unsigned byte, so a real one (0 to 255) cannot be mistaken for -1.
int LinkMessageFamily(std::span<const uint8_t> body) {
  return body.size() < sizeof(ifinfomsg) ? -1 : ReadScalar<ifinfomsg>(body.data()).ifi_family;
}

bool ParseLinkMessage(std::span<const uint8_t> body, LinkAttributes& link) {
  if (body.size() < sizeof(ifinfomsg)) {
    return false;
  }
  const auto info = ReadScalar<ifinfomsg>(body.data());
  std::string alias = std::move(link.alias);  // its storage serves the next message
  alias.clear();
  // Without this reset, an attribute missing from this message would keep the value of an earlier
  // one.
  link = LinkAttributes{};
  link.alias = std::move(alias);
  link.index = static_cast<uint32_t>(info.ifi_index);
  link.arpType = info.ifi_type;
  link.flags = info.ifi_flags;
  link.operState = IF_OPER_UNKNOWN;
  // A body that is just the ifinfomsg leaves no attributes: the walk succeeds, and the missing
  // name refuses the message.
  const bool read = ForEachAttribute(body.subspan(std::min(body.size(), NLMSG_ALIGN(sizeof info))),
                                     [&link](uint16_t type, std::span<const uint8_t> payload) {
                                       return ReadAttribute(type, payload, link);
                                     });
  // Every link the kernel reports has a name; a message without one is not a link table.
  return read && link.nameLength > 0;
}

DatagramResult ParseLinkDatagram(std::span<const uint8_t> datagram, const ReplyTo& replyTo,
                                 std::vector<LinkAttributes>& links,
                                 std::vector<LinkCounters>* counters, ReadFailure& failure) {
  return ForEachMessage(
      datagram, &replyTo,
      [&](uint16_t type, std::span<const uint8_t> body) {
        // The type is tested first, so a message of another type appends nothing. The entry is
        // appended before it is parsed, so a refused message leaves a half-filled one behind.
        return type == RTM_NEWLINK && ParseLinkMessage(body, links.emplace_back()) &&
               (counters == nullptr || ParseLinkMessageCounters(body, counters->emplace_back()));
      },
      failure);
}

}  // namespace tidewatch::stats::netlink
