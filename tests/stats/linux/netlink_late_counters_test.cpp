// Reads whose counters dump the kernel holds back, as it does while another program holds its
// rtnl lock: the read takes the counters from /proc/net/dev instead, and the held dump's late
// answer never reaches a read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "scripted_kernel.h"
#include "stats/linux/netlink_table_source.h"
#include "stats/linux/proc_counters.h"
#include "stats/linux/proc_net_dev_parser.h"
#include "table_source_fixture.h"

namespace tidewatch::stats::netlink::testing {
namespace {

constexpr char kProcNetDev[] = "/proc/net/dev";
constexpr std::chrono::milliseconds kShortBound{20};

// The file as the kernel writes it, its lines in the order given.
std::string ProcNetDevOf(const std::vector<TestLink>& links) {
  std::string text =
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
      "drop fifo colls carrier compressed\n";
  for (const TestLink& link : links) {
    const rtnl_link_stats64& s = link.stats64;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%6s: %7llu %7llu %4llu %4llu %4llu %5llu %10llu %9llu %8llu %7llu %4llu %4llu "
                  "%4llu %5llu %7llu %10llu\n",
                  link.name->c_str(), s.rx_bytes, s.rx_packets, s.rx_errors, s.rx_dropped,
                  s.rx_fifo_errors, s.rx_frame_errors, s.rx_compressed, s.multicast, s.tx_bytes,
                  s.tx_packets, s.tx_errors, s.tx_dropped, s.tx_fifo_errors, s.collisions,
                  s.tx_carrier_errors, s.tx_compressed);
    text += line;
  }
  return text;
}

std::optional<uint32_t> IndexOfTestName(std::string_view name) {
  if (name == "lo") {
    return 1;
  }
  if (name == "eth0") {
    return 2;
  }
  return std::nullopt;
}

TEST(ProcNetDev, EachColumnGoesToItsCounter) {
  const std::string text = ProcNetDevOf({}) +
                           "  eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
                           "    lo:       0       0    0    0    0     0          0         0 "
                           "       0       0    0    0    0     0       0          0\n";
  std::vector<LinkCounters> counters;
  ASSERT_TRUE(ParseProcNetDev(text, IndexOfTestName, counters));
  ASSERT_EQ(counters.size(), 2u);
  const LinkCounters& eth = counters[0];
  EXPECT_EQ(eth.index, 2u);
  EXPECT_EQ(eth.rxBytes, 1u);
  EXPECT_EQ(eth.rxPackets, 2u);
  EXPECT_EQ(eth.rxErrors, 3u);
  EXPECT_EQ(eth.rxDropped, 4u);
  EXPECT_EQ(eth.multicast, 8u);
  EXPECT_EQ(eth.txBytes, 9u);
  EXPECT_EQ(eth.txPackets, 10u);
  EXPECT_EQ(eth.txErrors, 11u);
  EXPECT_EQ(eth.txDropped, 12u);
  EXPECT_EQ(eth.rxNohandler, 0u);  // not in the file
  EXPECT_EQ(counters[1].index, 1u);
}

TEST(ProcNetDev, ATextItCannotReadWhollyIsRefused) {
  const std::string headings = ProcNetDevOf({});
  const struct {
    const char* what;
    std::string text;
  } kCases[] = {
      {"no headings", ""},
      {"a name without an index", headings + "  eth9: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"},
      {"a column short", headings + "  eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"},
      {"a column more", headings + "  eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n"},
      {"not a number", headings + "  eth0: 1 2 3 x 5 6 7 8 9 10 11 12 13 14 15 16\n"},
      {"no colon", headings + "  eth0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"},
      {"the last line cut off", headings + "  eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"},
  };
  for (const auto& testCase : kCases) {
    SCOPED_TRACE(testCase.what);
    std::vector<LinkCounters> counters;
    EXPECT_FALSE(ParseProcNetDev(testCase.text, IndexOfTestName, counters));
  }
}

// Traffic the dump would not show: the counters of the rows must be the file's.
std::vector<TestLink> WithTraffic(std::vector<TestLink> links, uint64_t bytes) {
  for (TestLink& link : links) {
    link.stats64.rx_bytes += bytes;
    link.stats64.tx_bytes += 2 * bytes;
  }
  return links;
}

void ListInReverse(ScriptedKernel& kernel, std::vector<TestLink> links) {
  std::reverse(links.begin(), links.end());
  kernel.files[kProcNetDev] = ProcNetDevOf(links);
}

// The first read of a source, with the counters dump answering. On a machine too busy for the
// dump's thread to answer within the short bound, that read fails (there is no /proc/net/dev
// yet) and is made again once the late dump has ended.
void FirstReadInTime(SourceOnKernel& on) {
  constexpr int kTries = 100;
  for (int tried = 1; on.Read() != SnapshotResult::kRows; ++tried) {
    ASSERT_LT(tried, kTries) << on.source.LastFailure();
    WaitWhileBusy(on.source);
  }
}

// A source whose first read, with the counters dump answering, has filled its link cache. A
// dump still held when a test ends is let go (SourceOnKernel), so a failed assertion fails the
// test rather than leaving the source's destructor waiting for the dump's thread.
class HeldCounters : public ::testing::Test, protected SourceOnKernel {
 protected:
  HeldCounters() : SourceOnKernel(Table(), kShortBound) {}
  void SetUp() override {
    FirstReadInTime(*this);
    lateBefore_ = source.LateCounters();
    countersDumpsBefore_ = kernel.RequestsOf(RTM_GETSTATS);
  }
  // Since the first read was made.
  uint64_t LateCounters() const { return source.LateCounters() - lateBefore_; }
  int CountersDumps() const { return kernel.RequestsOf(RTM_GETSTATS) - countersDumpsBefore_; }

