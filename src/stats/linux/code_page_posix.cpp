// Outside Windows the only source of descriptions is the Linux kernel, whose link names and
// aliases are bytes that every tool writes as UTF-8. They are decoded as UTF-8 whatever the
// locale, the same way as the names, so that a link reads the same in both texts.
#include "stats/code_page.h"
#include "stats/utf8.h"

namespace tidewatch::stats {

std::u16string DecodeSystemCodePage(std::span<const uint8_t> bytes) {
  // Never more units than bytes: a four-byte character gives two, every other sequence one.
  std::u16string text(bytes.size(), u'\0');
  text.resize(DecodeUtf8(bytes, text));
  return text;
}

}  // namespace tidewatch::stats
