// Local civil time as an OLE Automation date (days since 1899-12-30 00:00, the time of day as
// the fraction), computed here so that the Windows source needs no OLE library for it.
#pragma once

#include <chrono>

namespace tidewatch::stats {

// Day 0 of OLE dates.
inline constexpr std::chrono::sys_days kOleEpoch{std::chrono::year{1899} / 12 / 30};

// For moments from 1899-12-30 on: before it, OLE dates count the fraction forwards from a
// negative day, which this does not reproduce and the system clock never needs.
constexpr double OleDateFromCivil(std::chrono::year_month_day day,
                                  std::chrono::milliseconds timeOfDay) {
  using FractionalDays = std::chrono::duration<double, std::chrono::days::period>;
  return FractionalDays(std::chrono::sys_days{day} - kOleEpoch).count() +
         FractionalDays(timeOfDay).count();
}

}  // namespace tidewatch::stats
