/*
 * Checks the number texts both ways under two regional settings: totals become grouped digits,
 * rates become one-decimal texts, and the two readers turn text back into a 32-bit integer or a
 * double. Most tests run a table of cases through the function under test, and the round trip
 * feeds the writer's own output to both readers, so a change to one side that the other does not
 * follow shows up there. Text or values that cannot be converted must end in NumberTextError, not
 * in a guess. The last test covers a separate step that swaps separators a typeface cannot draw.
 */
#include "window/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "fake_toolkit.h"
#include "window/drawable_separators.h"
#include "window_harness.h"

namespace tidewatch::window::testing {
namespace {

// Both texts hold the same digits; the cases differ between the settings in the group separator
// alone. commaGrouped belongs to kCommaPoint, pointGrouped to kPointComma.
struct TotalCase {
  uint32_t total;
  const char* commaGrouped;
  const char* pointGrouped;
};

TEST(TotalText, GroupsByThreeAndIsEmptyForZero) {
  const TotalCase cases[] = {
      {0, "", ""},
      {7, "7", "7"},
      {999, "999", "999"},
      {1000, "1,000", "1.000"},
      {1000000, "1,000,000", "1.000.000"},
      {2147483647, "2,147,483,647", "2.147.483.647"},
      // A count never shows a minus: past 2^31 the total runs on up to 2^32 - 1.
      {2147483648U, "2,147,483,648", "2.147.483.648"},
      {3221225472U, "3,221,225,472", "3.221.225.472"},
      {std::numeric_limits<uint32_t>::max(), "4,294,967,295", "4.294.967.295"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(TotalText(c.total, kCommaPoint)), c.commaGrouped) << c.total;
    EXPECT_EQ(Narrow(TotalText(c.total, kPointComma)), c.pointGrouped) << c.total;
  }
}

// Zero is the odd one out: it is written as an empty text, so both readers have to take an empty
// text for 0 or the round trip breaks.
TEST(TotalText, ReadsBackAsTheSameTotalInBothReadings) {
  const uint32_t totals[] = {
      0,          1,           999,         1000,        123456789,
      2147483647, 2147483648U, 3000000000U, 4294966296U, std::numeric_limits<uint32_t>::max()};
  for (const auto& separators : {kCommaPoint, kPointComma}) {
    for (uint32_t total : totals) {
      const std::u16string text = TotalText(total, separators);
      EXPECT_EQ(ReadUInt32(text, separators), total) << Narrow(text);
      // Exact equality is right here: a double holds every 32-bit integer without rounding.
      EXPECT_EQ(ReadDouble(text, separators), static_cast<double>(total)) << Narrow(text);
    }
  }
}

// These fields are named by the decimal mark, not by the group mark as in TotalCase, so
// pointDecimal is the text under kCommaPoint and commaDecimal the one under kPointComma.
struct RateCase {
  double rate;
  const char* pointDecimal;
  const char* commaDecimal;
};

// Unlike a total, a rate of zero is written out, as 0.0. A minus stands before the first group and
// takes no part in the grouping, as in -1,073,741.8.
TEST(RateText, OneDecimalGroupedIntegerPart) {
  const RateCase cases[] = {
      {0, "0.0", "0,0"},
      {0.0005, "0.0", "0,0"},
      {0.493824, "0.5", "0,5"},
      {61.728, "61.7", "61,7"},
      {1000, "1,000.0", "1.000,0"},
      {1234.56, "1,234.6", "1.234,6"},
      {-2.5, "-2.5", "-2,5"},
      {1073741.8235, "1,073,741.8", "1.073.741,8"},
      {-1073741.824, "-1,073,741.8", "-1.073.741,8"},
      {999.96, "1,000.0", "1.000,0"},  // the carry runs into a new group
      {9.95, "10.0", "10,0"},
      {17179.869184, "17,179.9", "17.179,9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(RateText(c.rate, kCommaPoint)), c.pointDecimal) << c.rate;
    EXPECT_EQ(Narrow(RateText(c.rate, kPointComma)), c.commaDecimal) << c.rate;
  }
}

TEST(RateText, TiesRoundAwayFromZeroOnTheDecimalAsWritten) {
  // 300 and 500 bytes in an interval: exactly 0.15 and 0.25 KB/sec as a person reads them,
  // although the double nearest 0.15 lies below it.
  EXPECT_EQ(Narrow(RateText(300 / 2000.0, kCommaPoint)), "0.2");
  // 0.25 is exact in binary, so this is a true tie: rounding half to even would give 0.2.
  EXPECT_EQ(Narrow(RateText(500 / 2000.0, kCommaPoint)), "0.3");
  EXPECT_EQ(Narrow(RateText(-300 / 2000.0, kCommaPoint)), "-0.2");
  EXPECT_EQ(Narrow(RateText(0.35, kPointComma)), "0,4");
  // The other side of the tie: rounding in two steps, first to 0.15 and then to 0.2, would fail
  // here.
  EXPECT_EQ(Narrow(RateText(0.149999, kCommaPoint)), "0.1");
}

// The sign has to be settled after rounding: -0.04 becomes 0.0 and loses its minus, while -0.05 is
// a tie, goes away from zero to -0.1 and keeps it.
TEST(RateText, NegativeRateThatRoundsToZeroHasNoMinus) {
  EXPECT_EQ(Narrow(RateText(-0.04, kCommaPoint)), "0.0");
  EXPECT_EQ(Narrow(RateText(-0.0, kPointComma)), "0,0");
  EXPECT_EQ(Narrow(RateText(-0.0005, kCommaPoint)), "0.0");
  EXPECT_EQ(Narrow(RateText(-0.05, kCommaPoint)), "-0.1");
}

TEST(RateText, NonFiniteRateIsRefused) {
  EXPECT_THROW(RateText(std::numeric_limits<double>::infinity(), kCommaPoint), NumberTextError);
  EXPECT_THROW(RateText(std::numeric_limits<double>::quiet_NaN(), kCommaPoint), NumberTextError);
}

TEST(ReadNumber, EmptyTextReadsAsZero) {
  EXPECT_EQ(ReadUInt32(u"", kCommaPoint), 0U);
  EXPECT_EQ(ReadDouble(u"", kPointComma), 0.0);
}

// Ties go to the even neighbour here, not away from zero as in RateText: 2.5 reads as 2 and 3.5 as
// 4. Digits after the 5 decide whether it is a tie at all, so 2.51 gives 3 but 2.50000 still gives
// 2. A missing integer part counts as 0.
TEST(ReadNumber, IntegerReadingRoundsFractionsHalfToEven) {
  struct Case {
    const char16_t* text;
    uint32_t value;
  };
  const Case cases[] = {
      {u"2.5", 2},
      {u"3.5", 4},
      {u"2.51", 3},
      {u"2.4999", 2},
      {u"0.5", 0},
      {u"-0.5", 0},
      {u"1,234.5", 1234},
      {u".5", 0},
      {u"007", 7},
      {u"2.50000", 2},
      {u"2147483646.5", 2147483646},
      {u"4,294,967,294.5", 4294967294U},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadUInt32(c.text, kCommaPoint), c.value) << Narrow(c.text);
  }
  EXPECT_EQ(ReadUInt32(u"1.234,5", kPointComma), 1234U);
  EXPECT_DOUBLE_EQ(ReadDouble(u"-1.234,75", kPointComma), -1234.75);
}

// Rounding comes first, then the wrap: -2.5 goes to the even -2, which is 4294967294 modulo 2^32.
// The lowest value taken is -2^31, and -2147483648.5 still rounds to it.
TEST(ReadNumber, SignedTextsReadAsTheSameBitsModulo2To32) {
  struct Case {
    const char16_t* text;
    uint32_t value;
  };
  const Case cases[] = {
      {u"-1", 4294967295U},     {u"-2.5", 4294967294U},           {u"-1.5", 4294967294U},
      {u"-5,000", 4294962296U}, {u"-2,147,483,648", 2147483648U}, {u"-2147483648.5", 2147483648U},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadUInt32(c.text, kCommaPoint), c.value) << Narrow(c.text);
  }
}

// The range is checked on the rounded value: 4,294,967,295.5 is a tie whose even neighbour is
// 2^32, one too many, and -2,147,483,648.6 rounds to one below -2^31. The long row of nines
// exceeds 64 bits as well and must be refused, not wrapped into range.
TEST(ReadNumber, OutOfRangeIntegerThrows) {
  for (const char16_t* text : {u"4294967296", u"4,294,967,295.5", u"-2147483649",
                               u"-2,147,483,648.6", u"99999999999999999999999999"}) {
    EXPECT_THROW(ReadUInt32(text, kCommaPoint), NumberTextError) << Narrow(text);
  }
}

// The whole text has to be a number: blanks at either end, a plus sign and an exponent are
// refused. A decimal separator needs a digit after it, so 1. fails although .5 reads.
TEST(ReadNumber, MalformedTextThrowsInBothReadings) {
  const char16_t* malformed[] = {
      u"-",    u"abc",   u"12a", u" 12", u"12 ", u"1,,000", u",100",
      u"100,", u"1.2.3", u"1.",  u"--1", u"+1",  u"1-",     u"1e5",
  };
  for (const char16_t* text : malformed) {
    EXPECT_THROW(ReadUInt32(text, kCommaPoint), NumberTextError) << Narrow(text);
    EXPECT_THROW(ReadDouble(text, kCommaPoint), NumberTextError) << Narrow(text);
  }
  // Each setting's separators only: a comma is no thousands separator under point/comma.
  EXPECT_THROW(ReadUInt32(u"1,000,000", kPointComma), NumberTextError);
  EXPECT_THROW(ReadDouble(u"1.000.000", kCommaPoint), NumberTextError);
}

// Separators are strings of any length, so writer and reader must insert, match and skip them
// whole, not character by character.
TEST(ReadNumber, MultiCharacterSeparators) {
  const RegionalSeparators spaced{u"\u00A0\u00A0", u"<>"};
  const std::u16string text = TotalText(1234567, spaced);
  EXPECT_EQ(text, u"1\u00A0\u00A0234\u00A0\u00A0567");
  EXPECT_EQ(ReadUInt32(text, spaced), 1234567U);
  // Narrow puts one question mark for each of the two no-break spaces.
  EXPECT_EQ(Narrow(RateText(1234.5, spaced)), "1??234<>5");
  EXPECT_DOUBLE_EQ(ReadDouble(u"1\u00A0\u00A0234<>25", spaced), 1234.25);
}

}  // namespace
}  // namespace tidewatch::window::testing

