/*
 * Feeds the link reply parser buffers built in memory and checks both the links it reads and the
 * replies it refuses. Most tests go through Parse, which expects one fixed sequence number and
 * port id, lets links gather in the caller's vector and checks that a failure is recorded exactly
 * when the result calls for one. Good datagrams come straight from the builder's helpers. Broken
 * ones are listed in a table of small build functions, often a good link message that is then
 * overwritten, cut or extended in one place, and a single test walks that table.
 */
#include "stats/linux/link_reply_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link_reply_builder.h"

namespace tidewatch::stats::netlink::testing {
namespace {

// What Parse tells the parser to expect in nlmsg_seq and nlmsg_pid; the table of broken replies
// uses kSeq + 1 and kPort + 1 as answers to some other request.
constexpr uint32_t kSeq = 7;
constexpr uint32_t kPort = 4242;

// The null counters pointer asks for links alone, so a dump without statistics attributes passes
// here. The vector is not cleared, which lets a test hand over several datagrams of one dump in
// turn.
DatagramResult Parse(const Bytes& datagram, std::vector<LinkAttributes>& links) {
  ReadFailure failure;
  const DatagramResult result =
      ParseLinkDatagram(datagram, ReplyTo{kSeq, kPort}, links, nullptr, failure);
  // kDone and kMore must leave failure unset and the two bad results must set it, so every test
  // that calls Parse checks this too.
  EXPECT_EQ(static_cast<bool>(failure),
            result == DatagramResult::kFailed || result == DatagramResult::kInterrupted);
  return result;
}

TEST(LinkReplyParser, ReadsEveryAttributeOfEveryLink) {
  // 65536 needs 17 bits: an MTU read as 16 bits would come out as 0.
  TestLink lo{.index = 1,
              .arpType = ARPHRD_LOOPBACK,
              .flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING,
              .name = "lo",
              .address = Bytes(6, 0),
              .mtu = 65536,
              .operState = IF_OPER_UNKNOWN};
  TestLink eth{.index = 7, .name = "enp3s0", .alias = "Uplink", .carrierChanges = 5};
  const std::vector<TestLink> table = {lo, eth};

  std::vector<LinkAttributes> links;
  ASSERT_EQ(Parse(DumpDatagram(table, kSeq, kPort), links), DatagramResult::kDone);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].index, 1u);
  EXPECT_EQ(links[0].arpType, ARPHRD_LOOPBACK);
  // The name sits in an array, and nameLength leaves out the zero that StringZ sends: three
  // payload bytes for "lo" give a length of 2.
  EXPECT_EQ(std::string(links[0].name.begin(), links[0].name.begin() + links[0].nameLength), "lo");
  EXPECT_EQ(links[0].mtu, 65536u);
  EXPECT_EQ(links[0].operState, IF_OPER_UNKNOWN);
  EXPECT_EQ(links[0].alias, "");
  EXPECT_EQ(links[1].index, 7u);
  EXPECT_EQ(links[1].flags, eth.flags);
  EXPECT_EQ(links[1].carrierChanges, 5u);
  EXPECT_TRUE(links[1].hasMtu && links[1].hasOperState);
  EXPECT_EQ(links[1].alias, "Uplink");
  EXPECT_EQ(links[1].addressLength, 6u);
  EXPECT_EQ(links[1].address[3], 0x3A);
}

