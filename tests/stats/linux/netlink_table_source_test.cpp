#include "stats/linux/netlink_table_source.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_kernel.h"

namespace tidewatch::stats::netlink::testing {
namespace {

const std::vector<TestLink>& Table() {
  static const std::vector<TestLink> table = [] {
    TestLink lo{.index = 1,
                .arp_type = ARPHRD_LOOPBACK,
                .flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_LOWER_UP,
                .name = "lo",
                .address = Bytes(6, 0),
                .mtu = 65536,
                .oper_state = IF_OPER_UNKNOWN};
    TestLink eth{.index = 2, .name = "eth0"};
    eth.stats64->rx_bytes = 1000;
    eth.stats64->tx_bytes = 2000;
    TestLink wlan{.index = 3, .name = "wlan0", .alias = "Radio"};
    return std::vector{lo, eth, wlan};
  }();
  return table;
}

// The table in two datagrams, as the kernel splits larger dumps.
void AppendGoodDump(ScriptedKernel& kernel) {
  kernel.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
    Bytes b;
    AppendLink(b, Table()[0], seq, port);
    AppendLink(b, Table()[1], seq, port);
    return b;
  }));
  kernel.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
    Bytes b;
    AppendLink(b, Table()[2], seq, port);
    AppendDone(b, seq, port);
    return b;
  }));
}

void ExpectFullTable(const IfTable& table) {
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0].dwIndex, 1u);
  EXPECT_EQ(table.rows[0].dwType, 24u);
  EXPECT_EQ(table.rows[1].dwIndex, 2u);
  EXPECT_EQ(table.rows[1].dwInOctets, 1000u);
  EXPECT_EQ(table.rows[1].dwOutOctets, 2000u);
  EXPECT_EQ(table.rows[2].dwIndex, 3u);
  EXPECT_FALSE(table.clock.has_value());
}

struct Fault {
  const char* what;
  std::function<void(ScriptedKernel&)> script;  // what the first snapshot meets
  SnapshotResult expected;
};

ReceiveStep FirstHalf() {
  return Datagram([](uint32_t seq, uint32_t port) {
    Bytes b;
    AppendLink(b, Table()[0], seq, port);
    return b;
  });
}

