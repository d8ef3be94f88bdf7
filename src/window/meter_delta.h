// The traffic of one meter interval from two readings of a byte total.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "window/meter_interval.h"
#include "window/number_text.h"

namespace tidewatch::window {

// The totals are sums of wrapping 32-bit counters, so their difference is taken modulo 2^32
// into the signed range, as for any pair of wrapping counters: a total that runs from
// 4,294,967,295 over to 0 gives the small true difference. What passed is known this way only
// while it is below 2^31 bytes; the meter does not measure intervals long enough to pass more.
inline int32_t MeterDelta(double currentTotal, uint32_t previousTotal) {
  // Ties to even, the rounding of the integer reading; a total text carries no fraction anyway.
  const double difference = std::nearbyint(currentTotal - static_cast<double>(previousTotal));
  if (!(std::fabs(difference) < 9.0e15)) {
    throw NumberTextError("the total is out of range");
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(difference)));
}

// The traffic of an interval as the meter counts it. An empty total text is what a refresh
// shows when its read of the table failed (or found no table). An interval that starts or ends
// at one was not measured: taking the other total's whole distance from zero as one interval's
// traffic would show a false rate and raise a false peak that stays for the rest of the run.
// Nor is an interval too long for its difference to be known. Either counts as no traffic.
//
// Nor is a total that went down: a link left the table and took its counters with it, or a
// counter started again from 0. What the other links carried meanwhile cannot be told from the
// totals, and a falling total is no traffic, so the interval shows none; the next one starts
// from the lower total and is measured again. Modulo 2^32 a total only ever moves forwards: a
// wrap past 2^32 is a difference below 2^31, a fall one at or above it, which the signed
// reading of the difference shows as a negative delta.
inline int32_t MeasuredDelta(std::u16string_view previousText, std::u16string_view currentText,
                             std::chrono::nanoseconds interval, int32_t delta) {
  if (previousText.empty() || currentText.empty() || !IsMeasured(interval) || delta < 0) {
    return 0;
  }
  return delta;
}

}  // namespace tidewatch::window