TEST(LinkReplyParser, AFullDumpGivesEachLinkItsCountersOrFails) {
  TestLink lo{.index = 1, .name = "lo"};
  // Wider than 32 bits: it goes out whole in IFLA_STATS64 and as 7 in IFLA_STATS.
  lo.stats64.rx_bytes = 0x3'0000'0007ull;
  TestLink eth{.index = 4, .name = "eth0"};
  eth.stats64.tx_bytes = 12;
  Bytes full;
  AppendLink(full, lo, kSeq, kPort, NLM_F_MULTI, LinkCounterSets::kBoth);
  AppendLink(full, eth, kSeq, kPort, NLM_F_MULTI, LinkCounterSets::kBoth);
  AppendDone(full, kSeq, kPort);
  std::vector<LinkAttributes> links;
  std::vector<LinkCounters> counters;
  ReadFailure failure;
  // Called directly because Parse passes no counters vector. Each link must yield one entry, in
  // the order of the links and carrying the link's index.
  ASSERT_EQ(ParseLinkDatagram(full, ReplyTo{kSeq, kPort}, links, &counters, failure),
            DatagramResult::kDone);
  ASSERT_EQ(links.size(), 2u);
  ASSERT_EQ(counters.size(), 2u);
  EXPECT_EQ(counters[0].index, 1u);
  EXPECT_EQ(counters[0].rxBytes, 7u);  // the low half
  EXPECT_EQ(counters[1].index, 4u);
  EXPECT_EQ(counters[1].txBytes, 12u);

  // A link dump that skipped the counters cannot stand for a full one.
  links.clear();
  counters.clear();
  // DumpDatagram writes links without counter attributes. Such a datagram is kDone when the
  // counters pointer is null, so it is the request for counters that makes it a failure.
  EXPECT_EQ(ParseLinkDatagram(DumpDatagram(std::vector{lo}, kSeq, kPort), ReplyTo{kSeq, kPort},
                              links, &counters, failure),
            DatagramResult::kFailed);
  EXPECT_STREQ(failure.step, "malformed reply");
}

TEST(LinkReplyParser, AMessageWithTheNameOnlyIsALinkButNotAFullOne) {
  // Wireless events come as RTM_NEWLINK with little more than the name.
  Bytes b;
  // With full set to false, LinkBody stops after IFLA_IFNAME. The has... flags then tell a missing
  // value from a reported zero, which matters because IF_OPER_UNKNOWN is itself 0.
  AppendLink(b, TestLink{.index = 4, .name = "wlan0", .full = false}, kSeq, kPort);
  AppendDone(b, kSeq, kPort);
  std::vector<LinkAttributes> links;
  ASSERT_EQ(Parse(b, links), DatagramResult::kDone);
  EXPECT_FALSE(links[0].hasMtu);
  EXPECT_FALSE(links[0].hasOperState);
}

TEST(LinkReplyParser, TheKindOfASoftwareLinkTellsWhetherItCanBeWireless) {
  struct Case {
    // nullopt sends no IFLA_LINKINFO at all; an empty string sends one whose kind is a lone zero
    // byte.
    std::optional<std::string> kind;
    bool neverWireless;
  };
  // The kind must match as a whole, not by its beginning: virt_wifi may be wireless, virt_wifi2
  // may not. A missing or empty kind rules nothing out.
  const std::vector<Case> cases = {
      {std::nullopt, false},  // a device's link: sysfs must tell
      {"veth", true},        {"ifb", true},
      {"bridge", true},      {"virt_wifi", false},  // software's wireless station
      {"virt_wifi2", true},  {"", false},
  };
  for (const Case& c : cases) {
    LinkAttributes link;
    // ParseLinkMessage takes the message body, which starts at ifinfomsg, so no nlmsghdr is put in
    // front.
    ASSERT_TRUE(ParseLinkMessage(LinkBody(TestLink{.name = "x0", .kind = c.kind}), link));
    EXPECT_EQ(link.neverWireless, c.neverWireless) << c.kind.value_or("(no kind)");
  }
  // A kind cut short inside its nest is a malformed message, like any other attribute.
  Bytes body = LinkBody(TestLink{.name = "x0"});
  Bytes info;
  AppendAttribute(info, IFLA_INFO_KIND, StringZ("veth"));
  // The nest holds 12 bytes: 4 of header, 5 for "veth" with its zero, 3 of padding. The inner
  // rta_len was 9 and now overreaches, while the outer attribute, built afterwards, stays well
  // formed. Only a check against the nest's own end finds this.
  info[0] = 40;  // the nested attribute claims more than its nest holds
  AppendAttribute(body, IFLA_LINKINFO, info);
  LinkAttributes link;
  EXPECT_FALSE(ParseLinkMessage(body, link));
}