 private:
  uint64_t lateBefore_ = 0;
  int countersDumpsBefore_ = 0;
};

TEST_F(HeldCounters, AHeldCountersDumpGivesTheTableOfProcNetDevInIndexOrder) {
  kernel.HoldCountersDumps();
  for (uint64_t read = 1; read <= 2; ++read) {
    SCOPED_TRACE(read);
    const std::vector<TestLink> listed = WithTraffic(kernel.links, 100 * read);
    ListInReverse(kernel, listed);
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, listed);  // lo first, a loopback row
    EXPECT_EQ(source.LastFailure(), "");
    EXPECT_EQ(LateCounters(), read);
  }
  // The second read asked the held dump nothing more.
  EXPECT_EQ(CountersDumps(), 0);
  kernel.ReleaseCountersDumps();
  WaitWhileBusy(source);
  EXPECT_EQ(CountersDumps(), 1);
}

TEST_F(HeldCounters, TheLateAnswerOfAHeldDumpNeverReachesALaterRead) {
  kernel.HoldCountersDumps();
  ListInReverse(kernel, WithTraffic(kernel.links, 100));
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  // The held dump answers from the table as it is when it goes on: of a moment gone by.
  kernel.links = WithTraffic(kernel.links, 5000);
  EXPECT_TRUE(source.Dumper().HoldsTable());  // the table the held dump fills
  kernel.ReleaseCountersDumps();
  WaitWhileBusy(source);
  // The read from the file made a table of its own; the late one goes with its answer.
  EXPECT_FALSE(source.Dumper().HoldsTable());

  kernel.links = WithTraffic(Table(), 7);
  ListInReverse(kernel, WithTraffic(Table(), 9));  // the file is no longer needed
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  ExpectTable(table, kernel.links);
  EXPECT_EQ(LateCounters(), 1u);
  EXPECT_EQ(CountersDumps(), 2);
  EXPECT_FALSE(source.Dumper().HoldsTable()) << "one table between reads, the source's";
}

TEST_F(HeldCounters, ALinkProcNetDevNamesButTheCacheLacksFillsTheCacheAfresh) {
  kernel.HoldCountersDumps();
  kernel.links.push_back(TestLink{.index = 7, .name = "eth1"});  // with no notification
  ListInReverse(kernel, kernel.links);
  const uint64_t linkDumps = source.LinkDumps();
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  ExpectTable(table, kernel.links);
  EXPECT_EQ(source.LinkDumps(), linkDumps + 1);
  kernel.ReleaseCountersDumps();
  WaitWhileBusy(source);
}

