// The rules that keep the source's link cache right when dumps do not end well: a refill cut
// short, a dump still running on the request socket, counters that do not name each link
// once, and a kernel that has no statistics dump at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scripted_kernel.h"
#include "stats/linux/link_cache.h"
#include "stats/linux/netlink_table_source.h"
#include "table_source_fixture.h"

namespace tidewatch::stats::netlink::testing {
namespace {

TEST(LinkCache, MatchesOnlyCountersThatNameEveryCachedLinkOnce) {
  LinkCache cache;
  std::vector<LinkAttributes> links(3);
  for (uint32_t i = 0; i < links.size(); ++i) {
    links[i].index = i + 1;
  }
  cache.Refill(links);
  const auto rows = [](std::vector<uint32_t> indexes) {
    std::vector<LinkCounters> counters;
    for (const uint32_t index : indexes) {
      counters.push_back(LinkCounters{.index = index});
    }
    return counters;
  };
  struct Case {
    const char* what;
    std::vector<LinkCounters> counters;
    bool matches;
  };
  const Case cases[] = {
      {"every link once", rows({1, 2, 3}), true},
      {"every link once, in another order", rows({3, 1, 2}), true},
      {"a link missing", rows({1, 2}), false},
      {"a link the cache does not know", rows({1, 2, 3, 4}), false},
      {"an unknown link in place of a known one", rows({1, 2, 9}), false},
      {"a link twice in place of another", rows({1, 2, 2}), false},
      {"a link twice besides the others", rows({1, 2, 3, 3}), false},
      {"no counters", rows({}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cache.Matches(c.counters), c.matches);
  }
  // The rows of one match do not count for the next.
  EXPECT_TRUE(cache.Matches(rows({1, 2, 3})));
  EXPECT_TRUE(cache.Matches(rows({3, 2, 1})));

  cache.Refill({});
  EXPECT_TRUE(cache.Matches(rows({})));
  EXPECT_FALSE(cache.Matches(rows({1})));
}

// The rows' links as the cache hands them out, by name.
std::vector<std::string> NamesOfMatched(const LinkCache& cache,
                                        const std::vector<LinkCounters>& rows) {
  std::vector<std::string> names;
  cache.ForEachMatched(rows, [&](const LinkAttributes& link, const LinkCounters& row) {
    EXPECT_EQ(link.index, row.index);
    names.emplace_back(link.name.begin(), link.name.begin() + link.nameLength);
  });
  return names;
}

LinkAttributes NamedLink(uint32_t index, std::string_view name) {
  LinkAttributes link;
  link.index = index;
  link.nameLength = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), link.name.begin());
  return link;
}

TEST(LinkCache, HandsEachMatchedRowItsOwnLinkWhateverOrderTheDumpAndTheRowsCameIn) {
  struct Case {
    const char* what;
    std::vector<LinkAttributes> dump;
    std::vector<uint32_t> rows;
    std::vector<std::string> names;  // of the rows' links, in the rows' order
  };
  const Case cases[] = {
      {"both in index order",
       {NamedLink(1, "lo"), NamedLink(4, "eth0"), NamedLink(9, "veth9")},
       {1, 4, 9},
       {"lo", "eth0", "veth9"}},
      {"rows in another order",
       {NamedLink(1, "lo"), NamedLink(4, "eth0"), NamedLink(9, "veth9")},
       {9, 1, 4},
       {"veth9", "lo", "eth0"}},
      {"a dump in another order",
       {NamedLink(9, "veth9"), NamedLink(1, "lo"), NamedLink(4, "eth0")},
       {1, 4, 9},
       {"lo", "eth0", "veth9"}},
      {"a link twice in the dump: the later message holds",
       {NamedLink(1, "lo"), NamedLink(4, "eth0"), NamedLink(4, "wan0")},
       {4, 1},
       {"wan0", "lo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkCache cache;
    cache.Update(NamedLink(4, "old4"));   // a link a refill describes anew
    cache.Update(NamedLink(7, "gone7"));  // and one it leaves out
    cache.Refill(c.dump);
    std::vector<LinkCounters> rows;
    for (const uint32_t index : c.rows) {
      rows.push_back(LinkCounters{.index = index});
    }
    ASSERT_TRUE(cache.Matches(rows));
    EXPECT_EQ(NamesOfMatched(cache, rows), c.names);
    EXPECT_EQ(cache.Find(7), nullptr);
  }
}

TEST(LinkCache, ItsVersionMovesWithEveryChangeAndOnlyThen) {
  LinkCache cache;
  const std::vector<LinkAttributes> dump = {NamedLink(1, "lo"), NamedLink(2, "eth0")};
  const std::vector<LinkAttributes> reversed = {dump[1], dump[0]};
  cache.Refill(dump);
  struct Step {
    const char* what;
    std::function<void()> change;
    bool moves;
  };
  const Step steps[] = {
      {"the same dump again", [&] { cache.Refill(dump); }, false},
      {"the same links dumped in another order", [&] { cache.Refill(reversed); }, false},
      {"a notification that repeats a link", [&] { cache.Update(dump[1]); }, false},
      {"a link removed that the cache does not know", [&] { cache.Remove(5); }, false},
      {"a link renamed", [&] { cache.Update(NamedLink(2, "wan0")); }, true},
      {"a new link", [&] { cache.Update(NamedLink(3, "veth3")); }, true},
      {"a link removed", [&] { cache.Remove(3); }, true},
      {"a refill that leaves a link out", [&] { cache.Refill(std::span(dump).first(1)); }, true},
      {"a refill that brings it back", [&] { cache.Refill(reversed); }, true},
      {"emptied", [&] { cache.Clear(); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const uint64_t before = cache.Version();
    step.change();
    EXPECT_EQ(cache.Version() != before, step.moves);
  }
}

// Keeps the lineage each snapshot was handed out with.
struct LineageRecorder final : IfRowVisitor {
  void BeginRows(const std::optional<TableClock>&, size_t) override {}
  void SnapshotLineage(uint64_t number, std::optional<uint64_t> sameTextsAs) override {
    lineages.emplace_back(number, sameTextsAs);
  }
  void Row(const IfRow&) override {}
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> lineages;
};

// The source vouches for a table's texts only while its cache did not change since the table
// before: a notification that renames a link, or one it cannot trust, breaks the line.
TEST(NetlinkTableSource, VouchesForTheTextsOfATableOnlyWhileTheCacheStaysAsItWas) {
  using Lineage = std::pair<uint64_t, std::optional<uint64_t>>;
  struct Step {
    const char* what;
    std::function<void(ScriptedKernel&)> change;
    Lineage lineage;
  };
  const Step steps[] = {
      {"the first table", [](ScriptedKernel&) {}, {1, std::nullopt}},
      {"traffic only", [](ScriptedKernel& k) { k.links[1].stats64.rx_bytes += 100; }, {2, 1}},
      {"a link renamed",
       [](ScriptedKernel& k) {
         k.links[1].name = "wan0";
         k.notifications.push_back(NotificationStep(RTM_NEWLINK, k.links[1]));
       },
       {3, std::nullopt}},
      {"nothing", [](ScriptedKernel&) {}, {4, 3}},
      {"a repeated notification",
       [](ScriptedKernel& k) {
         k.notifications.push_back(NotificationStep(RTM_NEWLINK, k.links[1]));
       },
       {5, 4}},
      {"notifications lost: the cache filled afresh finds it as it was",
       [](ScriptedKernel& k) { k.notifications.push_back(Fail(ENOBUFS)); },
       {6, 5}},
      {"a failed read, which empties the cache, then traffic",
       [](ScriptedKernel& k) { k.links[0].stats64.tx_bytes += 7; },
       {7, std::nullopt}},
  };
  ScriptedKernel kernel;
  kernel.links = Table();
  NetlinkTableSource source(kernel, kNeverLate);
  LineageRecorder recorder;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(kernel);
    if (step.lineage.first == 7) {
      kernel.script.push_back(Fail(ENOBUFS));
      ASSERT_EQ(source.Snapshot(recorder), SnapshotResult::kFailed);
      kernel.script.clear();
    }
    ASSERT_EQ(source.Snapshot(recorder), SnapshotResult::kRows);
    ASSERT_FALSE(recorder.lineages.empty());
    EXPECT_EQ(recorder.lineages.back(), step.lineage);
  }
}

// A dump interrupted part-way has datagrams still to come: a request sent on the same socket
// would meet them and the kernel's EBUSY. The retry must start on a new socket.
TEST(NetlinkTableSource, AnInterruptedDumpOfEitherKindIsReadAgainOnANewSocket) {
  for (const uint16_t interrupted : {RTM_GETLINK, RTM_GETSTATS}) {
    SCOPED_TRACE(interrupted);
    SourceOnKernel on;
    auto& [kernel, source, table] = on;
    kernel.linksPerDatagram = 1;
    kernel.interruptedDumps = {interrupted};
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, Table());
    EXPECT_EQ(kernel.RequestsOf(interrupted), 2);
    EXPECT_EQ(kernel.busyReplies, 0);
  }
}

// Notifications lost, then the link dump that was to refill the cache interrupted: until a
// refill completes, the cache still holds a link that is gone, under the same index as the
// link that replaced it, so that the counters match it. No read may show it.
TEST(NetlinkTableSource, ACacheInDoubtStaysInDoubtUntilARefillCompletes) {
  struct Case {
    const char* what;
    int interruptedRefills;
    SnapshotResult firstRead;
  };
  const Case cases[] = {
      {"one refill interrupted: the next attempt refills", 1, SnapshotResult::kRows},
      {"every refill of a read interrupted: the next read refills", NetlinkTableSource::kAttempts,
       SnapshotResult::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceOnKernel on;
    auto& [kernel, source, table] = on;
    kernel.linksPerDatagram = 1;
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);

    // eth0 replaced by a tunnel made with its index; the notifications of both are lost.
    kernel.links[1] = TestLink{.index = 2, .arpType = ARPHRD_NONE, .name = "tun0", .address = {}};
    kernel.notifications.push_back(Fail(ENOBUFS));
    for (int i = 0; i < c.interruptedRefills; ++i) {
      kernel.interruptedDumps.insert(RTM_GETLINK);
    }
    for (int read = 1; read <= NetlinkTableSource::kReadsBetweenLinkDumps; ++read) {
      SCOPED_TRACE("read " + std::to_string(read));
      const SnapshotResult result = TakeSnapshot(source, table);
      if (read == 1 && c.firstRead == SnapshotResult::kFailed) {
        EXPECT_EQ(result, SnapshotResult::kFailed);
        EXPECT_EQ(source.LastFailure(), "dump interrupted");
        continue;
      }
      ASSERT_EQ(result, SnapshotResult::kRows);
      ExpectTable(table, kernel.links);
      ASSERT_EQ(table.rows[1].dwType, 131u);  // the title names the tunnel, not an Ethernet
    }
    EXPECT_TRUE(kernel.interruptedDumps.empty());
    EXPECT_EQ(kernel.busyReplies, 0);
  }
}

TEST(NetlinkTableSource, AKernelWithoutTheStatisticsDumpIsReadFromFullLinkDumps) {
  for (const bool hasStats64 : {true, false}) {
    SCOPED_TRACE(hasStats64 ? "64-bit counters" : "32-bit counters only");
    SourceOnKernel on;
    auto& [kernel, source, table] = on;
    kernel.hasStatsDump = false;
    kernel.hasStats64 = hasStats64;
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, kernel.links);
    EXPECT_EQ(source.LastFailure(), "");
    // Nothing listens for notifications that no read will apply: their queue would only fill.
    EXPECT_FALSE(kernel.NotificationsOpen());

    // Traffic, and changes that need no notification now: each read dumps every link.
    kernel.links[1].stats64.rx_bytes += 5000;
    kernel.links[2].name = "wlan1";
    kernel.links.push_back(TestLink{.index = 7, .name = "veth7"});
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, kernel.links);

    // A failed read does not bring the statistics dump back.
    kernel.script.push_back(Fail(ENOBUFS));
    EXPECT_EQ(TakeSnapshot(source, table), SnapshotResult::kFailed);
    EXPECT_TRUE(table.rows.empty());
    kernel.script.clear();
    kernel.links.erase(kernel.links.begin());
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, kernel.links);

    // Refused once, never asked again.
    EXPECT_EQ(kernel.requests, (std::vector<uint16_t>{RTM_GETLINK, RTM_GETSTATS, RTM_GETLINK,
                                                      RTM_GETLINK, RTM_GETLINK, RTM_GETLINK}));
    EXPECT_EQ(kernel.linkDumpMasks[0], static_cast<uint32_t>(RTEXT_FILTER_SKIP_STATS));
    EXPECT_EQ(kernel.linkDumpMasks.back(), 0u);
  }
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