TEST(LinkReplyParser, DumpSpreadOverDatagramsEndsAtDone) {
  std::vector<LinkAttributes> links;
  Bytes first;
  AppendLink(first, TestLink{.index = 1, .name = "a"}, kSeq, kPort);
  AppendLink(first, TestLink{.index = 2, .name = "b"}, kSeq, kPort);
  Bytes second;
  AppendLink(second, TestLink{.index = 3, .name = "c"}, kSeq, kPort);
  Bytes last;
  AppendDone(last, kSeq, kPort);
  // kMore tells the caller to read on. The last datagram holds no link, yet it must end the dump
  // and keep the three links gathered before it.
  EXPECT_EQ(Parse(first, links), DatagramResult::kMore);
  EXPECT_EQ(Parse(second, links), DatagramResult::kMore);
  EXPECT_EQ(Parse(last, links), DatagramResult::kDone);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[2].index, 3u);
}

// Offsets into a datagram of one link message followed by NLMSG_DONE.
constexpr size_t kLenOffset = 0;
constexpr size_t kTypeOffset = 4;
// 16 bytes of nlmsghdr and 16 of ifinfomsg, so 32. LinkBody writes the name first, which makes
// this the place of IFLA_IFNAME's rta_len.
constexpr size_t kFirstAttribute = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifinfomsg));

