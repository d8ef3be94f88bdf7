// The traffic of one meter interval from two readings of a byte total.
#pragma once

#include <cmath>
#include <cstdint>

#include "number_text.h"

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

}  // namespace tidewatch::window