const Fault kFaults[] = {
    {"recvmsg interrupted, then the dump",
     [](ScriptedKernel& k) {
       k.script.push_back(Fail(EINTR));
       AppendGoodDump(k);
       k.script.insert(k.script.begin() + 2, Fail(EINTR));
     },
     SnapshotResult::kRows},
    {"sendto interrupted twice, then the dump",
     [](ScriptedKernel& k) {
       k.send_interruptions = 2;
       AppendGoodDump(k);
     },
     SnapshotResult::kRows},
    {"ENOBUFS: the kernel dropped replies",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstHalf());
       k.script.push_back(Fail(ENOBUFS));
     },
     SnapshotResult::kFailed},
    {"datagram larger than the buffer (MSG_TRUNC)",
     [](ScriptedKernel& k) {
       ReceiveStep step = FirstHalf();
       step.extra_flags = MSG_TRUNC;
       k.script.push_back(step);
     },
     SnapshotResult::kFailed},
    {"nlmsg_len beyond the datagram",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstHalf());
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         Bytes b = DumpDatagram(std::span(Table()).subspan(1), seq, port);
         b.resize(b.size() / 2);
         return b;
       }));
     },
     SnapshotResult::kFailed},
    {"NLM_F_DUMP_INTR in the second datagram",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstHalf());
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         Bytes b;
         AppendLink(b, Table()[1], seq, port, NLM_F_MULTI | NLM_F_DUMP_INTR);
         AppendLink(b, Table()[2], seq, port, NLM_F_MULTI | NLM_F_DUMP_INTR);
         AppendDone(b, seq, port);
         return b;
       }));
     },
     SnapshotResult::kFailed},
    {"NLMSG_ERROR reply",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         nlmsgerr error{};
         error.error = -ENOMEM;
         Bytes b;
         AppendMessage(b, NLMSG_ERROR, 0, seq, port, BytesOf(error));
         return b;
       }));
     },
     SnapshotResult::kFailed},
    {"reply to another sequence number",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram(
           [](uint32_t seq, uint32_t port) { return DumpDatagram(Table(), seq - 1, port); }));
     },
     SnapshotResult::kFailed},
    {"reply to another port",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram(
           [](uint32_t seq, uint32_t port) { return DumpDatagram(Table(), seq, port + 1); }));
     },
     SnapshotResult::kFailed},
    {"datagram from a process, not the kernel",
     [](ScriptedKernel& k) {
       AppendGoodDump(k);
       k.script[0].sender_port = 31337;
     },
     SnapshotResult::kFailed},
    {"sender address of the wrong length",
     [](ScriptedKernel& k) {
       AppendGoodDump(k);
       k.script[1].sender_length = 0;
     },
     SnapshotResult::kFailed},
    {"no NLMSG_DONE, then end of stream",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstHalf());
       k.script.push_back(ReceiveStep{.end_of_stream = true});
     },
     SnapshotResult::kFailed},
    {"no NLMSG_DONE, then the receive timeout",
     [](ScriptedKernel& k) { k.script.push_back(FirstHalf()); }, SnapshotResult::kFailed},
    {"NLMSG_DONE reporting a failed dump",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         Bytes b;
         AppendLink(b, Table()[0], seq, port);
         AppendDone(b, seq, port, -EMSGSIZE);
         return b;
       }));
     },
     SnapshotResult::kFailed},
    {"request sent only in part", [](ScriptedKernel& k) { k.send_short = true; },
     SnapshotResult::kFailed},
    {"socket refused for lack of descriptors", [](ScriptedKernel& k) { k.socket_error = EMFILE; },
     SnapshotResult::kFailed},
    {"no rtnetlink: EAFNOSUPPORT", [](ScriptedKernel& k) { k.socket_error = EAFNOSUPPORT; },
     SnapshotResult::kNotSupported},
    {"no rtnetlink: EPROTONOSUPPORT", [](ScriptedKernel& k) { k.socket_error = EPROTONOSUPPORT; },
     SnapshotResult::kNotSupported},
};

TEST(NetlinkTableSource, EveryFaultGivesNoRowsAndTheNextSnapshotWorks) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.what);
    ScriptedKernel kernel;
    NetlinkTableSource source(kernel);
    IfTable table;
    table.rows.resize(5);  // left over from an earlier snapshot
    fault.script(kernel);
    const SnapshotResult result = source.Snapshot(table);
    EXPECT_EQ(result, fault.expected);
    if (result == SnapshotResult::kRows) {
      ExpectFullTable(table);
      continue;
    }
    EXPECT_TRUE(table.rows.empty());
    // A failed dump leaves no socket with stale replies behind.
    EXPECT_EQ(kernel.open_fds.count(ScriptedKernel::kFirstNetlinkFd), 0u);

    kernel.script.clear();
    kernel.socket_error = 0;
    kernel.send_short = false;
    AppendGoodDump(kernel);
    ASSERT_EQ(source.Snapshot(table), SnapshotResult::kRows);
    ExpectFullTable(table);
  }
}

TEST(NetlinkTableSource, KeepsItsSocketBetweenGoodSnapshots) {
  ScriptedKernel kernel;
  {
    NetlinkTableSource source(kernel);
    IfTable table;
    uint32_t previous_sequence = 0;
    for (int i = 0; i < 3; ++i) {
      AppendGoodDump(kernel);
      ASSERT_EQ(source.Snapshot(table), SnapshotResult::kRows);
      ExpectFullTable(table);
      EXPECT_GT(kernel.last_sequence, previous_sequence);
      previous_sequence = kernel.last_sequence;
    }
    EXPECT_EQ(kernel.netlink_sockets_opened, 1);
  }
  EXPECT_TRUE(kernel.open_fds.empty());  // the source closes what it opened
}

