// A simulated day of the monitor window (172,800 refreshes, 43,200 meter ticks) on the fake
// toolkit against a machine whose table keeps changing. Prints the figures; fails only when a
// tick showed something other than what the machine did.
#include <chrono>
#include <cstdio>
#include <string>

#include "day_soak.h"
#include "resident_memory.h"

using tidewatch::reliability::ResidentKiB;

// Takes three readings of the process's resident memory around one call to RunDaySoak, then prints
// the result's counts and faults. The memory and timing figures are only reported; the exit status
// depends on faultCount alone.
int main() {
  tidewatch::reliability::SoakOptions options;
  // Stays -1, which no real size can be, unless the callback reports hour 1.
  long firstHourKiB = -1;
  // Captures by reference, so the reading taken during the run lands in the local that is printed
  // afterwards.
  options.onHour = [&](int hours) {
    if (hours == 1) {
      firstHourKiB = ResidentKiB();
    }
  };
  const long startKiB = ResidentKiB();
  const auto start = std::chrono::steady_clock::now();
  const tidewatch::reliability::SoakResult result = tidewatch::reliability::RunDaySoak(options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // Read while result is still alive, so whatever memory it holds counts towards the end figure.
  const long endKiB = ResidentKiB();

  const auto& counts = result.counts;
  std::printf("simulated day: %d meter ticks, %d refreshes in %.2f s\n", counts.meterTicks,
              counts.refreshTicks, took.count());
  // Growth is taken from the first hour rather than from the start, which keeps memory first
  // touched in that hour out of it: 9000 KiB at start, 12000 after an hour and 12040 at the end
  // print as +40.
  std::printf(
      "resident: %ld KiB at start, %ld KiB after the first hour, %ld KiB at the end "
      "(%+ld KiB over the last 23 hours)\n",
      startKiB, firstHourKiB, endKiB, endKiB - firstHourKiB);
  std::printf(
      "meter ticks checked against the traffic: %d; excluded: %d (%d with an "
      "unanswered end read, %d with a table change, %d longer than the meter measures)\n",
      counts.checkedTicks, counts.ExcludedTicks(), counts.excludedForReply,
      counts.excludedForTableChange, counts.excludedForLength);
  std::printf(
      "peaks: raised at %d ticks, %d of them by an excluded interval above every true "
      "rate; %d ticks ended with a peak above every true rate\n",
      counts.peakRaises, counts.peaksLiftedByExcluded, counts.ticksWithPeakAboveTrueRates);
  std::printf(
      "events: %d joins, %d leaves, %d failed reads (%d inside checked intervals), "
      "%d not-supported reads (%d messages), %d empty-table reads\n",
      counts.joins, counts.leaves, counts.failedReads, counts.failedReadsInsideCheckedIntervals,
      counts.notSupportedReads, counts.notSupportedShown, counts.emptyTableReads);
  std::printf(
      "counters: %d wraps past 2^32, %d sign changes of a shown total, %d checked "
      "intervals within 2^24 of 2^31 bytes, largest checked interval %llu bytes\n",
      counts.counterWraps, counts.totalSignChanges, counts.edgeBursts,
      static_cast<unsigned long long>(counts.largestCheckedInterval));
  // Dividing by a double 1000 keeps the fraction, so 2500 ms prints as 2.5 s.
  std::printf(
      "timing: %d late refreshes, %d reads blocked for seconds, %d late ticks, %d stops of "
      "the program, longest measured interval %.1f s\n",
      counts.lateRefreshes, counts.blockedReads, counts.lateTicks, counts.stops,
      static_cast<double>(counts.longestIntervalMs) / 1000);
  for (const std::string& fault : result.faults) {
    std::printf("FAULT %s\n", fault.c_str());
  }
  // Tests the count, not whether the list above printed anything.
  if (result.faultCount != 0) {
    std::printf("%d faults\n", result.faultCount);
    return 1;
  }
  return 0;
}
