#include "stats/linux/netlink_table_source.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_kernel.h"
#include "table_source_fixture.h"

namespace tidewatch::stats::netlink::testing {
namespace {

// The replies of a first read, scripted: the link dump in two datagrams, as the kernel splits
// larger dumps, then the statistics dump.
void AppendGoodRead(ScriptedKernel& kernel) {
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
  kernel.script.push_back(
      Datagram([](uint32_t seq, uint32_t port) { return StatsDatagram(Table(), seq, port); }));
}

ReceiveStep FirstLinks() {
  return Datagram([](uint32_t seq, uint32_t port) {
    Bytes b;
    AppendLink(b, Table()[0], seq, port);
    return b;
  });
}

ReceiveStep AllLinks() {
  return Datagram([](uint32_t seq, uint32_t port) { return DumpDatagram(Table(), seq, port); });
}

struct Fault {
  const char* what;
  std::function<void(ScriptedKernel&)> script;  // what the first snapshot meets
  SnapshotResult expected;
  const char* reason;  // LastFailure() after it
};

const Fault kFaults[] = {
    {"recvmsg interrupted in both dumps",
     [](ScriptedKernel& k) {
       AppendGoodRead(k);
       k.script.insert(k.script.begin(), Fail(EINTR));
       k.script.insert(k.script.begin() + 3, Fail(EINTR));
     },
     SnapshotResult::kRows, ""},
    {"sendto interrupted twice",
     [](ScriptedKernel& k) {
       k.sendInterruptions = 2;
       AppendGoodRead(k);
     },
     SnapshotResult::kRows, ""},
    {"ENOBUFS in the link dump: the kernel dropped replies",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstLinks());
       k.script.push_back(Fail(ENOBUFS));
     },
     SnapshotResult::kFailed, "recvmsg: ENOBUFS"},
    {"ENOBUFS in the statistics dump",
     [](ScriptedKernel& k) {
       k.script.push_back(AllLinks());
       k.script.push_back(Fail(ENOBUFS));
     },
     SnapshotResult::kFailed, "recvmsg: ENOBUFS"},
    {"datagram larger than the buffer (MSG_TRUNC)",
     [](ScriptedKernel& k) {
       ReceiveStep step = FirstLinks();
       step.extraFlags = MSG_TRUNC;
       k.script.push_back(step);
     },
     SnapshotResult::kFailed, "recvmsg: datagram truncated"},
    {"nlmsg_len beyond the datagram",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstLinks());
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         const std::vector<TestLink> links = Table();
         Bytes b = DumpDatagram(std::span(links).subspan(1), seq, port);
         b.resize(b.size() / 2);
         return b;
       }));
     },
     SnapshotResult::kFailed, "malformed reply"},
    {"a statistics message without counters",
     [](ScriptedKernel& k) {
       k.script.push_back(AllLinks());
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         Bytes b;
         if_stats_msg header{};
         header.ifindex = 1;
         AppendMessage(b, RTM_NEWSTATS, NLM_F_MULTI, seq, port, BytesOf(header));
         AppendDone(b, seq, port);
         return b;
       }));
     },
     SnapshotResult::kFailed, "malformed reply"},
    {"NLMSG_ERROR reply",
     [](ScriptedKernel& k) {
       k.script.push_back(
           Datagram([](uint32_t seq, uint32_t port) { return ErrorReply(ENOMEM, seq, port); }));
     },
     SnapshotResult::kFailed, "error reply: ENOMEM"},
    {"reply to another sequence number",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram(
           [](uint32_t seq, uint32_t port) { return DumpDatagram(Table(), seq - 1, port); }));
     },
     SnapshotResult::kFailed, "reply to another request"},
    {"reply to another port",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram(
           [](uint32_t seq, uint32_t port) { return DumpDatagram(Table(), seq, port + 1); }));
     },
     SnapshotResult::kFailed, "reply to another request"},
    {"datagram from a process, not the kernel",
     [](ScriptedKernel& k) {
       AppendGoodRead(k);
       k.script[2].senderPort = 31337;
     },
     SnapshotResult::kFailed, "recvmsg: datagram not from the kernel"},
    {"sender address of the wrong length",
     [](ScriptedKernel& k) {
       AppendGoodRead(k);
       k.script[1].senderLength = 0;
     },
     SnapshotResult::kFailed, "recvmsg: datagram not from the kernel"},
    {"no NLMSG_DONE, then end of stream",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstLinks());
       k.script.push_back(ReceiveStep{.endOfStream = true});
     },
     SnapshotResult::kFailed, "recvmsg: end of stream"},
    {"no NLMSG_DONE, then the receive timeout",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstLinks());
       k.script.push_back(Fail(EAGAIN));
     },
     SnapshotResult::kFailed, "recvmsg: EAGAIN"},
    {"NLMSG_DONE reporting a failed dump",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         Bytes b;
         AppendLink(b, Table()[0], seq, port);
         AppendDone(b, seq, port, -EMSGSIZE);
         return b;
       }));
     },
     SnapshotResult::kFailed, "dump ended with an error: EMSGSIZE"},
    {"every link dump interrupted",
     [](ScriptedKernel& k) {
       for (int i = 0; i < NetlinkTableSource::kAttempts; ++i) {
         k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
           Bytes b;
           AppendLink(b, Table()[0], seq, port, NLM_F_MULTI | NLM_F_DUMP_INTR);
           AppendDone(b, seq, port);
           return b;
         }));
       }
     },
     SnapshotResult::kFailed, "dump interrupted"},
    {"a statistics dump that holds one link twice and another not at all",
     [](ScriptedKernel& k) {
       for (int i = 0; i < NetlinkTableSource::kAttempts; ++i) {
         k.script.push_back(AllLinks());
         k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
           std::vector<TestLink> links = Table();
           links.back() = links[1];
           return StatsDatagram(links, seq, port);
         }));
       }
     },
     SnapshotResult::kFailed, "counters and links disagree"},
    {"the statistics dump refused for want of memory",
     [](ScriptedKernel& k) {
       k.script.push_back(AllLinks());
       k.script.push_back(
           Datagram([](uint32_t seq, uint32_t port) { return ErrorReply(ENOMEM, seq, port); }));
     },
     SnapshotResult::kFailed, "error reply: ENOMEM"},
    {"request sent only in part", [](ScriptedKernel& k) { k.sendShort = true; },
     SnapshotResult::kFailed, "sendto: request sent in part"},
    {"socket refused for lack of descriptors", [](ScriptedKernel& k) { k.socketError = EMFILE; },
     SnapshotResult::kFailed, "socket: EMFILE"},
    {"no rtnetlink: EAFNOSUPPORT", [](ScriptedKernel& k) { k.socketError = EAFNOSUPPORT; },
     SnapshotResult::kNotSupported, "socket: EAFNOSUPPORT"},
    {"no rtnetlink: EPROTONOSUPPORT", [](ScriptedKernel& k) { k.socketError = EPROTONOSUPPORT; },
     SnapshotResult::kNotSupported, "socket: EPROTONOSUPPORT"},
};