TEST(NetlinkTableSource, OffersALargerBufferAfterATruncatedDatagram) {
  ScriptedKernel kernel;
  NetlinkTableSource source(kernel);
  IfTable table;
  AppendGoodDump(kernel);
  ASSERT_EQ(source.Snapshot(table), SnapshotResult::kRows);
  const size_t first_capacity = kernel.last_receive_capacity;
  EXPECT_GE(first_capacity, 32u * 1024);

  // One link whose message does not fit the buffer.
  TestLink huge{.index = 4, .name = "big", .address = Bytes(first_capacity, 1)};
  huge.address.resize(60000);  // still fits one attribute
  const auto dump = [huge](uint32_t seq, uint32_t port) {
    std::vector<TestLink> links = Table();
    links.push_back(huge);
    std::vector<TestLink> padded;
    Bytes b = DumpDatagram(links, seq, port);
    for (int i = 0; i < 2; ++i) {  // more than the first buffer in one datagram
      AppendLink(
          b,
          TestLink{.index = 10 + i, .name = "pad" + std::to_string(i), .address = Bytes(30000, 2)},
          seq, port);
    }
    return b;
  };
  kernel.script.push_back(Datagram(dump));
  EXPECT_EQ(source.Snapshot(table), SnapshotResult::kFailed);
  EXPECT_TRUE(table.rows.empty());
  AppendGoodDump(kernel);
  ASSERT_EQ(source.Snapshot(table), SnapshotResult::kRows);
  EXPECT_GT(kernel.last_receive_capacity, first_capacity);
}

TEST(NetlinkTableSource, SpeedsAndWirelessLinks) {
  ScriptedKernel kernel;
  kernel.speeds = {{"eth0", 1000}, {"fast0", 10000}, {"nocar0", 100}, {"unk0", SPEED_UNKNOWN}};
  kernel.wireless_paths = {"/sys/class/net/wlan0/wireless"};
  kernel.files = {{"/sys/class/net/wlp2s0/uevent", "INTERFACE=wlp2s0\nDEVTYPE=wlan\nIFINDEX=6\n"},
                  {"/sys/class/net/eth0/uevent", "INTERFACE=eth0\nIFINDEX=2\n"}};
  const std::vector<TestLink> links = {
      TestLink{.index = 1,
               .arp_type = ARPHRD_LOOPBACK,
               .flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP,
               .name = "lo"},
      TestLink{.index = 2, .name = "eth0"},
      TestLink{.index = 3, .name = "fast0"},
      TestLink{.index = 4, .flags = IFF_UP, .name = "nocar0", .oper_state = IF_OPER_DOWN},
      TestLink{.index = 5, .name = "wlan0"},
      TestLink{.index = 6, .name = "wlp2s0"},
      TestLink{.index = 7, .name = "unk0"},
      TestLink{.index = 8, .arp_type = ARPHRD_NONE, .name = "tun0"},
  };
  NetlinkTableSource source(kernel);
  IfTable table;
  const auto dump = [&links](uint32_t seq, uint32_t port) {
    return DumpDatagram(links, seq, port);
  };
  kernel.script.push_back(Datagram(dump));
  ASSERT_EQ(source.Snapshot(table), SnapshotResult::kRows);
  ASSERT_EQ(table.rows.size(), links.size());
  struct Expected {
    uint32_t type;
    uint32_t speed;
  };
  const Expected expected[] = {
      {24, 0}, {6, 1'000'000'000}, {6, 4'294'967'295}, {6, 0}, {71, 0}, {71, 0}, {6, 0}, {131, 0}};
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(*links[i].name);
    EXPECT_EQ(table.rows[i].dwType, expected[i].type);
    EXPECT_EQ(table.rows[i].dwSpeed, expected[i].speed);
  }
  // Only Ethernet-typed links with carrier were asked: eth0, fast0, wlan0, wlp2s0, unk0.
  EXPECT_EQ(source.details().speed_queries(), 5u);

  // The next snapshot asks nothing again.
  const int ioctls = kernel.ioctl_calls;
  const int lookups = kernel.path_lookups;
  kernel.script.push_back(Datagram(dump));
  ASSERT_EQ(source.Snapshot(table), SnapshotResult::kRows);
  EXPECT_EQ(kernel.ioctl_calls, ioctls);
  EXPECT_EQ(kernel.path_lookups, lookups);
  EXPECT_EQ(table.rows[1].dwSpeed, 1'000'000'000u);
  EXPECT_EQ(table.rows[5].dwType, 71u);
}

