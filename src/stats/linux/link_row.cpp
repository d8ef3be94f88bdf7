#include "stats/linux/link_row.h"

#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/if_arp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "stats/utf8.h"

namespace tidewatch::stats::netlink {

namespace {

// IANA ifType numbers.
constexpr uint32_t kTypeOther = 1;
constexpr uint32_t kTypeEthernet = 6;
constexpr uint32_t kTypeTokenRing = 9;
constexpr uint32_t kTypeFddi = 15;
constexpr uint32_t kTypePpp = 23;
constexpr uint32_t kTypeLoopback = 24;
constexpr uint32_t kTypeSlip = 28;
constexpr uint32_t kTypeIeee80211 = 71;
constexpr uint32_t kTypeTunnel = 131;

constexpr uint32_t kOperNonOperational = 0;
constexpr uint32_t kOperDisconnected = 2;
constexpr uint32_t kOperConnecting = 3;
constexpr uint32_t kOperOperational = 5;

// Link types whose address, if any, is no hardware address: loopback, and tunnels whose
// "address" is the local IP address of the tunnel, zero when it has none.
bool HasNoHardwareAddress(uint16_t arpType) {
  switch (arpType) {
    case ARPHRD_LOOPBACK:
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
    case ARPHRD_SIT:
    case ARPHRD_IPDDP:
      return true;
    default:
      return false;
  }
}

// Zeroes the units from `from` up to `to`, where the previous text ended.
template <typename Unit, size_t kSize>
void ZeroBetween(std::array<Unit, kSize>& units, size_t from, size_t to) {
  to = std::min(to, kSize);
  if (from < to) {
    std::memset(units.data() + from, 0, (to - from) * sizeof(Unit));
  }
}

}  // namespace

uint32_t InterfaceTypeOf(uint16_t arpType, bool wireless) {
  switch (arpType) {
    case ARPHRD_ETHER:
      // The kernel reports 802.11 stations as Ethernet; only the device type tells them apart.
      return wireless ? kTypeIeee80211 : kTypeEthernet;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
      return kTypeIeee80211;  // wireless links in monitor mode
    case ARPHRD_LOOPBACK:
      return kTypeLoopback;
    case ARPHRD_PPP:
      return kTypePpp;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
    case ARPHRD_SLIP6:
    case ARPHRD_CSLIP6:
      return kTypeSlip;
    case ARPHRD_IEEE802_TR:
      return kTypeTokenRing;
    case ARPHRD_FDDI:
      return kTypeFddi;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
    case ARPHRD_SIT:
    case ARPHRD_IPDDP:
    case ARPHRD_NONE:  // tun and WireGuard links: IP inside some other transport
      return kTypeTunnel;
    default:
      return kTypeOther;
  }
}

// Linux tells operational state by RFC 2863 IF_OPER_* and the IFF_* flags; the platform's
// codes are coarser:
//   administratively down (no IFF_UP)            -> 0 non-operational, whatever the state
//   IF_OPER_UP                                   -> 5 operational
//   IF_OPER_UNKNOWN with IFF_RUNNING             -> 5 (loopback and many virtual links, which
//                                                    never report a state, say this)
//   IF_OPER_UNKNOWN without IFF_RUNNING          -> 2 disconnected
//   IF_OPER_DORMANT, IF_OPER_TESTING             -> 3 connecting: up, waiting for something
//                                                    (802.1X, a test) before it passes traffic
//   IF_OPER_DOWN, LOWERLAYERDOWN, NOTPRESENT     -> 2 disconnected
// 1 (unreachable) and 4 (connected, for dial-up links) have no Linux counterpart.
uint32_t OperationalStatusOf(uint32_t flags, uint8_t operState) {
  if (!(flags & IFF_UP)) {
    return kOperNonOperational;
  }
  switch (operState) {
    case IF_OPER_UP:
      return kOperOperational;
    case IF_OPER_UNKNOWN:
      return flags & IFF_RUNNING ? kOperOperational : kOperDisconnected;
    case IF_OPER_DORMANT:
    case IF_OPER_TESTING:
      return kOperConnecting;
    default:
      return kOperDisconnected;
  }
}

uint32_t SpeedFromMegabits(uint32_t megabits) {
  if (megabits == static_cast<uint32_t>(SPEED_UNKNOWN)) {
    return 0;
  }
  const uint64_t bits = uint64_t{megabits} * 1'000'000u;
  return bits > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bits);
}