TEST(NetlinkTableSource, EveryFaultGivesNoRowsAndItsReasonAndTheNextSnapshotWorks) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.what);
    ScriptedKernel kernel;
    kernel.links = Table();
    NetlinkTableSource source(kernel, kNeverLate);
    IfTable table;
    fault.script(kernel);
    const SnapshotResult result = TakeSnapshot(source, table);
    EXPECT_EQ(result, fault.expected);
    EXPECT_EQ(source.LastFailure(), fault.reason);
    if (result == SnapshotResult::kRows) {
      ExpectTable(table, Table());
      continue;
    }
    EXPECT_TRUE(table.rows.empty());
    // A failed read leaves no socket with stale replies behind.
    EXPECT_TRUE(kernel.openFds.empty());

    kernel.script.clear();
    kernel.socketError = 0;
    kernel.sendShort = false;
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, Table());
    EXPECT_EQ(source.LastFailure(), "");
    // Only the kernel's refusal of the statistics dump makes the source do without it.
    EXPECT_EQ(kernel.requests.back(), RTM_GETSTATS);
  }
}

TEST(NetlinkTableSource, AfterTheFirstReadOnlyTheCountersAreDumped) {
  ScriptedKernel kernel;
  kernel.links = Table();
  {
    NetlinkTableSource source(kernel, kNeverLate);
    IfTable table;
    uint32_t previousSequence = 0;
    for (int i = 0; i < 3; ++i) {
      kernel.links[1].stats64.rx_bytes += 100;  // traffic between the reads
      ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
      ExpectTable(table, kernel.links);
      EXPECT_GT(kernel.lastSequence, previousSequence);
      previousSequence = kernel.lastSequence;
    }
    EXPECT_EQ(kernel.requests,
              (std::vector<uint16_t>{RTM_GETLINK, RTM_GETSTATS, RTM_GETSTATS, RTM_GETSTATS}));
    EXPECT_EQ(kernel.netlinkSocketsOpened, 3);  // link dumps, counters dumps, notifications
    EXPECT_TRUE(kernel.NotificationsOpen());
  }
  EXPECT_TRUE(kernel.openFds.empty());  // the source closes what it opened
}

