// UTF-8 decoding of link names and of the program's own messages, and the UTF-8 that
// tidewatch-ifdump prints.
#include "stats/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tidewatch::stats {
namespace {

// Runs the overload that writes into a caller's buffer and cuts the result to the returned length.
// The capacity counts UTF-16 units, so a character outside the basic plane takes two.
std::u16string Decode(const std::string& bytes, size_t capacity = 32) {
  std::u16string out(capacity, u'#');
  const size_t written =
      DecodeUtf8({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
  out.resize(written);
  return out;
}

TEST(DecodeUtf8, ValidAndInvalidSequences) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
  };
  // A valid beginning that breaks off becomes one U+FFFD, as with E2 82 before `z`. Bytes that
  // cannot start or continue a valid sequence each get their own: after E0 the next byte must be
  // at least A0, so E0 80 AF gives three.
  const Case cases[] = {
      {"ascii", "eth0", u"eth0"},
      {"two-byte", "v\xC3\xA9th", u"v\u00E9th"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"four-byte as a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"byte never valid", "\xFF", u"\uFFFD"},
      {"sequence cut by the end", "x\xE2\x82", u"x\uFFFD"},
      {"sequence cut by ascii", "\xE2\x82z", u"\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.bytes), c.expected);
    // The overload that returns a string has to agree with the one above.
    EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
  }
}

TEST(DecodeUtf8, StopsAtAFullBufferWithoutSplittingAPair) {
  EXPECT_EQ(Decode("abc", 2), u"ab");
  // The second character needs two units and only one is left after `a`, so nothing of it is
  // written.
  EXPECT_EQ(Decode("a\xF0\x9F\x98\x80", 2), u"a");
}

TEST(AppendUtf8, EachLengthAtItsBoundariesAndWhatHasNoForm) {
  struct Case {
    char32_t codePoint;
    std::string expected;
  };
  // Neighbouring entries sit on both sides of a length change, such as 0x7FF with two bytes and
  // 0x800 with three. NUL needs an explicit length, as a plain literal would end at it.
  const Case cases[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // surrogates and values past U+10FFFF: U+FFFD
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Text already in the string has to stay in front of what is appended.
    std::string out = "x";
    AppendUtf8(out, c.codePoint);
    EXPECT_EQ(out, "x" + c.expected) << std::hex << static_cast<uint32_t>(c.codePoint);
  }
}

TEST(NextCodePoint, PairsCombineAndLoneSurrogatesBecomeReplacements) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<char32_t> expected;
  };
  const Case cases[] = {
      {"plain", u"a\u00E9", {U'a', 0xE9}},
      {"pair", u"\U0001F600z", {0x1F600, U'z'}},
      {"highest pair", u"\U0010FFFF", {0x10FFFF}},
      {"high at the end", u"a\xD83D", {U'a', 0xFFFD}},
      {"high before a non-surrogate", u"\xD83Dz", {0xFFFD, U'z'}},
      {"two highs then a low", u"\xD83D\xD83D\xDE00", {0xFFFD, 0x1F600}},
      {"low alone",
       u"\xDE00"
       u"a",
       {0xFFFD, U'a'}},
      {"pair reversed", u"\xDE00\xD83D", {0xFFFD, 0xFFFD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char32_t> read;
    // NextCodePoint moves `at` forward itself; the loop ends only because each call consumes at
    // least one unit.
    for (size_t at = 0; at < c.text.size();) {
      read.push_back(NextCodePoint(c.text, at));
    }
    EXPECT_EQ(read, c.expected);
  }
}

TEST(SurrogatePair, BothEndsOfTheSupplementaryPlanes) {
  EXPECT_EQ(SurrogatePair(0x10000), (std::array<char16_t, 2>{0xD800, 0xDC00}));
  // 0x1F600 - 0x10000 = 0xF600; its upper ten bits, 0x3D, are added to 0xD800 and its lower ten,
  // 0x200, to 0xDC00.
  EXPECT_EQ(SurrogatePair(0x1F600), (std::array<char16_t, 2>{0xD83D, 0xDE00}));
  EXPECT_EQ(SurrogatePair(0x10FFFF), (std::array<char16_t, 2>{0xDBFF, 0xDFFF}));
}

}  // namespace
}  // namespace tidewatch::stats