// The mirror of the case above: a cached link that is gone, with no notification, is not in
// the file; the cache must not be trusted either.
TEST_F(HeldCounters, ACachedLinkProcNetDevLacksFillsTheCacheAfresh) {
  kernel.HoldCountersDumps();
  kernel.links.pop_back();  // with no notification
  ListInReverse(kernel, kernel.links);
  const uint64_t linkDumps = source.LinkDumps();
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  ExpectTable(table, kernel.links);
  EXPECT_EQ(source.LinkDumps(), linkDumps + 1);
  EXPECT_EQ(LateCounters(), 2u);  // the read's first attempt and the one after the refill
}

// The file is there for the hosts with thousands of links, whose file is many times the part
// it is read in at a time: it must be read whole, and once, from its start to its end.
TEST(LateCounters, AProcNetDevOfThousandsOfLinksIsReadWholeAndOnce) {
  std::vector<TestLink> links = Table();
  constexpr int kLinks = 1500;
  for (int i = 0; i < kLinks; ++i) {
    links.push_back(TestLink{.index = 100 + i, .name = "veth" + std::to_string(i)});
    links.back().stats64.rx_bytes = 1'000'000'000ull * static_cast<uint64_t>(i);
  }
  SourceOnKernel on(links, kShortBound);
  auto& [kernel, source, table] = on;
  kernel.linksPerDatagram = 100;
  FirstReadInTime(on);
  const uint64_t lateBefore = source.LateCounters();

  kernel.HoldCountersDumps();
  const std::vector<TestLink> listed = WithTraffic(kernel.links, 12345);
  ListInReverse(kernel, listed);
  ASSERT_GT(kernel.files[kProcNetDev].size(), 4 * ProcCounters::kReadPart);
  ASSERT_EQ(on.Read(), SnapshotResult::kRows);
  EXPECT_EQ(source.LastFailure(), "");
  EXPECT_EQ(source.LateCounters(), lateBefore + 1);
  ExpectTable(table, listed);
  EXPECT_EQ(kernel.fileOpens, 1);
  EXPECT_EQ(kernel.fileBytesRead, kernel.files[kProcNetDev].size());
  EXPECT_TRUE(std::none_of(kernel.openFds.begin(), kernel.openFds.end(), [](int fd) {
    return fd >= ScriptedKernel::kFirstFileFd;
  })) << "the file is closed";
}

// A read of the file ends anywhere in a line, or in the headings: the rows are the same
// whatever the reads give at a time, down to a byte, and a line that cannot fit the buffer
// fails the read.
TEST(LateCounters, TheFileReadInPartsOfAnySizeGivesTheSameRows) {
  std::vector<TestLink> links = Table();
  for (int i = 0; i < 150; ++i) {
    links.push_back(TestLink{.index = 100 + i, .name = "veth" + std::to_string(i)});
    links.back().stats64.tx_bytes = 987'654'321ull * static_cast<uint64_t>(i);
  }
  SourceOnKernel on(links, kShortBound);
  FirstReadInTime(on);
  on.kernel.HoldCountersDumps();
  const size_t kParts[] = {1, 2, 3, 61, 200, 4096, ProcCounters::kReadPart, 1 << 20};
  for (const size_t part : kParts) {
    SCOPED_TRACE(part);
    on.kernel.filePart = part;
    const std::vector<TestLink> listed = WithTraffic(on.kernel.links, part);
    on.kernel.files[kProcNetDev] = ProcNetDevOf(listed);
    ASSERT_EQ(on.Read(), SnapshotResult::kRows) << on.source.LastFailure();
    ExpectTable(on.table, listed);
  }
  on.kernel.filePart = 4096;
  std::string tooLong = ProcNetDevOf({});
  tooLong +=
      std::string(ProcCounters::kReadPart, ' ') + "eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
  on.kernel.files[kProcNetDev] = tooLong;
  EXPECT_EQ(on.Read(), SnapshotResult::kFailed);
  EXPECT_EQ(on.source.LastFailure(), "counters and links disagree");
}