TEST(NetlinkTableSource, NotificationsKeepTheLinksUpToDateWithoutAnotherLinkDump) {
  ScriptedKernel kernel;
  kernel.links = Table();
  NetlinkTableSource source(kernel, kNeverLate);
  IfTable table;
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);

  struct Change {
    const char* what;
    std::function<void(std::vector<TestLink>&, std::deque<ReceiveStep>&)> make;
  };
  const Change changes[] = {
      {"renamed",
       [](auto& links, auto& queue) {
         links[1].name = "uplink";
         queue.push_back(NotificationStep(RTM_NEWLINK, links[1]));
       }},
      {"MTU, address and state changed, twice in a row",
       [](auto& links, auto& queue) {
         links[2].mtu = 9000;
         queue.push_back(NotificationStep(RTM_NEWLINK, links[2]));
         links[2].address = {2, 0, 0, 0, 0, 9};
         links[2].flags = IFF_BROADCAST;
         queue.push_back(NotificationStep(RTM_NEWLINK, links[2]));
       }},
      {"added",
       [](auto& links, auto& queue) {
         links.push_back(TestLink{.index = 9, .name = "veth9"});
         queue.push_back(NotificationStep(RTM_NEWLINK, links.back()));
       }},
      {"deleted",
       [](auto& links, auto& queue) {
         queue.push_back(NotificationStep(RTM_DELLINK, links[0]));
         links.erase(links.begin());
       }},
      {"per-protocol news, which leave the link as it is",
       [](auto& links, auto& queue) {
         TestLink inet6 = links[0];
         inet6.family = AF_INET6;
         inet6.mtu = 1280;
         queue.push_back(NotificationStep(RTM_NEWLINK, inet6));
         TestLink bridgePort = links[1];
         bridgePort.family = AF_BRIDGE;
         queue.push_back(NotificationStep(RTM_DELLINK, bridgePort));
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make(kernel.links, kernel.notifications);
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, kernel.links);
  }
  EXPECT_EQ(kernel.RequestsOf(RTM_GETLINK), 1);
  EXPECT_EQ(source.LinkDumps(), 1u);
  EXPECT_EQ(table.rows[1].dwPhysAddrLen, 6u);
  EXPECT_EQ(table.rows[1].bPhysAddr[5], 9u);
  EXPECT_EQ(table.rows[1].dwAdminStatus, 2u);
}