// Callers name T explicitly, since its size decides how many bytes are overwritten: a plain 8
// would be an int and cover four bytes even in a two-byte field. Nothing checks the offset, so the
// buffer must already reach past it.
template <typename T>
void Poke(Bytes& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

struct BrokenReply {
  const char* what;
  std::function<Bytes()> build;
};

// One link message without NLMSG_DONE, which on its own would parse as kMore. Cases that need a
// complete dump wrap it in WithDone.
Bytes GoodLink(uint32_t seq = kSeq, uint32_t port = kPort, uint16_t flags = NLM_F_MULTI) {
  Bytes out;
  AppendLink(out, TestLink{}, seq, port, flags);
  return out;
}

Bytes WithDone(Bytes bytes) {
  AppendDone(bytes, kSeq, kPort);
  return bytes;
}

// The default link already carries the name, MTU, operational state and carrier changes, so the
// attribute added here is a second one of its type. The cases built on it therefore need the
// parser to check a repeated attribute as strictly as the first.
Bytes LinkWithAttribute(uint16_t type, const Bytes& payload, TestLink link = TestLink{}) {
  Bytes body = LinkBody(link);
  AppendAttribute(body, type, payload);
  Bytes out;
  AppendMessage(out, RTM_NEWLINK, NLM_F_MULTI, kSeq, kPort, body);
  return WithDone(out);
}

const BrokenReply kBrokenReplies[] = {
    {"empty datagram", [] { return Bytes{}; }},
    {"nlmsg_len below the header",
     [] {
       Bytes b = WithDone(GoodLink());
       // Less than the 16 bytes of the nlmsghdr itself.
       Poke<uint32_t>(b, kLenOffset, 8);
       return b;
     }},
    {"nlmsg_len beyond the datagram",
     [] {
       Bytes b = GoodLink();
       // No NLMSG_DONE follows here: with one, the four extra bytes would still lie inside the
       // datagram.
       Poke<uint32_t>(b, kLenOffset, static_cast<uint32_t>(b.size() + 4));
       return b;
     }},
    {"datagram cut inside a message",
     [] {
       Bytes b = WithDone(GoodLink());
       // 32 bytes of headers and 8 of the name attribute remain, while nlmsg_len still states the
       // full length.
       b.resize(40);
       return b;
     }},
    {"leftover bytes after the last message",
     [] {
       Bytes b = GoodLink();
       // Eight bytes are too few for another nlmsghdr, so they can be neither a message nor
       // ignored.
       b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7, 8});
       return b;
     }},
    {"wrong sequence number", [] { return WithDone(GoodLink(kSeq + 1)); }},
    {"wrong port id", [] { return WithDone(GoodLink(kSeq, kPort + 1)); }},
    {"NLMSG_ERROR reply", [] { return ErrorReply(EBUSY, kSeq, kPort); }},
    {"NLMSG_ERROR after a link",
     [] {
       Bytes b = GoodLink();
       // An error code of 0 is netlink's acknowledgement, but in the middle of a dump it must fail
       // as well.
       AppendMessage(b, NLMSG_ERROR, 0, kSeq, kPort, BytesOf(nlmsgerr{}));
       return b;
     }},
    {"NLMSG_OVERRUN",
     [] {
       Bytes b;
       AppendMessage(b, NLMSG_OVERRUN, 0, kSeq, kPort, {});
       return b;
     }},
    {"NLMSG_DONE with an error status",
     [] {
       Bytes b = GoodLink();
       AppendDone(b, kSeq, kPort, -EMSGSIZE);
       return b;
     }},
    {"NLMSG_DONE with a status that is no errno",
     [] {
       Bytes b = GoodLink();
       // INT32_MIN has no positive counterpart in 32 bits, so negating it to get an errno would
       // overflow.
       AppendDone(b, kSeq, kPort, INT32_MIN);
       return b;
     }},
    {"a message after NLMSG_DONE",
     [] {
       Bytes b = WithDone(GoodLink());
       AppendLink(b, TestLink{}, kSeq, kPort);
       return b;
     }},
    {"a message type no link dump sends",
     [] {
       Bytes b = GoodLink();
       Poke<uint16_t>(b, kTypeOffset, RTM_NEWADDR);
       return WithDone(b);
     }},
    {"ifinfomsg cut short",
     [] {
       Bytes b;
       AppendMessage(b, RTM_NEWLINK, NLM_F_MULTI, kSeq, kPort, Bytes(8, 0));
       return WithDone(b);
     }},
    {"rta_len below the attribute header",
     [] {
       Bytes b = WithDone(GoodLink());
       Poke<uint16_t>(b, kFirstAttribute, 2);
       return b;
     }},
    {"rta_len beyond its message",
     [] {
       Bytes b = GoodLink();
       // The attribute starts 32 bytes into the message, so a length equal to the whole message
       // runs 32 bytes past its end.
       Poke<uint16_t>(b, kFirstAttribute, static_cast<uint16_t>(b.size()));
       return WithDone(b);
     }},
    {"attribute header cut by the message end",
     [] {
       Bytes body = LinkBody(TestLink{});
       // The body was a multiple of 4 long, so exactly these two bytes are left after the last
       // attribute. nlmsg_len counts them; the padding that AppendMessage adds lies outside it.
       body.insert(body.end(), {8, 0});  // half an rtattr
       Bytes b;
       AppendMessage(b, RTM_NEWLINK, NLM_F_MULTI, kSeq, kPort, body);
       return WithDone(b);
     }},
    {"missing IFLA_IFNAME",
     [] {
       Bytes b;
       AppendLink(b, TestLink{.name = std::nullopt}, kSeq, kPort);
       return WithDone(b);
     }},
    {"empty IFLA_IFNAME", [] { return LinkWithAttribute(IFLA_IFNAME, Bytes{0}); }},
    {"IFLA_IFNAME longer than any link name",
     [] { return LinkWithAttribute(IFLA_IFNAME, StringZ("sixteen-letters!")); }},
    {"IFLA_MTU shorter than 32 bits", [] { return LinkWithAttribute(IFLA_MTU, Bytes{1, 2}); }},
    {"IFLA_CARRIER_CHANGES shorter than 32 bits",
     [] { return LinkWithAttribute(IFLA_CARRIER_CHANGES, Bytes{1}); }},
    {"IFLA_OPERSTATE empty", [] { return LinkWithAttribute(IFLA_OPERSTATE, Bytes{}); }},
};

TEST(LinkReplyParser, BrokenRepliesFail) {
  for (const BrokenReply& reply : kBrokenReplies) {
    SCOPED_TRACE(reply.what);
    std::vector<LinkAttributes> links;
    EXPECT_EQ(Parse(reply.build(), links), DatagramResult::kFailed);
  }
}

