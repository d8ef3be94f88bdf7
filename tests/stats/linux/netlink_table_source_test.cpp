// The source's steady work: only the counters dumped after the first read, the links kept up to
// date by notifications, the cache filled afresh when it is in doubt or due, and a change during
// a read read again rather than mixed.
#include "stats/linux/netlink_table_source.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_kernel.h"
#include "table_source_fixture.h"

namespace tidewatch::stats::netlink::testing {
namespace {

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

TEST_F(NetlinkSource, NotificationsKeepTheLinksUpToDateWithoutAnotherLinkDump) {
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

// Per-protocol news about a link (its IPv6 settings, a bridge port's state) comes often on a
// busy host and changes nothing the rows show: arriving while the counters are read, it must
// not make the read start again, or steady churn would spend every attempt. One counters dump
// per reading.
TEST_F(NetlinkSource, PerProtocolNewsWhileTheCountersAreReadIsNoChange) {
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  kernel.onRequest = [this](uint16_t type) {
    if (type != RTM_GETSTATS) {
      return;
    }
    TestLink inet6 = kernel.links[1];
    inet6.family = AF_INET6;
    inet6.mtu = 1280;
    kernel.notifications.push_back(NotificationStep(RTM_NEWLINK, inet6));
    TestLink bridgePort = kernel.links[2];
    bridgePort.family = AF_BRIDGE;
    kernel.notifications.push_back(NotificationStep(RTM_NEWLINK, bridgePort));
    kernel.notifications.push_back(NotificationStep(RTM_DELLINK, bridgePort));
  };
  constexpr int kReads = 5;
  for (int read = 1; read <= kReads; ++read) {
    SCOPED_TRACE(read);
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, kernel.links);
  }
  EXPECT_EQ(kernel.RequestsOf(RTM_GETSTATS), 1 + kReads);
  EXPECT_EQ(source.LinkDumps(), 1u);
}

// A change made just after the link dump took its view of the links comes only as a
// notification, which reaches the source only if it was listening already: at the first read
// and at every refill it must listen before it asks for the dump.
TEST(NetlinkTableSource, AChangeJustAfterTheLinkDumpIsHeard) {
  for (const bool firstRead : {true, false}) {
    SCOPED_TRACE(firstRead ? "the first read" : "a refill after lost notifications");
    SourceOnKernel on;
    auto& [kernel, source, table] = on;
    if (!firstRead) {
      ASSERT_EQ(on.Read(), SnapshotResult::kRows);
      kernel.notifications.push_back(Fail(ENOBUFS));
    }
    bool changed = false;
    kernel.onAnswered = [&](uint16_t type) {
      if (type == RTM_GETLINK && !changed) {
        changed = true;
        kernel.links[1].name = "renamed0";
        kernel.notifications.push_back(NotificationStep(RTM_NEWLINK, kernel.links[1]));
      }
    };
    ASSERT_EQ(on.Read(), SnapshotResult::kRows);
    ASSERT_TRUE(changed);
    ExpectTable(table, kernel.links);
  }
}

TEST_F(NetlinkSource, AnAliasSetWhileTheLinkIsDownShowsAtTheNextRegularLinkDump) {
  kernel.links[1].flags = IFF_BROADCAST;  // down: the kernel sends nothing for a new alias
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  kernel.links[1].alias = "set while down";
  const auto description = [this] {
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
    SourceOnKernel on;
    auto& [kernel, source, table] = on;
    kernel.linksPerDatagram = 100;
    for (size_t i = 0; i < c.extraLinks; ++i) {
      // Up without a carrier: up as far as the kernel's announcements go.
      kernel.links.push_back(TestLink{.index = static_cast<int32_t>(10 + i),
                                      .flags = IFF_UP | IFF_BROADCAST,
                                      .name = "up" + std::to_string(i),
                                      .address = {}});
    }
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
       // On the request socket ENOBUFS fails the read; on the notification socket it only means
       // that the cache can no longer be relied on.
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
       // The message then leaves out the new MTU of 1400, so the cache cannot be corrected from it
       // and only a link dump will show the value.
       event.full = false;
       k.notifications.push_back(NotificationStep(RTM_NEWLINK, event));
     }},
    {"a truncated notification",
     [](ScriptedKernel& k) {
       k.links[2].mtu = 1400;
       ReceiveStep step = NotificationStep(RTM_NEWLINK, k.links[2]);
       // Unlike a truncated reply to a request, this one must not fail the read; it only makes the
       // source dump the links again.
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
    SourceOnKernel on;
    auto& [kernel, source, table] = on;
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
       // Statistics carry the index and not the name, so the notification is the only sign of this
       // change.
       queue.push_back(NotificationStep(RTM_NEWLINK, links[2]));
     }},
};

TEST(NetlinkTableSource, AChangeBetweenTheDumpsIsReadAgainNotMixed) {
  for (const bool firstRead : {true, false}) {
    for (const Race& race : kRaces) {
      SCOPED_TRACE(race.what);
      SCOPED_TRACE(firstRead ? "during the first read" : "during a later read");
      SourceOnKernel on;
      auto& [kernel, source, table] = on;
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

TEST_F(NetlinkSource, ATableThatNeverHoldsStillFailsTheRead) {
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

TEST_F(NetlinkSource, SpeedsAndWirelessLinks) {
  kernel.speeds = {
      {"eth0", 1000}, {"fast0", 10000}, {"nocar0", 100}, {"unk0", SPEED_UNKNOWN}, {"tun0", 10}};
  kernel.wirelessPaths = {"/sys/class/net/wlan0/wireless"};
  kernel.sysfsFiles = {
      {"/sys/class/net/wlp2s0/uevent", "INTERFACE=wlp2s0\nDEVTYPE=wlan\nIFINDEX=6\n"},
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

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