TEST(NetlinkTableSource, AnAliasSetWhileTheLinkIsDownShowsAtTheNextRegularLinkDump) {
  ScriptedKernel kernel;
  kernel.links = Table();
  kernel.links[1].flags = IFF_BROADCAST;  // down: the kernel sends nothing for a new alias
  NetlinkTableSource source(kernel, kNeverLate);
  IfTable table;
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  kernel.links[1].alias = "set while down";
  const auto description = [&table] {
    const IfRow& row = table.rows[1];
    return std::string(row.bDescr.begin(), row.bDescr.begin() + row.dwDescrLen);
  };
  for (int read = 2; read <= NetlinkTableSource::kReadsBetweenLinkDumps; ++read) {
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  }
  EXPECT_EQ(description(), "eth0");
  EXPECT_EQ(source.LinkDumps(), 1u);
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  EXPECT_EQ(description(), "set while down");
  EXPECT_EQ(source.LinkDumps(), 2u);
  EXPECT_EQ(kernel.RequestsOf(RTM_GETSTATS), NetlinkTableSource::kReadsBetweenLinkDumps + 1);
}

// Only a link that is down takes an alias silently: while every link is up the cache is not
// filled afresh; once one is down, it is every kReadsBetweenLinkDumps reads, and that many for
// each kLinksPerRefillPeriod links of a larger table.
TEST(NetlinkTableSource, TheCacheIsFilledAfreshRegularlyOnlyWhileALinkIsDown) {
  struct Case {
    size_t extraLinks;
    int period;
  };
  const int reads = NetlinkTableSource::kReadsBetweenLinkDumps;
  const Case cases[] = {{0, reads}, {2 * NetlinkTableSource::kLinksPerRefillPeriod, 2 * reads}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extraLinks);
    ScriptedKernel kernel;
    kernel.links = Table();
    kernel.linksPerDatagram = 100;
    for (size_t i = 0; i < c.extraLinks; ++i) {
      // Up without a carrier: up as far as the kernel's announcements go.
      kernel.links.push_back(TestLink{.index = static_cast<int32_t>(10 + i),
                                      .flags = IFF_UP | IFF_BROADCAST,
                                      .name = "up" + std::to_string(i),
                                      .address = {}});
    }
    NetlinkTableSource source(kernel, kNeverLate);
    IfTable table;
    for (int read = 1; read <= 3 * c.period; ++read) {
      ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    }
    EXPECT_EQ(source.LinkDumps(), 1u) << "every link is up";

    kernel.links[1].flags = IFF_BROADCAST;  // down, as a notification says
    kernel.notifications.push_back(NotificationStep(RTM_NEWLINK, kernel.links[1]));
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    EXPECT_EQ(source.LinkDumps(), 1u);
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    const uint64_t dumpsBefore = source.LinkDumps();  // one more: the refill was long due
    EXPECT_EQ(dumpsBefore, 2u);
    kernel.links[1].alias = "set while down";
    for (int read = 2; read <= c.period; ++read) {
      ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    }
    EXPECT_EQ(source.LinkDumps(), dumpsBefore);
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    EXPECT_EQ(source.LinkDumps(), dumpsBefore + 1);
    EXPECT_EQ(std::string(table.rows[1].bDescr.begin(),
                          table.rows[1].bDescr.begin() + table.rows[1].dwDescrLen),
              "set while down");
  }
}

// What makes the source fill its cache afresh, and that the table is right afterwards.
struct Doubt {
  const char* what;
  std::function<void(ScriptedKernel&)> make;
};