// The file's lines are matched to the cache beside its links; a name index is made only where
// the file's order parts from the cache's, once for each state of the cache, and all of it is
// given back once the dump answers again.
TEST_F(HeldCounters, TheFileIsMatchedInOnePassAndItsNameIndexMadeOncePerStateOfTheCache) {
  struct Case {
    const char* what;
    bool reversed;         // the file lists the links in the other order
    bool renamedMidway;    // a notification renames a link before the third read
    uint64_t indexBuilds;  // over five reads
  };
  const Case cases[] = {
      {"the file in the cache's order", false, false, 0},
      {"the file in another order", true, false, 1},
      {"in another order, a link renamed midway", true, true, 2},
      {"in the cache's order, a link renamed midway", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestLink> links = Table();
    links.push_back(TestLink{.index = 5, .name = "veth5"});
    SourceOnKernel on(links, kShortBound);
    ScriptedKernel& held = on.kernel;
    NetlinkTableSource& late = on.source;
    FirstReadInTime(on);
    held.HoldCountersDumps();
    for (uint64_t read = 1; read <= 5; ++read) {
      SCOPED_TRACE(read);
      if (c.renamedMidway && read == 3) {
        held.links[1].name = "wan0";
        held.notifications.push_back(NotificationStep(RTM_NEWLINK, held.links[1]));
      }
      const std::vector<TestLink> listed = WithTraffic(held.links, 10 * read);
      if (c.reversed) {
        ListInReverse(held, listed);
      } else {
        held.files[kProcNetDev] = ProcNetDevOf(listed);
      }
      ASSERT_EQ(TakeSnapshot(late, table), SnapshotResult::kRows);
      ExpectTable(table, listed);
    }
    EXPECT_EQ(late.FileCounters().NameIndexBuilds(), c.indexBuilds);
    EXPECT_TRUE(late.FileCounters().Holds());
    held.ReleaseCountersDumps();
    WaitWhileBusy(late);
    ASSERT_EQ(TakeSnapshot(late, table), SnapshotResult::kRows);
    ExpectTable(table, held.links);
    EXPECT_FALSE(late.FileCounters().Holds()) << "the dump answers again: what the stall took goes";
  }
}

TEST_F(HeldCounters, AHeldDumpWithoutProcNetDevFailsTheReadAndTheNextWorks) {
  kernel.HoldCountersDumps();
  EXPECT_EQ(TakeSnapshot(source, table), SnapshotResult::kFailed);
  EXPECT_TRUE(table.rows.empty());
  EXPECT_EQ(source.LastFailure(), "read /proc/net/dev: ENOENT");
  kernel.ReleaseCountersDumps();
  WaitWhileBusy(source);

  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  ExpectTable(table, kernel.links);
  EXPECT_EQ(source.LastFailure(), "");
}

// A speed query the kernel holds, as its lock does while another program holds it: the read
// hands out its rows within its bound without the answers, the speed not known yet and a
// wireless link not yet known as one, and the answers serve the read after they come.
TEST(HeldSpeedQuery, TheReadHandsOutItsRowsWithoutTheAnswers) {
  ScriptedKernel kernel;
  kernel.links = Table();
  kernel.speeds = {{"eth0", 1000}};
  kernel.wirelessPaths = {"/sys/class/net/wlan0/wireless"};
  NetlinkTableSource source(kernel, kShortBound);
  IfTable table;
  kernel.HoldSpeedQueries();
  {
    const SpeedQueryWatchdog watchdog(kernel);
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    EXPECT_FALSE(watchdog.Fired()) << "the read waited for the held query";
  }
  ExpectTable(table, kernel.links);  // wlan0 an Ethernet row until sysfs has answered
  EXPECT_EQ(table.rows[1].dwSpeed, 0u);
  kernel.ReleaseSpeedQueries();
  WaitWhileAsking(source.Details());

  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  EXPECT_EQ(table.rows[1].dwSpeed, 1'000'000'000u);
  EXPECT_EQ(table.rows[2].dwType, InterfaceTypeOf(ARPHRD_ETHER, true));
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
