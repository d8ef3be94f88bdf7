// The window's logic run for a long stretch of simulated time on the fake toolkit, reading the
// table of a SimulatedMachine: every refresh and every meter tick is checked against what the
// machine really did. Shared by the test (a few simulated hours) and the full-day benchmark.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stats/meter_periods.h"
#include "window/number_text.h"

namespace tidewatch::reliability {

// Timer2's ticks in an hour, and Timer1's refreshes in each of its periods.
inline constexpr int kMeterTicksPerHour =
    static_cast<int>(std::chrono::hours(1) / stats::kMeterPeriod);
inline constexpr int kRefreshesPerMeterTick =
    static_cast<int>(stats::kMeterPeriod / stats::kRefreshPeriod);

struct SoakOptions {
  int meterTicks = 24 * kMeterTicksPerHour;
  uint64_t seed = 20240601;
  window::RegionalSeparators separators;
  // Called after each simulated hour with the number of hours done.
  std::function<void(int hours)> onHour;
};

struct SoakCounts {
  int refreshTicks = 0;
  int meterTicks = 0;
  // Meter ticks whose rates were checked against the true traffic of their interval.
  int checkedTicks = 0;
  // Meter ticks whose interval the meter cannot measure (see day_soak.cpp), by reason; a tick
  // with more than one reason counts under the first.
  int excludedForReply = 0;        // an end of the interval shows no total (a read failed)
  int excludedForTableChange = 0;  // an interface joined or left during the interval
  int excludedForLength = 0;       // the interval lasted longer than the meter measures
  // Directions of meter ticks in which a total fell (modulo 2^32), shown as no traffic.
  int totalFalls = 0;
  int peakRaises = 0;  // meter ticks at which a peak rose
  // Meter ticks at which such an excluded interval lifted a peak above every true rate.
  int peaksLiftedByExcluded = 0;
  // Meter ticks after which a peak stood above every true rate, because of such a lift.
  int ticksWithPeakAboveTrueRates = 0;

  int joins = 0;
  int leaves = 0;
  int failedReads = 0;
  int notSupportedReads = 0;
  int notSupportedShown = 0;
  int failedReadsInsideCheckedIntervals = 0;
  int counterWraps = 0;
  int totalSignChanges = 0;  // a refreshed total showed the other sign than the one before
  int edgeBursts = 0;        // checked intervals with 2^31 - 2^24 bytes or more in a direction
  int emptyTableReads = 0;
  uint64_t largestCheckedInterval = 0;

  // Timing: refreshes that came late, reads that blocked for seconds, ticks that came late,
  // stops of the whole program; the longest interval measured.
  int lateRefreshes = 0;
  int blockedReads = 0;
  int lateTicks = 0;
  int stops = 0;
  int64_t longestIntervalMs = 0;

  int ExcludedTicks() const {
    return excludedForReply + excludedForTableChange + excludedForLength;
  }
};

struct SoakResult {
  SoakCounts counts;
  int faultCount = 0;
  std::vector<std::string> faults;  // the first few, each naming its tick
};

SoakResult RunDaySoak(const SoakOptions& options);

}  // namespace tidewatch::reliability
