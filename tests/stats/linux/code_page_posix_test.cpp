// The description decode outside Windows: UTF-8, like the link names, under every locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_table_source.h"
#include "stats/c_ip_helper.h"
#include "stats/code_page.h"

namespace tidewatch::stats {
namespace {

std::u16string Decode(std::string_view bytes) {
  return DecodeSystemCodePage(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Runs the test once under the C locale, whose character set is ASCII, and once under
// C.UTF-8: the decode must not depend on it.
class AnyLocaleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    previous_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, GetParam()), nullptr) << "Debian always has C.UTF-8";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, previous_.c_str()); }

 private:
  std::string previous_;
};

INSTANTIATE_TEST_SUITE_P(Locales, AnyLocaleTest, ::testing::Values("C", "C.UTF-8"));

TEST_P(AnyLocaleTest, DecodesCharactersInvalidBytesAndNuls) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"ASCII", "eth0", u"eth0"},
      {"two-byte character", "Caf\xC3\xA9", u"Caf\u00E9"},
      {"three-byte character",
       "\xE2\x82\xAC"
       "5",
       u"\u20AC5"},
      {"beyond U+FFFF: a surrogate pair", "\xF0\x9F\x98\x80!", u"\U0001F600!"},
      {"invalid byte",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {"lone continuation bytes", "\x80\x80", u"\uFFFD\uFFFD"},
      {"overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"incomplete at the end: one replacement for the whole start", "ok\xE2\x82", u"ok\uFFFD"},
      {"incomplete before ASCII", "\xC3x", u"\uFFFDx"},
      {"NUL bytes", std::string("a\0\0b", 4), std::u16string(u"a\0\0b", 4)},
      {"NUL inside a sequence", std::string("\xC3\0", 2), std::u16string(u"\uFFFD\0", 2)},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.expected) << c.what;
  }
}

TEST_P(AnyLocaleTest, DescriptionLengthCountsDecodedCharactersNotBytes) {
  IfRow row;
  testing::SetDescription(row, "Caf\xC3\xA9 LAN");
  row.dwDescrLen = 8;  // 9 bytes, 8 characters
  CIpHelper reader(testing::FakeTableSource::Rows({row}), nullptr);
  EXPECT_EQ(reader.Interfaces()->Item(1)->InterfaceDescription(), u"Caf\u00E9 LAN");

  row.dwDescrLen = 9;  // one more character: the first NUL of the padding
  CIpHelper padded(testing::FakeTableSource::Rows({row}), nullptr);
  EXPECT_EQ(padded.Interfaces()->Item(1)->InterfaceDescription(),
            std::u16string(u"Caf\u00E9 LAN\0", 9));
}

}  // namespace
}  // namespace tidewatch::stats
