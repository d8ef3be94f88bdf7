// UTF-8 decoding of link names and of the program's own messages.
#include "stats/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewatch::stats {
namespace {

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
    EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
  }
}

TEST(DecodeUtf8, StopsAtAFullBufferWithoutSplittingAPair) {
  EXPECT_EQ(Decode("abc", 2), u"ab");
  EXPECT_EQ(Decode("a\xF0\x9F\x98\x80", 2), u"a");
}

}  // namespace
}  // namespace tidewatch::stats