TEST(LinkReplyParser, AnInterruptedDumpIsToldApartFromABrokenOne) {
  for (const bool onDone : {false, true}) {
    SCOPED_TRACE(onDone ? "flag on NLMSG_DONE" : "flag on a link");
    Bytes b = GoodLink(kSeq, kPort, onDone ? NLM_F_MULTI : NLM_F_MULTI | NLM_F_DUMP_INTR);
    // Written out by hand because AppendDone sets NLM_F_MULTI alone. The status is 0 and the dump
    // complete, so the flag is the only thing wrong in either round.
    AppendMessage(b, NLMSG_DONE, onDone ? NLM_F_MULTI | NLM_F_DUMP_INTR : NLM_F_MULTI, kSeq, kPort,
                  BytesOf(0));
    std::vector<LinkAttributes> links;
    EXPECT_EQ(Parse(b, links), DatagramResult::kInterrupted);
  }
}

TEST(LinkReplyParser, BrokenRepliesFailWhereverTheyAreCut) {
  // Every prefix of a good datagram ends either at a message boundary (kMore) or inside a
  // message (kFailed); none is read outside its bytes (the sanitizer build checks that).
  const std::vector<TestLink> table = {TestLink{.index = 1}, TestLink{.index = 2, .alias = "x"}};
  const Bytes good = DumpDatagram(table, kSeq, kPort);
  // Bodies consist of padded parts, so their lengths are multiples of 4 and no cut can fall into
  // padding between messages. The first link takes 72 bytes of body and 16 of header and ends at
  // 88; the second, with its alias, takes 96 and ends at 184.
  const size_t firstEnd = NLMSG_ALIGN(NLMSG_LENGTH(LinkBody(table[0]).size()));
  const size_t secondEnd = firstEnd + NLMSG_ALIGN(NLMSG_LENGTH(LinkBody(table[1]).size()));
  // Size 0 is the table's empty datagram, and the full size would be kDone, so both are left out.
  for (size_t size = 1; size < good.size(); ++size) {
    SCOPED_TRACE(size);
    std::vector<LinkAttributes> links;
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    const bool boundary = size == firstEnd || size == secondEnd;
    EXPECT_EQ(Parse(cut, links), boundary ? DatagramResult::kMore : DatagramResult::kFailed);
  }
}

TEST(LinkReplyParser, ToleratesWhatTheKernelMaySend) {
  // An unknown attribute, a NOOP message and a DONE without status word are all fine.
  Bytes body = LinkBody(TestLink{});
  AppendAttribute(body, 0x7FF0, Bytes{1, 2, 3});
  Bytes b;
  AppendMessage(b, NLMSG_NOOP, 0, kSeq, kPort, {});
  AppendMessage(b, RTM_NEWLINK, NLM_F_MULTI, kSeq, kPort, body);
  // An empty body, where AppendDone would send a four-byte status.
  AppendMessage(b, NLMSG_DONE, NLM_F_MULTI, kSeq, kPort, {});
  std::vector<LinkAttributes> links;
  EXPECT_EQ(Parse(b, links), DatagramResult::kDone);
  EXPECT_EQ(links.size(), 1u);
}

TEST(LinkReplyParser, HardwareAddressKeepsAtMostEightBytes) {
  const Bytes infiniband(20, 0xAB);
  TestLink link{.address = infiniband};
  // Bytes 7 and 8 differ from each other and from the fill, so a copy that is off by one shows up.
  // The reported length stays 20 although only the first eight bytes are kept.
  link.address[7] = 0x07;
  link.address[8] = 0x08;
  std::vector<LinkAttributes> links;
  ASSERT_EQ(Parse(DumpDatagram(std::vector{link}, kSeq, kPort), links), DatagramResult::kDone);
  EXPECT_EQ(links[0].addressLength, 20u);
  EXPECT_EQ(links[0].address[7], 0x07);
}

TEST(LinkReplyParser, AliasOfFullLengthAndEmptyAlias) {
  // 255 characters and the closing zero make 256 bytes, the kernel's IFALIASZ. The empty alias is
  // still sent, as a single zero byte, and must read like an absent one.
  const std::string longest(255, 'd');
  std::vector<LinkAttributes> links;
  ASSERT_EQ(Parse(DumpDatagram(std::vector{TestLink{.alias = longest}, TestLink{.alias = ""}}, kSeq,
                               kPort),
                  links),
            DatagramResult::kDone);
  EXPECT_EQ(links[0].alias, longest);
  EXPECT_EQ(links[1].alias, "");
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
