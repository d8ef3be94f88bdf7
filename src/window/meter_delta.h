// The traffic of one meter interval from two readings of a byte total.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "window/number_text.h"

namespace tidewatch::window {

// The totals are sums of wrapping 32-bit counters held in their signed reading, so their
// difference is taken modulo 2^32 into the signed range, as for any pair of wrapping counters:
// a total that runs from 2147483647 into the negatives gives the small true difference.
inline int32_t MeterDelta(double currentTotal, int32_t previousTotal) {
  // Ties to even, the rounding of the integer reading; a total text carries no fraction anyway.
  const double difference = std::nearbyint(currentTotal - static_cast<double>(previousTotal));
  if (!(std::fabs(difference) < 9.0e15)) {
    throw NumberTextError("the total is out of range");
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(difference)));
}

// An empty total text is what a refresh shows when its read of the table failed (or found no
// table). An interval that starts or ends at one was not measured: taking the other total's
// whole distance from zero as one interval's traffic would show a false rate and raise a false
// peak that stays for the rest of the run. Such an interval counts as no traffic.
inline int32_t MeasuredDelta(std::u16string_view previousText, std::u16string_view currentText,
                             int32_t delta) {
  return previousText.empty() || currentText.empty() ? 0 : delta;
}

}  // namespace tidewatch::window
