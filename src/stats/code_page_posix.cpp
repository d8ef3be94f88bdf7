// The description bytes are in the C library's locale character set, whatever the program
// set with setlocale(LC_CTYPE, ...); in the default "C" locale that is plain ASCII.
#include <cwchar>

#include "stats/code_page.h"
#include "stats/utf8.h"

namespace tidewatch::stats {

namespace {

constexpr char16_t kReplacement = static_cast<char16_t>(kReplacementCharacter);

// Returns one past the last unit written. A pair is written only for a character of two bytes
// or more, so the text never holds more units than there were bytes.
char16_t* PutCodePoint(char16_t* out, char32_t codePoint, size_t bytesUsed) {
  if (codePoint > 0x10FFFF || IsSurrogate(codePoint) || (codePoint > 0xFFFF && bytesUsed < 2)) {
    *out++ = kReplacement;
  } else if (codePoint > 0xFFFF) {
    for (const char16_t unit : SurrogatePair(codePoint)) {
      *out++ = unit;
    }
  } else {
    *out++ = static_cast<char16_t>(codePoint);
  }
  return out;
}

}  // namespace

std::u16string DecodeSystemCodePage(std::span<const uint8_t> bytes) {
  // Each byte gives at most one unit, so the text is sized once and trimmed at the end.
  std::u16string text(bytes.size(), u'\0');
  char16_t* out = text.data();
  const char* const chars = reinterpret_cast<const char*>(bytes.data());
  size_t at = 0;
  while (at < bytes.size()) {
    // Every character set a locale can use keeps ASCII as single bytes, and descriptions are
    // nearly always ASCII followed by NUL padding: those bytes need no call into the library.
    while (at < bytes.size() && bytes[at] < 0x80) {
      *out++ = static_cast<char16_t>(bytes[at++]);
    }
    if (at == bytes.size()) {
      break;
    }
    // A fresh state per character: a bad byte then costs only itself, and the bytes after it
    // are decoded on their own.
    std::mbstate_t state{};
    wchar_t wide = 0;
    const size_t used = std::mbrtowc(&wide, chars + at, bytes.size() - at, &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
      *out++ = kReplacement;
      ++at;
    } else if (used == 0) {
      *out++ = u'\0';
      ++at;
    } else {
      out = PutCodePoint(out, static_cast<char32_t>(wide), used);
      at += used;
    }
  }
  text.resize(static_cast<size_t>(out - text.data()));
  return text;
}

}  // namespace tidewatch::stats
