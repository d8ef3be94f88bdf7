// Hours of simulated running: the window's logic on the fake toolkit, reading a machine whose
// interfaces come and go, whose counters wrap and whose replies fail. The whole day is the
// benchmark in bench/reliability; this stretch is short enough for every build, sanitizers
// included, and still meets every kind of event.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "day_soak.h"
#include "resident_memory.h"
#include "simulated_machine.h"
#include "window_harness.h"

namespace tidewatch::reliability {
namespace {

std::string FaultList(const SoakResult& result) {
  std::string list = std::to_string(result.faultCount) + " faults:";
  for (const std::string& fault : result.faults) {
    list += "\n  " + fault;
  }
  return list;
}

void PrintFigures(const char* stretch, const SoakCounts& counts, long firstHourKiB) {
  std::cout << stretch << ": " << counts.meterTicks << " meter ticks, " << counts.refreshTicks
            << " refreshes; " << counts.checkedTicks << " ticks checked against the traffic, "
            << counts.ExcludedTicks() << " excluded (" << counts.excludedForReply
            << " unanswered end read, " << counts.excludedForTableChange << " table change, "
            << counts.excludedForLength << " too long), " << counts.totalFalls
            << " falls of a total shown as no traffic; " << counts.lateRefreshes
            << " late refreshes, " << counts.blockedReads << " blocked reads, " << counts.lateTicks
            << " late ticks, " << counts.stops << " stops, longest interval "
            << counts.longestIntervalMs << " ms; resident " << firstHourKiB
            << " KiB after the first hour, " << ResidentKiB() << " KiB at the end\n";
}

TEST(DaySoak, ThreeHoursOfChangingTablesShowTheTrueTraffic) {
  SoakOptions options;
  options.meterTicks = 3 * kMeterTicksPerHour;
  long firstHourKiB = -1;
  options.onHour = [&](int hours) {
    if (hours == 1) {
      firstHourKiB = ResidentKiB();
    }
  };
  const SoakResult result = RunDaySoak(options);
  const SoakCounts& counts = result.counts;
  PrintFigures("three simulated hours", counts, firstHourKiB);

  EXPECT_EQ(result.faultCount, 0) << FaultList(result);
  EXPECT_EQ(counts.meterTicks, options.meterTicks);
  EXPECT_EQ(counts.refreshTicks, kRefreshesPerMeterTick * options.meterTicks);
  EXPECT_EQ(counts.checkedTicks + counts.ExcludedTicks(), counts.meterTicks);
  EXPECT_EQ(counts.notSupportedShown, counts.notSupportedReads);

  // The stretch must have met each kind of trouble, or the checks above prove less than they
  // say: a change to the machine's script that loses one shows here.
  EXPECT_GT(counts.joins, 0);
  EXPECT_GT(counts.leaves, 0);
  EXPECT_GT(counts.failedReads, 0);
  EXPECT_GT(counts.notSupportedReads, 0);
  EXPECT_GT(counts.failedReadsInsideCheckedIntervals, 0);
  EXPECT_GT(counts.excludedForReply, 0);
  EXPECT_GT(counts.excludedForTableChange, 0);
  EXPECT_GT(counts.totalFalls, 0);
  EXPECT_GT(counts.excludedForLength, 0);
  EXPECT_GT(counts.counterWraps, 0);
  EXPECT_GT(counts.totalSignChanges, 0);
  EXPECT_GT(counts.edgeBursts, 0);
  EXPECT_EQ(counts.largestCheckedInterval, kMaxIntervalBytes);
  EXPECT_GT(counts.emptyTableReads, 0);
  EXPECT_GT(counts.lateRefreshes, 0);
  EXPECT_GT(counts.blockedReads, 0);
  EXPECT_GT(counts.lateTicks, 0);
  EXPECT_GT(counts.stops, 0);
  EXPECT_GT(counts.longestIntervalMs, 60'000);
  // Most of the time the table is calm and the meter is exact.
  EXPECT_GT(counts.checkedTicks, counts.meterTicks * 9 / 10);
}

// The totals are read back from their text, so the separators take part in every tick.
TEST(DaySoak, AnHourUnderPointGroupingShowsTheTrueTraffic) {
  SoakOptions options;
  options.meterTicks = kMeterTicksPerHour;
  options.seed = 7;
  options.separators = window::testing::kPointComma;
  const SoakResult result = RunDaySoak(options);
  EXPECT_EQ(result.faultCount, 0) << FaultList(result);
  EXPECT_GT(result.counts.checkedTicks, 0);
  EXPECT_GT(result.counts.ExcludedTicks(), 0);
  EXPECT_GT(result.counts.totalSignChanges, 0);
}

}  // namespace
}  // namespace tidewatch::reliability
