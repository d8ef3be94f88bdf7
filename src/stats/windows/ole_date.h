// Local civil time as an OLE Automation date (days since 1899-12-30 00:00, the time of day as
// the fraction), computed here so that the Windows source needs no OLE library for it.
#pragma once

#include <cstdint>

namespace tidewatch::stats {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (negative before).
constexpr int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Counting years from March puts the leap day at the end of the year.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned monthFromMarch = month > 2 ? month - 3 : month + 9;
  const unsigned dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

inline constexpr int64_t kOleEpochFromUnixEpochDays = -25569;  // 1899-12-30

// For moments from 1899-12-30 on: before it, OLE dates count the fraction forwards from a
// negative day, which this does not reproduce and the system clock never needs.
constexpr double OleDateFromCivil(int64_t year, unsigned month, unsigned day, unsigned hour,
                                  unsigned minute, unsigned second, unsigned millisecond) {
  const int64_t days = DaysFromCivil(year, month, day) - kOleEpochFromUnixEpochDays;
  const uint32_t msOfDay = ((hour * 60u + minute) * 60u + second) * 1000u + millisecond;
  return static_cast<double>(days) + static_cast<double>(msOfDay) / 86'400'000.0;
}

}  // namespace tidewatch::stats
