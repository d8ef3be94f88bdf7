/*
 * Checks the functions that turn a parsed link and its counters into an interface row. Small
 * tables cover the mappings of link type, status and speed; FillRow is then tested as a whole,
 * with counters, texts and addresses. Its tests often start from a row that already holds other
 * data, because rows are reused and nothing from an earlier link may remain. Link supplies an
 * Ethernet link that is up, and each test changes only the fields it is about.
 */
#include "stats/linux/link_row.h"

#include <gtest/gtest.h>
#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/if_arp.h>

#include <cstring>
#include <string>
#include <vector>

namespace tidewatch::stats::netlink {
namespace {

TEST(InterfaceTypeOf, MapsKernelLinkTypesToIanaTypes) {
  struct Case {
    uint16_t arpType;
    bool wireless;
    uint32_t expected;
  };
  // The wireless flag turns Ethernet into 71 but leaves loopback at 24, and radiotap is 71 without
  // it. Types with no mapping of their own, such as CAN, come out as 1.
  const Case cases[] = {
      {ARPHRD_ETHER, false, 6},      {ARPHRD_ETHER, true, 71},
      {ARPHRD_LOOPBACK, false, 24},  {ARPHRD_LOOPBACK, true, 24},
      {ARPHRD_PPP, false, 23},       {ARPHRD_SLIP, false, 28},
      {ARPHRD_CSLIP, false, 28},     {ARPHRD_SLIP6, false, 28},
      {ARPHRD_CSLIP6, false, 28},    {ARPHRD_IEEE802_TR, false, 9},
      {ARPHRD_FDDI, false, 15},      {ARPHRD_TUNNEL, false, 131},
      {ARPHRD_TUNNEL6, false, 131},  {ARPHRD_IPGRE, false, 131},
      {ARPHRD_SIT, false, 131},      {ARPHRD_IP6GRE, false, 131},
      {ARPHRD_NONE, false, 131},     {ARPHRD_IEEE80211_RADIOTAP, false, 71},
      {ARPHRD_INFINIBAND, false, 1}, {ARPHRD_CAN, false, 1},
      {ARPHRD_VOID, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arpType);
    EXPECT_EQ(InterfaceTypeOf(c.arpType, c.wireless), c.expected);
  }
}

TEST(OperationalStatusOf, AdminDownWinsThenOperStateDecides) {
  struct Case {
    uint32_t flags;
    uint8_t operState;
    uint32_t expected;
  };
  // Without IFF_UP the result is 0, whatever the other flags and the state say. With it,
  // IF_OPER_UNKNOWN depends on IFF_RUNNING: 5 when set, 2 when not. A state number outside the
  // known ones, here 200, counts as 2.
  const Case cases[] = {
      {0, IF_OPER_UP, 0},
      {IFF_RUNNING, IF_OPER_UNKNOWN, 0},
      {IFF_UP | IFF_RUNNING, IF_OPER_UP, 5},
      {IFF_UP | IFF_RUNNING, IF_OPER_UNKNOWN, 5},  // loopback
      {IFF_UP, IF_OPER_UNKNOWN, 2},
      {IFF_UP, IF_OPER_DORMANT, 3},
      {IFF_UP, IF_OPER_TESTING, 3},
      {IFF_UP, IF_OPER_DOWN, 2},
      {IFF_UP, IF_OPER_LOWERLAYERDOWN, 2},
      {IFF_UP, IF_OPER_NOTPRESENT, 2},
      {IFF_UP, 200, 2},
  };
  for (const Case& c : cases) {
    // The braces make an int of the uint8_t, which a stream would otherwise print as a character.
    SCOPED_TRACE(testing::Message() << c.flags << "/" << int{c.operState});
    EXPECT_EQ(OperationalStatusOf(c.flags, c.operState), c.expected);
  }
}

TEST(SpeedFromMegabits, ScalesAndSaturates) {
  EXPECT_EQ(SpeedFromMegabits(0), 0u);
  EXPECT_EQ(SpeedFromMegabits(10), 10'000'000u);
  EXPECT_EQ(SpeedFromMegabits(1000), 1'000'000'000u);
  // The last whole megabit value that fits: 4294 gives 4,294,000,000, below the 32-bit limit of
  // 4,294,967,295, while 4295 would give 4,295,000,000 and is held at the limit.
  EXPECT_EQ(SpeedFromMegabits(4294), 4'294'000'000u);
  EXPECT_EQ(SpeedFromMegabits(4295), 4'294'967'295u);
  EXPECT_EQ(SpeedFromMegabits(400'000), 4'294'967'295u);
  // SPEED_UNKNOWN is -1, so as unsigned it is the largest input of all. It has to be recognised
  // before scaling, or an unknown speed would be reported as the maximum.
  EXPECT_EQ(SpeedFromMegabits(static_cast<uint32_t>(SPEED_UNKNOWN)), 0u);
}

// The name is copied without a closing zero, so nameLength alone marks its end. Nothing checks the
// size: callers must pass a name that fits the array.
LinkAttributes Link(const std::string& name) {
  LinkAttributes link;
  link.index = 9;
  link.arpType = ARPHRD_ETHER;
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  link.operState = IF_OPER_UP;
  link.nameLength = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), link.name.begin());
  return link;
}

TEST(FillRow, CountersAreTheLowHalvesOfTheKernelCounters) {
  LinkAttributes link = Link("eth0");
  LinkCounters c;
  // FillRow sees only these low halves, so the true totals are no longer at hand when it computes
  // the row.
  c.rxBytes = Low32(0x5'0000'0010ull);
  c.rxPackets = Low32(0x1'0000'0005ull);  // the packet counter wrapped, multicast not yet
  c.multicast = Low32(0x0'FFFF'FFFFull);
  c.rxDropped = Low32(0x2'0000'0003ull);
  c.rxErrors = 4;
  c.rxNohandler = 5;
  c.txBytes = Low32(0xFFFF'FFFF'FFFF'FFFFull);
  c.txPackets = 6;
  c.txDropped = 7;
  c.txErrors = 8;
  IfRow row;
  row.dwOutQLen = 1000;  // a reused row
  FillRow(link, c, LinkFacts{}, row);
  EXPECT_EQ(row.dwInOctets, 0x10u);
  // Unicast is all packets less multicast, taken modulo 2^32: 5 - 4294967295 wraps round to 6, the
  // same as the difference of the full counters. Clamping at zero would lose it.
  EXPECT_EQ(row.dwInUcastPkts, 6u);  // (2^32 + 5) - (2^32 - 1)
  EXPECT_EQ(row.dwInNUcastPkts, 0xFFFFFFFFu);
  EXPECT_EQ(row.dwInDiscards, 3u);
  EXPECT_EQ(row.dwInErrors, 4u);
  EXPECT_EQ(row.dwInUnknownProtos, 5u);
  EXPECT_EQ(row.dwOutOctets, 0xFFFFFFFFu);
  EXPECT_EQ(row.dwOutUcastPkts, 6u);
  EXPECT_EQ(row.dwOutNUcastPkts, 0u);
  EXPECT_EQ(row.dwOutDiscards, 7u);
  EXPECT_EQ(row.dwOutErrors, 8u);
  // Not offered by the kernel: it tells the queue's capacity, not how full it is.
  EXPECT_EQ(row.dwOutQLen, 0u);
  EXPECT_EQ(row.dwLastChange, 0u);
}

TEST(FillRow, NamesDescriptionAndAddress) {
  // Six bytes but five characters: the e with its accent takes two bytes, and the last byte is not
  // valid UTF-8.
  LinkAttributes link = Link("v\xC3\xA9th\xFF");
  link.addressLength = 20;
  for (uint8_t i = 0; i < 8; ++i) {
    link.address[i] = static_cast<uint8_t>(0xA0 + i);
  }
  IfRow row;
  row.wszName.fill(u'#');  // a reused row: everything must be overwritten
  row.bDescr.fill('#');
  FillRow(link, LinkCounters{}, LinkFacts{.wireless = true, .speed = 54'000'000}, row);
  const std::u16string name(row.wszName.data(), row.wszName.size());
  // The invalid byte becomes U+FFFD, and 5 + 251 units fill all 256 of wszName, so the old '#'
  // characters must be gone to the very end.
  EXPECT_EQ(name, u"v\u00E9th\uFFFD" + std::u16string(251, u'\0'));
  EXPECT_EQ(row.dwDescrLen, 6u);  // the name's bytes, not its characters
  // The description keeps the bytes as they came, including the invalid one that the wide name
  // replaces.
  EXPECT_EQ(std::string(row.bDescr.begin(), row.bDescr.begin() + 6), "v\xC3\xA9th\xFF");
  EXPECT_EQ(row.bDescr[6], 0);
  // The link reports 20 bytes, but the row's length is limited to the eight that bPhysAddr holds.
  EXPECT_EQ(row.dwPhysAddrLen, 8u);
  EXPECT_EQ(row.bPhysAddr[7], 0xA7);
  EXPECT_EQ(row.dwType, 71u);
  EXPECT_EQ(row.dwSpeed, 54'000'000u);
  EXPECT_EQ(row.dwAdminStatus, 1u);
  EXPECT_EQ(row.dwOperStatus, 5u);

  const std::string alias = "Uplink \xCE\xA9";
  // An alias takes the name's place as the description. Its length is again in bytes: seven for
  // "Uplink " and two for the Greek letter, so 9.
  link.alias = alias;
  link.flags = 0;
  link.addressLength = 0;
  FillRow(link, LinkCounters{}, LinkFacts{}, row);
  EXPECT_EQ(row.dwDescrLen, alias.size());
  EXPECT_EQ(std::string(row.bDescr.begin(), row.bDescr.begin() + row.dwDescrLen), alias);
  EXPECT_EQ(row.dwPhysAddrLen, 0u);
  EXPECT_EQ(row.dwAdminStatus, 2u);
  EXPECT_EQ(row.dwOperStatus, 0u);
}

// A row is filled in place, link after link: whatever the row held before, every byte of it
// must come out as it would in a new row.
TEST(FillRow, ARowFilledAgainIsByteForByteANewRowsFill) {
  struct Case {
    const char* what;
    LinkAttributes link;
  };
  LinkAttributes aliased = Link("eth0");
  aliased.alias = std::string(256, 'a');  // the whole of bDescr
  LinkAttributes longest = Link("fifteen-bytes-x");
  longest.addressLength = 20;
  longest.address.fill(0x3C);
  LinkAttributes bare = Link("");
  bare.addressLength = 0;
  const Case cases[] = {
      {"a short name", Link("lo0")},
      {"an alias as long as bDescr", aliased},
      {"the longest name, an address longer than bPhysAddr", longest},
      {"no name and no address", bare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IfRow fresh;
    FillRow(c.link, LinkCounters{}, LinkFacts{}, fresh);
    IfRow reused;
    // The pattern makes any byte that FillRow leaves alone differ from the new row. memcmp looks
    // at the whole object, so unused array tails count as much as the fields.
    std::memset(static_cast<void*>(&reused), 0xA5, sizeof reused);
    FillRow(c.link, LinkCounters{}, LinkFacts{}, reused);
    EXPECT_EQ(std::memcmp(&fresh, &reused, sizeof fresh), 0);
  }
  // One row filled with each link in turn, as the source fills its row for each link of a
  // table: each time only what the fill before wrote is cleared.
  IfRow shared;
  // Carries from one fill to the next what was written into the row, so it belongs to this one row
  // and must start out together with it.
  RowTextsWritten written;
  // The second round puts the first case after the last, so that it too is filled into a used row.
  // Within a round the 256-byte alias comes before a 15-byte name and then an empty one, which is
  // where leftovers would show.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("in turn: ") + c.what);
      IfRow fresh;
      FillRow(c.link, LinkCounters{}, LinkFacts{}, fresh);
      FillRow(c.link, LinkCounters{}, LinkFacts{}, shared, written);
      EXPECT_EQ(std::memcmp(&fresh, &shared, sizeof fresh), 0);
    }
  }
}

TEST(FillRow, AnAllZeroAddressCountsOnlyWhereTheLinkTypeHasHardwareAddresses) {
  struct Case {
    const char* what;
    uint16_t arpType;
    std::vector<uint8_t> address;
    uint32_t expectedLength;
  };
  // For loopback and tunnels an address of zeros means no address and gives length 0, while
  // Ethernet keeps its six zero bytes. One nonzero byte is enough to count, even the last, so the
  // whole address has to be looked at.
  const Case cases[] = {
      {"loopback's six zero bytes", ARPHRD_LOOPBACK, {0, 0, 0, 0, 0, 0}, 0},
      {"an ipip tunnel without a local address", ARPHRD_TUNNEL, {0, 0, 0, 0}, 0},
      {"a sit tunnel without one", ARPHRD_SIT, {0, 0, 0, 0}, 0},
      {"a gre tunnel with a local address", ARPHRD_IPGRE, {10, 0, 0, 1}, 4},
      {"a tunnel address that is zero only in part", ARPHRD_TUNNEL, {0, 0, 0, 1}, 4},
      {"an Ethernet link whose address is zero", ARPHRD_ETHER, {0, 0, 0, 0, 0, 0}, 6},
      {"an Ethernet link", ARPHRD_ETHER, {0, 0x0C, 0x29, 0, 0, 0}, 6},
      {"no address at all", ARPHRD_NONE, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkAttributes link = Link("x0");
    link.arpType = c.arpType;
    link.addressLength = static_cast<uint32_t>(c.address.size());
    std::copy(c.address.begin(), c.address.end(), link.address.begin());
    IfRow row;
    FillRow(link, LinkCounters{}, LinkFacts{}, row);
    EXPECT_EQ(row.dwPhysAddrLen, c.expectedLength);
  }
}

TEST(CanHaveSpeed, EveryLinkThatIsUpWithACarrierWhateverItsType) {
  struct Case {
    uint16_t arpType;
    uint32_t flags;
    bool expected;
  };
  // IFF_UP and IFF_LOWER_UP are both needed, and IFF_RUNNING cannot stand in for the carrier, as
  // the last case shows. The link type has no say: loopback and ARPHRD_NONE pass like Ethernet.
  const Case cases[] = {
      {ARPHRD_ETHER, IFF_UP | IFF_RUNNING | IFF_LOWER_UP, true},
      {ARPHRD_NONE, IFF_UP | IFF_RUNNING | IFF_LOWER_UP, true},  // tun: its driver has one
      {ARPHRD_LOOPBACK, IFF_UP | IFF_RUNNING | IFF_LOWER_UP, true},
      {ARPHRD_ETHER, IFF_UP, false},        // no carrier
      {ARPHRD_ETHER, IFF_LOWER_UP, false},  // down
      {ARPHRD_NONE, IFF_UP | IFF_RUNNING, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arpType << "/" << c.flags);
    LinkAttributes link = Link("x0");
    link.arpType = c.arpType;
    link.flags = c.flags;
    EXPECT_EQ(CanHaveSpeed(link), c.expected);
  }
}

}  // namespace
}  // namespace tidewatch::stats::netlink
