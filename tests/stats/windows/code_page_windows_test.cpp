/*
 * Checks that DecodeSystemCodePage keeps NUL bytes as characters and maps bytes from 0x80 up by
 * the system's ANSI code page.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "stats/code_page.h"

namespace tidewatch::stats {
namespace {

TEST(DecodeSystemCodePage, EveryByteIncludingNulsGivesOneCharacter) {
  const std::vector<uint8_t> bytes{'l', 'o', 0, 0, 'x', 0};
  EXPECT_EQ(DecodeSystemCodePage(bytes), (std::u16string{u'l', u'o', 0, 0, u'x', 0}));
  EXPECT_EQ(DecodeSystemCodePage({}), u"");
  const std::vector<uint8_t> allNul(256, 0);
  EXPECT_EQ(DecodeSystemCodePage(allNul), std::u16string(256, u'\0'));
}

TEST(DecodeSystemCodePage, HighBytesFollowTheAnsiCodePage) {
  // The expected text holds for code page 1252, where 0x80 is the euro sign, so other systems skip
  // it.
  if (GetACP() != 1252) {
    GTEST_SKIP() << "ANSI code page is " << GetACP() << ", not 1252";
  }
  const std::vector<uint8_t> bytes{0x80, 0xE9, 0xFF, 'A'};
  EXPECT_EQ(DecodeSystemCodePage(bytes), u"\u20AC\u00E9\u00FFA");
}

}  // namespace
}  // namespace tidewatch::stats
