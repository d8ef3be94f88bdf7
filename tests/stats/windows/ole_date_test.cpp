/*
 * Checks OleDateFromCivil, which turns a calendar date and a time of day into days since 30
 * December 1899, with the time as the fraction. One test compares single dates with known values,
 * the other walks through eight centuries day by day.
 */
#include "stats/windows/ole_date.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tidewatch::stats {
namespace {

using std::chrono::day;
using std::chrono::milliseconds;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

TEST(OleDateFromCivil, KnownDates) {
  struct Case {
    int year;
    unsigned month, day, hour, minute, second, millisecond;
    double expected;
  };
  // At 18:00 the fraction is 18 / 24 = 0.75, which makes 45351.75 of day 45351.
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},
      {1899, 12, 31, 0, 0, 0, 0, 1.0},
      {1900, 1, 1, 0, 0, 0, 0, 2.0},
      {1900, 2, 28, 0, 0, 0, 0, 60.0},
      {1900, 3, 1, 0, 0, 0, 0, 61.0},  // 1900 is no leap year
      {1970, 1, 1, 0, 0, 0, 0, 25569.0},
      {2000, 1, 1, 0, 0, 0, 0, 36526.0},
      {2000, 3, 1, 0, 0, 0, 0, 36586.0},  // 2000 is one
      {2024, 2, 29, 18, 0, 0, 0, 45351.75},
      {2000, 1, 1, 12, 0, 0, 0, 36526.5},
      {2000, 1, 1, 6, 0, 0, 500, 36526.25 + 0.5 / 86400},
      {2000, 1, 1, 23, 59, 59, 999, 36527.0 - 0.001 / 86400},
      {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
  };
  for (const Case& c : cases) {
    const year_month_day date{year{c.year}, month{c.month}, day{c.day}};
    const milliseconds timeOfDay = std::chrono::hours{c.hour} + std::chrono::minutes{c.minute} +
                                   std::chrono::seconds{c.second} + milliseconds{c.millisecond};
    // Fractions such as 0.5 / 86400 have no exact binary form, so a few units in the last place
    // are allowed; the walk below compares whole days exactly.
    EXPECT_DOUBLE_EQ(OleDateFromCivil(date, timeOfDay), c.expected)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second << "." << c.millisecond;
  }
}

TEST(OleDateFromCivil, ConsecutiveDaysAcrossMonthsYearsAndEras) {
  // Walks every midnight of 1599-2401 by a separate month-length rule: any slip of the day
  // count at a month end, a leap day or a century shows as a gap.
  const auto isLeap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const unsigned monthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The starting value comes from the function under test, so the walk proves only that each day
  // adds one. The check of 1970 at the end ties the count to a known date.
  double expected = OleDateFromCivil(year{1599} / 1 / 1, milliseconds{0});
  for (int y = 1599; y <= 2401; ++y) {
    for (unsigned m = 1; m <= 12; ++m) {
      // The range holds both kinds of century year: 1600, 2000 and 2400 get a 29 February, 1700,
      // 1800, 1900, 2100, 2200 and 2300 do not.
      const unsigned days = monthLength[m - 1] + (m == 2 && isLeap(y) ? 1 : 0);
      for (unsigned d = 1; d <= days; ++d) {
        ASSERT_EQ(OleDateFromCivil(year_month_day{year{y}, month{m}, day{d}}, milliseconds{0}),
                  expected)
            << y << "-" << m << "-" << d;
        expected += 1.0;
      }
    }
  }
  EXPECT_EQ(OleDateFromCivil(year{1970} / 1 / 1, milliseconds{0}), 25569.0);
}

}  // namespace
}  // namespace tidewatch::stats