TEST(LinkDetails, SpeedIsAskedAgainWhenTheLinkChangesOrTheAnswerAges) {
  ScriptedKernel kernel;
  kernel.speeds = {{"eth0", 100}};
  LinkDetails details(kernel);
  LinkAttributes link;
  link.index = 2;
  link.arp_type = ARPHRD_ETHER;
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  link.oper_state = IF_OPER_UP;
  link.carrier_changes = 4;
  link.name_length = 4;
  std::copy_n("eth0", 4, link.name.begin());

  const LinkDetails::Clock::time_point start{};
  auto at = start;
  const auto lookup = [&] {
    details.BeginSnapshot(at);
    const LinkFacts facts = details.Lookup(link);
    details.EndSnapshot();
    return facts.speed;
  };
  EXPECT_EQ(lookup(), 100'000'000u);
  EXPECT_EQ(details.speed_queries(), 1u);

  kernel.speeds["eth0"] = 1000;  // renegotiated: the carrier went down and up
  EXPECT_EQ(lookup(), 100'000'000u);
  link.carrier_changes += 2;
  EXPECT_EQ(lookup(), 1'000'000'000u);
  EXPECT_EQ(details.speed_queries(), 2u);

  kernel.speeds["eth0"] = 2500;  // changed silently: seen once the answer is old enough
  at += LinkDetails::kSpeedLifetime / 2;
  EXPECT_EQ(lookup(), 1'000'000'000u);
  at += LinkDetails::kSpeedLifetime + 8 * LinkDetails::kLifetimeStagger;
  EXPECT_EQ(lookup(), 2'500'000'000u);

  link.flags = IFF_UP;  // carrier lost: no speed, and no question asked
  const uint64_t queries = details.speed_queries();
  EXPECT_EQ(lookup(), 0u);
  EXPECT_EQ(details.speed_queries(), queries);

  // A link that is gone is forgotten; a new link with its index is asked afresh.
  details.BeginSnapshot(at);
  details.EndSnapshot();
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  EXPECT_EQ(lookup(), 2'500'000'000u);
  EXPECT_EQ(details.speed_queries(), queries + 1);
}

TEST(LinkDetails, WirelessLookupOncePerIndexAndName) {
  ScriptedKernel kernel;
  kernel.wireless_paths = {"/sys/class/net/wlan0/wireless"};
  LinkDetails details(kernel);
  LinkAttributes link;
  link.index = 5;
  link.arp_type = ARPHRD_ETHER;
  const auto rename = [&link](const std::string& name) {
    link.name_length = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), link.name.begin());
  };
  const auto lookup = [&] {
    details.BeginSnapshot({});
    const bool wireless = details.Lookup(link).wireless;
    details.EndSnapshot();
    return wireless;
  };
  rename("wlan0");
  EXPECT_TRUE(lookup());
  EXPECT_TRUE(lookup());
  EXPECT_EQ(details.wireless_lookups(), 1u);
  rename("eth1");
  EXPECT_FALSE(lookup());
  EXPECT_EQ(details.wireless_lookups(), 2u);
  rename("..");  // never sent into the file system
  EXPECT_FALSE(lookup());
  EXPECT_EQ(details.wireless_lookups(), 2u);
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