const Doubt kDoubts[] = {
    {"ENOBUFS on the notification socket: notifications were lost",
     [](ScriptedKernel& k) {
       k.links[1].name = "eth1";  // its notification among those lost
       k.notifications.push_back(Fail(ENOBUFS));
     }},
    {"a link added without a notification",
     [](ScriptedKernel& k) { k.links.push_back(TestLink{.index = 12, .name = "ghost"}); }},
    {"a link deleted without a notification", [](ScriptedKernel& k) { k.links.pop_back(); }},
    {"a link replaced by another of as many rows",
     [](ScriptedKernel& k) { k.links.back() = TestLink{.index = 13, .name = "other"}; }},
    {"a notification that names the link only (a wireless event)",
     [](ScriptedKernel& k) {
       k.links[2].mtu = 1400;
       TestLink event = k.links[2];
       event.full = false;
       k.notifications.push_back(NotificationStep(RTM_NEWLINK, event));
     }},
    {"a truncated notification",
     [](ScriptedKernel& k) {
       k.links[2].mtu = 1400;
       ReceiveStep step = NotificationStep(RTM_NEWLINK, k.links[2]);
       step.extraFlags = MSG_TRUNC;
       k.notifications.push_back(step);
     }},
    {"a malformed notification",
     [](ScriptedKernel& k) {
       k.notifications.push_back(Datagram([](uint32_t, uint32_t) { return Bytes{1, 2, 3}; }));
     }},
};

TEST(NetlinkTableSource, ADoubtfulCacheIsFilledAfreshAndTheReadStillSucceeds) {
  for (const Doubt& doubt : kDoubts) {
    SCOPED_TRACE(doubt.what);
    ScriptedKernel kernel;
    kernel.links = Table();
    NetlinkTableSource source(kernel, kNeverLate);
    IfTable table;
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    doubt.make(kernel);
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, kernel.links);
    EXPECT_EQ(source.LinkDumps(), 2u);
    EXPECT_TRUE(kernel.NotificationsOpen());
  }
}

// Changes that land between the statistics dump and the notifications read after it, with
// the notification the kernel sends for each.
struct Race {
  const char* what;
  std::function<void(std::vector<TestLink>&, std::deque<ReceiveStep>&)> make;
};

const Race kRaces[] = {
    {"a link added",
     [](auto& links, auto& queue) {
       links.push_back(TestLink{.index = 20, .name = "new0"});
       links.back().stats64.rx_bytes = 77;
       queue.push_back(NotificationStep(RTM_NEWLINK, links.back()));
     }},
    {"a link deleted",
     [](auto& links, auto& queue) {
       queue.push_back(NotificationStep(RTM_DELLINK, links[1]));
       links.erase(links.begin() + 1);
     }},
    {"a link renamed",
     [](auto& links, auto& queue) {
       links[2].name = "wlan-renamed";
       queue.push_back(NotificationStep(RTM_NEWLINK, links[2]));
     }},
};

TEST(NetlinkTableSource, AChangeBetweenTheDumpsIsReadAgainNotMixed) {
  for (const bool firstRead : {true, false}) {
    for (const Race& race : kRaces) {
      SCOPED_TRACE(race.what);
      SCOPED_TRACE(firstRead ? "during the first read" : "during a later read");
      ScriptedKernel kernel;
      kernel.links = Table();
      NetlinkTableSource source(kernel, kNeverLate);
      IfTable table;
      if (!firstRead) {
        ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
      }
      bool changed = false;
      kernel.onRequest = [&](uint16_t type) {
        // The statistics dump is answered with the new table; its notification is read after.
        if (type == RTM_GETSTATS && !changed) {
          changed = true;
          race.make(kernel.links, kernel.notifications);
        }
      };
      ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
      ExpectTable(table, kernel.links);
      EXPECT_EQ(source.LinkDumps(), 1u);
      EXPECT_EQ(kernel.RequestsOf(RTM_GETSTATS), firstRead ? 2 : 3);
    }
  }
}

TEST(NetlinkTableSource, ATableThatNeverHoldsStillFailsTheRead) {
  ScriptedKernel kernel;
  kernel.links = Table();
  NetlinkTableSource source(kernel, kNeverLate);
  IfTable table;
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  kernel.onRequest = [&](uint16_t type) {
    if (type == RTM_GETSTATS) {
      kernel.links[1].mtu += 1;
      kernel.notifications.push_back(NotificationStep(RTM_NEWLINK, kernel.links[1]));
    }
  };
  EXPECT_EQ(TakeSnapshot(source, table), SnapshotResult::kFailed);
  EXPECT_TRUE(table.rows.empty());
  EXPECT_EQ(source.LastFailure(), "links changed while the counters were read");
  EXPECT_EQ(kernel.RequestsOf(RTM_GETSTATS), 1 + NetlinkTableSource::kAttempts);

  kernel.onRequest = nullptr;
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  ExpectTable(table, kernel.links);
}