bool CanHaveSpeed(const LinkAttributes& link) {
  constexpr uint32_t kUpWithCarrier = IFF_UP | IFF_LOWER_UP;
  return (link.flags & kUpWithCarrier) == kUpWithCarrier;
}

uint32_t ReportedAddressLength(const LinkAttributes& link) {
  const uint32_t length = std::min<uint32_t>(link.addressLength, LinkAttributes::kMaxAddress);
  const bool allZero = std::all_of(link.address.begin(), link.address.begin() + length,
                                   [](uint8_t byte) { return byte == 0; });
  return allZero && HasNoHardwareAddress(link.arpType) ? 0 : length;
}

void FillRow(const LinkAttributes& link, const LinkCounters& counters, const LinkFacts& facts,
             IfRow& row) {
  RowTextsWritten unknown;
  FillRow(link, counters, facts, row, unknown);
}

void FillRow(const LinkAttributes& link, const LinkCounters& counters, const LinkFacts& facts,
             IfRow& row, RowTextsWritten& written) {
  // Every field is written; of the texts' tails only what the previous fill wrote needs
  // zeroing, which spares clearing nearly 800 bytes of zeros again for every row.
  const std::span<const uint8_t> name(link.name.data(), link.nameLength);
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](uint8_t byte) { return byte < 0x80; });
  const size_t nameUnits =
      ascii ? static_cast<size_t>(std::copy(name.begin(), name.end(), row.wszName.begin()) -
                                  row.wszName.begin())
            : DecodeUtf8(name, row.wszName);
  ZeroBetween(row.wszName, nameUnits, written.nameUnits);
  written.nameUnits = nameUnits;
  row.dwIndex = link.index;
  row.dwType = InterfaceTypeOf(link.arpType, facts.wireless);
  row.dwMtu = link.mtu;
  row.dwSpeed = facts.speed;
  row.dwPhysAddrLen = ReportedAddressLength(link);
  std::copy_n(link.address.begin(), row.dwPhysAddrLen, row.bPhysAddr.begin());
  ZeroBetween(row.bPhysAddr, row.dwPhysAddrLen, written.addressBytes);
  written.addressBytes = row.dwPhysAddrLen;
  row.dwAdminStatus = link.flags & IFF_UP ? 1 : 2;
  row.dwOperStatus = OperationalStatusOf(link.flags, link.operState);
  row.dwLastChange = 0;  // Linux keeps no time of the last change

  // The counters are the low halves of the kernel's (LinkCounters).
  row.dwInOctets = counters.rxBytes;
  // The kernel counts received packets and, among them, multicast ones (broadcast included
  // by most drivers); unicast is the difference.
  row.dwInUcastPkts = counters.rxPackets - counters.multicast;
  row.dwInNUcastPkts = counters.multicast;
  row.dwInDiscards = counters.rxDropped;
  row.dwInErrors = counters.rxErrors;
  // Packets no protocol handler took: the nearest Linux has to "unknown protocol".
  row.dwInUnknownProtos = counters.rxNohandler;
  row.dwOutOctets = counters.txBytes;
  row.dwOutUcastPkts = counters.txPackets;
  row.dwOutNUcastPkts = 0;  // sent multicast is not counted apart
  row.dwOutDiscards = counters.txDropped;
  row.dwOutErrors = counters.txErrors;
  row.dwOutQLen = 0;  // the kernel does not tell how many packets wait in the queue

  // The description is the alias an administrator gave the link, else its name; its bytes
  // are passed on as they are: UTF-8, like the name, which is this platform's code page.
  const std::span<const uint8_t> description =
      link.alias.empty()
          ? name
          : std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(link.alias.data()),
                                     link.alias.size());
  std::copy(description.begin(), description.end(), row.bDescr.begin());
  ZeroBetween(row.bDescr, description.size(), written.descriptionBytes);
  written.descriptionBytes = description.size();
  row.dwDescrLen = static_cast<uint32_t>(description.size());
}

}  // namespace tidewatch::stats::netlink
