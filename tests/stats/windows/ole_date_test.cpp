#include "stats/windows/ole_date.h"

#include <gtest/gtest.h>

namespace tidewatch::stats {
namespace {

TEST(OleDateFromCivil, KnownDates) {
  struct Case {
    int64_t year;
    unsigned month, day, hour, minute, second, millisecond;
    double expected;
  };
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
    EXPECT_DOUBLE_EQ(
        OleDateFromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond),
        c.expected)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second << "." << c.millisecond;
  }
}

TEST(DaysFromCivil, ConsecutiveDaysAcrossMonthsYearsAndEras) {
  // Walks every day of 1599-2401 by a separate month-length rule: any slip of the day-number
  // formula at a month end, a leap day or a century shows as a gap.
  const auto isLeap = [](int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const unsigned monthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t expected = DaysFromCivil(1599, 1, 1);
  for (int64_t year = 1599; year <= 2401; ++year) {
    for (unsigned month = 1; month <= 12; ++month) {
      const unsigned days = monthLength[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
      for (unsigned day = 1; day <= days; ++day) {
        ASSERT_EQ(DaysFromCivil(year, month, day), expected) << year << "-" << month << "-" << day;
        ++expected;
      }
    }
  }
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
}

}  // namespace
}  // namespace tidewatch::stats