TEST(NetlinkTableSource, OffersALargerBufferAfterATruncatedDatagram) {
  ScriptedKernel kernel;
  kernel.links = Table();
  NetlinkTableSource source(kernel, kNeverLate);
  IfTable table;
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  const size_t firstCapacity = kernel.lastReceiveCapacity;
  EXPECT_GE(firstCapacity, 32u * 1024);

  // A link whose message does not fit the buffer.
  kernel.links.push_back(TestLink{.index = 4, .name = "big", .address = Bytes(60000, 1)});
  kernel.links.push_back(TestLink{.index = 5, .name = "pad", .address = Bytes(30000, 2)});
  kernel.notifications.push_back(Fail(ENOBUFS));
  EXPECT_EQ(TakeSnapshot(source, table), SnapshotResult::kFailed);
  EXPECT_EQ(source.LastFailure(), "recvmsg: datagram truncated");
  EXPECT_TRUE(table.rows.empty());
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  // The link dump met the large link; its socket offers more now.
  const auto largest =
      std::max_element(kernel.receiveCapacities.begin(), kernel.receiveCapacities.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_GT(largest->second, firstCapacity);
  ExpectTable(table, kernel.links);
}

TEST(NetlinkTableSource, SpeedsAndWirelessLinks) {
  ScriptedKernel kernel;
  kernel.speeds = {
      {"eth0", 1000}, {"fast0", 10000}, {"nocar0", 100}, {"unk0", SPEED_UNKNOWN}, {"tun0", 10}};
  kernel.wirelessPaths = {"/sys/class/net/wlan0/wireless"};
  kernel.files = {{"/sys/class/net/wlp2s0/uevent", "INTERFACE=wlp2s0\nDEVTYPE=wlan\nIFINDEX=6\n"},
                  {"/sys/class/net/eth0/uevent", "INTERFACE=eth0\nIFINDEX=2\n"}};
  kernel.links = {
      TestLink{.index = 1,
               .arpType = ARPHRD_LOOPBACK,
               .flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP,
               .name = "lo"},
      TestLink{.index = 2, .name = "eth0"},
      TestLink{.index = 3, .name = "fast0"},
      TestLink{.index = 4, .flags = IFF_UP, .name = "nocar0", .operState = IF_OPER_DOWN},
      TestLink{.index = 5, .name = "wlan0"},
      TestLink{.index = 6, .name = "wlp2s0"},
      TestLink{.index = 7, .name = "unk0"},
      TestLink{.index = 8, .arpType = ARPHRD_NONE, .name = "tun0", .address = {}},
  };
  NetlinkTableSource source(kernel, kNeverLate);
  IfTable table;
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  ASSERT_EQ(table.rows.size(), kernel.links.size());
  struct Expected {
    uint32_t type;
    uint32_t speed;
  };
  const Expected expected[] = {
      {24, 0}, {6, 1'000'000'000}, {6, 4'294'967'295}, {6, 0}, {71, 0}, {71, 0},
      {6, 0},  {131, 10'000'000}};
  for (size_t i = 0; i < kernel.links.size(); ++i) {
    SCOPED_TRACE(*kernel.links[i].name);
    EXPECT_EQ(table.rows[i].dwType, expected[i].type);
    EXPECT_EQ(table.rows[i].dwSpeed, expected[i].speed);
  }
  // Every link up with a carrier was asked, whatever its type: all but nocar0.
  EXPECT_EQ(source.Details().SpeedQueries(), 7u);

  // The next snapshot asks nothing again.
  const int ioctls = kernel.ioctlCalls;
  const int lookups = kernel.pathLookups;
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  EXPECT_EQ(kernel.ioctlCalls, ioctls);
  EXPECT_EQ(kernel.pathLookups, lookups);
  EXPECT_EQ(table.rows[1].dwSpeed, 1'000'000'000u);
  EXPECT_EQ(table.rows[5].dwType, 71u);
}

TEST(LinkDetails, SpeedIsAskedAgainWhenTheLinkChangesOrTheAnswerAges) {
  ScriptedKernel kernel;
  kernel.speeds = {{"eth0", 100}};
  LinkDetails details(kernel);
  LinkAttributes link;
  link.index = 2;
  link.arpType = ARPHRD_ETHER;
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  link.operState = IF_OPER_UP;
  link.carrierChanges = 4;
  link.nameLength = 4;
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
  EXPECT_EQ(details.SpeedQueries(), 1u);

  kernel.speeds["eth0"] = 1000;  // renegotiated: the carrier went down and up
  EXPECT_EQ(lookup(), 100'000'000u);
  link.carrierChanges += 2;
  EXPECT_EQ(lookup(), 1'000'000'000u);
  EXPECT_EQ(details.SpeedQueries(), 2u);

  kernel.speeds["eth0"] = 2500;  // changed silently: seen once the answer is old enough
  at += LinkDetails::kSpeedLifetime / 2;
  EXPECT_EQ(lookup(), 1'000'000'000u);
  at += LinkDetails::kSpeedLifetime + 8 * LinkDetails::kLifetimeStagger;
  EXPECT_EQ(lookup(), 2'500'000'000u);

  link.flags = IFF_UP;  // carrier lost: no speed, and no question asked
  const uint64_t queries = details.SpeedQueries();
  EXPECT_EQ(lookup(), 0u);
  EXPECT_EQ(details.SpeedQueries(), queries);

  // A link that is gone is forgotten; a new link with its index is asked afresh.
  details.BeginSnapshot(at);
  details.EndSnapshot();
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  EXPECT_EQ(lookup(), 2'500'000'000u);
  EXPECT_EQ(details.SpeedQueries(), queries + 1);
}

TEST(LinkDetails, NotSupportedIsKeptLikeASpeedButOutlivesTheLifetime) {
  ScriptedKernel kernel;  // no speeds: every driver answers EOPNOTSUPP
  LinkDetails details(kernel);
  LinkAttributes link;
  link.index = 3;
  link.arpType = ARPHRD_NONE;
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  link.nameLength = 4;
  std::copy_n("ifb0", 4, link.name.begin());
  auto at = LinkDetails::Clock::time_point{};
  const auto lookup = [&] {
    details.BeginSnapshot(at);
    const uint32_t speed = details.Lookup(link).speed;
    details.EndSnapshot();
    return speed;
  };
  EXPECT_EQ(lookup(), 0u);
  at += 10 * LinkDetails::kSpeedLifetime;
  EXPECT_EQ(lookup(), 0u);
  EXPECT_EQ(details.SpeedQueries(), 1u);  // a driver without speeds does not grow one

  link.carrierChanges += 2;  // the link changed: asked again
  kernel.speeds["ifb0"] = 10;
  EXPECT_EQ(lookup(), 10'000'000u);
  EXPECT_EQ(details.SpeedQueries(), 2u);
}

TEST(LinkDetails, WirelessLookupOncePerIndexAndName) {
  ScriptedKernel kernel;
  kernel.wirelessPaths = {"/sys/class/net/wlan0/wireless"};
  LinkDetails details(kernel);
  LinkAttributes link;
  link.index = 5;
  link.arpType = ARPHRD_ETHER;
  const auto rename = [&link](const std::string& name) {
    link.nameLength = static_cast<uint8_t>(name.size());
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
  EXPECT_EQ(details.WirelessLookups(), 1u);
  rename("eth1");
  EXPECT_FALSE(lookup());
  EXPECT_EQ(details.WirelessLookups(), 2u);
  rename("..");  // never sent into the file system
  EXPECT_FALSE(lookup());
  EXPECT_EQ(details.WirelessLookups(), 2u);
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