namespace tidewatch::window {
namespace {

// The face is passed in as a predicate, so no font is needed. A character is replaced when the
// face lacks it and has the replacement: a plain space for either no-break space, a comma for the
// Arabic separator. If the replacement is lacking too, the text stays as it was.
TEST(DrawableSeparators, OnlySeparatorsTheFaceLacksBecomeAStandInItHas) {
  // A face like the design's: no narrow no-break space, everything else.
  const auto lacksNarrowSpace = [](char16_t c) { return c != u'\u202F'; };
  const auto lacksAllThree = [](char16_t c) {
    return c != u'\u202F' && c != u'\u00A0' && c != u'\u066C';
  };
  const auto lacksSpaceToo = [](char16_t c) { return c != u'\u202F' && c != u' '; };
  struct Case {
    const char* what;
    std::u16string text;
    std::function<bool(char16_t)> faceHas;
    std::u16string drawn;
  };
  const Case cases[] = {
      {"French grouping", u"62\u202F615\u202F744", lacksNarrowSpace, u"62 615 744"},
      {"French rate", u"1\u202F234,5", lacksNarrowSpace, u"1 234,5"},
      {"a face that has it", u"62\u202F615", [](char16_t) { return true; }, u"62\u202F615"},
      {"no-break space the face has", u"62\u00A0615", lacksNarrowSpace, u"62\u00A0615"},
      {"no-break space it lacks", u"62\u00A0615", lacksAllThree, u"62 615"},
      {"Arabic thousands separator", u"\u0666\u066C\u0662", lacksAllThree, u"\u0666,\u0662"},
      {"no stand-in either", u"62\u202F615", lacksSpaceToo, u"62\u202F615"},
      {"nothing to change", u"12,345.6", lacksAllThree, u"12,345.6"},
      {"empty", u"", lacksAllThree, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithDrawableSeparators(c.text, c.faceHas), c.drawn) << c.what;
  }
}

}  // namespace
}  // namespace tidewatch::window
