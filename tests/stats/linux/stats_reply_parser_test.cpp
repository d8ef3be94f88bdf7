/*
 * Checks the parsing of netlink statistics replies on byte buffers assembled in memory, so no
 * socket or kernel takes part. Whole datagrams go through Parse to ParseStatsDatagram, with one
 * fixed sequence number and port; single message bodies of a full link dump go straight to
 * ParseLinkMessageCounters. Both routes end in LinkCounters, which hold 32-bit counters, so wide
 * inputs are chosen to show which half survives. The failing replies stand in tables with one
 * defect to a case, so that a failure points at one rule.
 */
#include "stats/linux/stats_reply_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

#include "link_reply_builder.h"

namespace tidewatch::stats::netlink::testing {
namespace {

constexpr uint32_t kSeq = 11;
constexpr uint32_t kPort = 4343;

// The ReadFailure is dropped here: these tests pin the result and the rows, not the reason given
// for a failure.
DatagramResult Parse(const Bytes& datagram, std::vector<LinkCounters>& rows) {
  ReadFailure failure;
  return ParseStatsDatagram(datagram, ReplyTo{kSeq, kPort}, rows, failure);
}

TEST(StatsReplyParser, ReadsTheCountersOfEveryLinkInOrder) {
  TestLink lo{.index = 1};
  // Needs 33 bits, so cutting it to 0x23456789 differs from clamping it to 0xFFFFFFFF. The
  // all-ones value below could not tell the two apart. The remaining counters all differ, so two
  // swapped fields show up.
  lo.stats64.rx_bytes = 0x1'2345'6789ull;
  lo.stats64.tx_bytes = 0xFFFF'FFFF'FFFF'FFFFull;
  lo.stats64.rx_packets = 10;
  lo.stats64.tx_packets = 11;
  lo.stats64.rx_errors = 12;
  lo.stats64.tx_errors = 13;
  lo.stats64.rx_dropped = 14;
  lo.stats64.tx_dropped = 15;
  lo.stats64.multicast = 16;
  lo.stats64.rx_nohandler = 17;
  TestLink eth{.index = 7};
  eth.stats64.rx_bytes = 5;
  std::vector<LinkCounters> rows;
  // kDone, not kMore, because StatsDatagram closes the dump with a done message after the last
  // link.
  ASSERT_EQ(Parse(StatsDatagram(std::vector{lo, eth}, kSeq, kPort), rows), DatagramResult::kDone);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].index, 1u);
  EXPECT_EQ(rows[0].rxBytes, 0x2345'6789u) << "the low half is kept";
  EXPECT_EQ(rows[0].txBytes, 0xFFFF'FFFFu);
  EXPECT_EQ(rows[0].rxPackets, 10u);
  EXPECT_EQ(rows[0].txPackets, 11u);
  EXPECT_EQ(rows[0].rxErrors, 12u);
  EXPECT_EQ(rows[0].txErrors, 13u);
  EXPECT_EQ(rows[0].rxDropped, 14u);
  EXPECT_EQ(rows[0].txDropped, 15u);
  EXPECT_EQ(rows[0].multicast, 16u);
  EXPECT_EQ(rows[0].rxNohandler, 17u);
  EXPECT_EQ(rows[1].index, 7u);
  EXPECT_EQ(rows[1].rxBytes, 5u);
}

// One statistics message and the done message that ends a dump. Both carry the expected sequence
// number and port, so when a case fails, the cause lies in its body.
Bytes StatsMessage(const Bytes& body) {
  Bytes b;
  AppendMessage(b, RTM_NEWSTATS, NLM_F_MULTI, kSeq, kPort, body);
  AppendDone(b, kSeq, kPort);
  return b;
}

Bytes HeaderOf(uint32_t index) {
  if_stats_msg header{};
  header.ifindex = index;
  return BytesOf(header);
}

TEST(StatsReplyParser, OlderCounterSetsWithoutNoHandlerReadAsZeroAndOtherAttributesAreSkipped) {
  // Kernels before rxNohandler sent 23 fields; the counter is then simply not offered.
  Bytes stats(23 * 8, 0);
  const uint64_t rxBytes = 99;
  // rx_bytes is the third 64-bit field, after the two packet counts, hence offset 16 of the 184
  // bytes.
  std::memcpy(stats.data() + 2 * 8, &rxBytes, 8);
  Bytes body = HeaderOf(3);
  // Put before the counters on purpose: the parser has to step over it to reach them.
  AppendAttribute(body, IFLA_STATS_LINK_XSTATS, Bytes{1, 2, 3, 4});
  AppendAttribute(body, IFLA_STATS_LINK_64, stats);
  std::vector<LinkCounters> rows;
  ASSERT_EQ(Parse(StatsMessage(body), rows), DatagramResult::kDone);
  EXPECT_EQ(rows[0].rxBytes, 99u);
  EXPECT_EQ(rows[0].rxNohandler, 0u);
}

TEST(StatsReplyParser, BrokenRepliesFail) {
  struct Case {
    const char* what;
    std::function<Bytes()> build;
  };
  const Case cases[] = {
      {"no counters at all", [] { return StatsMessage(HeaderOf(3)); }},
      {"counters too short",
       [] {
         Bytes body = HeaderOf(3);
         // 64 bytes, eight counters, against the 184 bytes that the older set above is accepted
         // with.
         AppendAttribute(body, IFLA_STATS_LINK_64, Bytes(8 * 8, 0));
         return StatsMessage(body);
       }},
      {"if_stats_msg cut short", [] { return StatsMessage(Bytes(6, 0)); }},
      {"no link index",
       [] {
         // The counters that follow are complete, so the zero index alone must fail the message.
         Bytes body = HeaderOf(0);
         AppendAttribute(body, IFLA_STATS_LINK_64, BytesOf(rtnl_link_stats64{}));
         return StatsMessage(body);
       }},
      {"attribute beyond its message",
       [] {
         Bytes body = HeaderOf(3);
         AppendAttribute(body, IFLA_STATS_LINK_64, BytesOf(rtnl_link_stats64{}));
         const uint16_t tooLong = 0x7FFF;
         // An attribute starts with its 16-bit length, and this one directly follows the header.
         // It now claims 32767 bytes, while the length in the message header stays right, so only
         // a check of the attribute against its message can catch it.
         std::memcpy(body.data() + sizeof(if_stats_msg), &tooLong, sizeof tooLong);
         return StatsMessage(body);
       }},
      {"a link message in a statistics dump",
       [] {
         Bytes b;
         AppendLink(b, TestLink{}, kSeq, kPort);
         AppendDone(b, kSeq, kPort);
         return b;
       }},
      {"reply to another request",
       [] { return StatsDatagram(std::vector{TestLink{}}, kSeq + 1, kPort); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LinkCounters> rows;
    // Only the result is checked; what rows holds after a failure is left open.
    EXPECT_EQ(Parse(c.build(), rows), DatagramResult::kFailed);
  }
}

TEST(StatsReplyParser, EveryCutOfAGoodDatagramEndsAtABoundaryOrFails) {
  const std::vector<TestLink> table = {TestLink{.index = 1}, TestLink{.index = 2}};
  const Bytes good = StatsDatagram(table, kSeq, kPort);
  // The length of one message with its padding. Both links have bodies of the same size, so the
  // first one's length also gives the end of the second.
  const size_t message = NLMSG_ALIGN(NLMSG_LENGTH(StatsBody(table[0]).size()));
  for (size_t size = 1; size < good.size(); ++size) {
    SCOPED_TRACE(size);
    std::vector<LinkCounters> rows;
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    // At these two sizes the datagram holds one or two whole messages and no done message, so more
    // is expected. Any other cut falls inside a message, the closing done message included, and
    // must fail.
    const bool boundary = size == message || size == 2 * message;
    EXPECT_EQ(Parse(cut, rows), boundary ? DatagramResult::kMore : DatagramResult::kFailed);
  }
}

// The body of a full link dump's message: its counters in IFLA_STATS64, IFLA_STATS or both,
// in the order given.
Bytes LinkMessageBody(std::initializer_list<std::pair<uint16_t, Bytes>> counterSets) {
  Bytes body = LinkBody(TestLink{.index = 5});
  for (const auto& [type, payload] : counterSets) {
    AppendAttribute(body, type, payload);
  }
  return body;
}

TEST(StatsReplyParser, AFullLinkMessageGivesItsCountersThe64BitSetFirst) {
  rtnl_link_stats64 wide{};
  wide.rx_bytes = 0x2'0000'0010ull;
  wide.tx_packets = 0x1'0000'0001ull;
  wide.multicast = 6;
  wide.rx_nohandler = 4;
  const Bytes narrow = Stats32Of(wide);
  // The 32-bit set of a kernel whose 32-bit counters differ from its 64-bit ones, which win.
  rtnl_link_stats other{};
  // Its other counters stay 0, so a parser that took this set, or mixed the two, would miss the
  // expected tx_packets, multicast and rx_nohandler as well.
  other.rx_bytes = 1;
  const Bytes otherNarrow = BytesOf(other);
  struct Case {
    const char* what;
    Bytes body;
    uint32_t rxBytes;
    uint32_t txPackets;
  };
  // The table keeps the low half of each counter.
  const Case cases[] = {
      {"both sets, 64-bit first",
       LinkMessageBody({{IFLA_STATS64, BytesOf(wide)}, {IFLA_STATS, otherNarrow}}),
       Low32(wide.rx_bytes), Low32(wide.tx_packets)},
      {"both sets, 32-bit first",
       LinkMessageBody({{IFLA_STATS, otherNarrow}, {IFLA_STATS64, BytesOf(wide)}}),
       Low32(wide.rx_bytes), Low32(wide.tx_packets)},
      {"the 32-bit set alone", LinkMessageBody({{IFLA_STATS, narrow}}), 0x10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkCounters counters;
    ASSERT_TRUE(ParseLinkMessageCounters(c.body, counters));
    EXPECT_EQ(counters.index, 5u);
    EXPECT_EQ(counters.rxBytes, c.rxBytes);
    EXPECT_EQ(counters.txPackets, c.txPackets);
    EXPECT_EQ(counters.multicast, 6u);
    EXPECT_EQ(counters.rxNohandler, 4u);
  }
}

TEST(StatsReplyParser, AFullLinkMessageWithoutUsableCountersFails) {
  struct Case {
    const char* what;
    Bytes body;
  };
  // A short 64-bit set fails the message even when a whole 32-bit set stands beside it: there is
  // no falling back to the narrower one.
  const Case cases[] = {
      {"no counters", LinkMessageBody({})},
      {"a 64-bit set too short", LinkMessageBody({{IFLA_STATS64, Bytes(8 * 8, 0)}})},
      {"a 32-bit set too short", LinkMessageBody({{IFLA_STATS, Bytes(8 * 4, 0)}})},
      {"a good 32-bit set beside a short 64-bit one",
       LinkMessageBody({{IFLA_STATS, BytesOf(rtnl_link_stats{})}, {IFLA_STATS64, Bytes(8, 0)}})},
      {"ifinfomsg cut short", Bytes(8, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkCounters counters;
    EXPECT_FALSE(ParseLinkMessageCounters(c.body, counters));
  }
  // Built by hand because LinkMessageBody always uses index 5. The counters are whole, so the
  // index is what fails.
  Bytes noIndex = LinkBody(TestLink{.index = 0});
  AppendAttribute(noIndex, IFLA_STATS64, BytesOf(rtnl_link_stats64{}));
  LinkCounters counters;
  EXPECT_FALSE(ParseLinkMessageCounters(noIndex, counters));
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
