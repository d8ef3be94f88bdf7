// The time one meter interval really took, and its rates over that time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "stats/meter_periods.h"

namespace tidewatch::window {

using Clock = std::chrono::steady_clock;

// When the totals of one reading of the table were read; empty for totals that no read gave
// (the labels' texts from the layout table).
using ReadingMoment = std::optional<Clock::time_point>;

// The longest interval the meter measures: four meter periods. The 32-bit totals tell what
// passed in an interval only while it is below 2^31 bytes, which over four periods takes more
// than 2 Gbit/s sustained. A longer interval (a program stopped or suspended, a machine that
// stalled) may have passed more, and its difference of the totals would show a false rate or
// raise a false peak for the rest of the run: it shows no traffic instead, and the interval
// after it is measured again.
inline constexpr std::chrono::milliseconds kLongestMeasuredInterval = 4 * stats::kMeterPeriod;

// The time between the readings at the two ends of an interval. A tick that runs late, a read
// that blocks, a stopped or suspended program all lengthen it, and the rate is formed over it,
// so none of them turns one interval's bytes into a false rate. Zero when no new reading came
// in between: the same reading stands at both ends. An interval whose start has no moment (the
// hidden labels still hold their "0" from the layout table because start-up stopped before it
// seeded them) is taken to be one meter period.
inline std::chrono::nanoseconds MeasuredInterval(const ReadingMoment& start,
                                                 const ReadingMoment& end) {
  if (!start || !end) {
    return stats::kMeterPeriod;
  }
  return *end - *start;
}

inline bool IsMeasured(std::chrono::nanoseconds interval) {
  return interval <= kLongestMeasuredInterval;
}

// Bytes per millisecond, which is KB/sec with 1 KB = 1000 bytes. An interval without time
// carried no traffic. One division of exact products, so an interval of exactly n ms gives the
// bytes / n.
inline double KilobytesPerSecond(int32_t bytes, std::chrono::nanoseconds interval) {
  if (interval.count() <= 0) {
    return 0;
  }
  return static_cast<double>(bytes) * 1e6 / static_cast<double>(interval.count());
}

// 8 bits per byte over the interval in seconds, per 10^6 bits: KB/sec times 0.008.
inline double MegabitsPerSecond(int32_t bytes, std::chrono::nanoseconds interval) {
  if (interval.count() <= 0) {
    return 0;
  }
  return static_cast<double>(bytes) * 8000.0 / static_cast<double>(interval.count());
}

}  // namespace tidewatch::window
