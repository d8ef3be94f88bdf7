// UTF-8 and UTF-16: link names, which are bytes to the kernel and UTF-8 to every tool that
// creates them, the program's own messages, and the UTF-8 that tidewatch-ifdump prints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tidewatch::stats {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

constexpr bool IsSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}
constexpr bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A code point above U+FFFF as its two UTF-16 units, high surrogate first.
constexpr std::array<char16_t, 2> SurrogatePair(char32_t codePoint) {
  const char32_t offset = codePoint - 0x10000;
  return {static_cast<char16_t>(0xD800 + (offset >> 10)),
          static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

// The code point that starts at `at` in `text`, and moves `at` past it: a surrogate pair gives
// one code point above U+FFFF, a surrogate without its partner U+FFFD.
char32_t NextCodePoint(std::u16string_view text, size_t& at);

// Appends the UTF-8 form of `codePoint`; a surrogate or a value above U+10FFFF, which have
// none, gives U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes `bytes` as UTF-8 into `out` and returns the number of code units written. Each
// maximal ill-formed subsequence gives one U+FFFD, as Unicode recommends. Stops early rather
// than split a character when `out` is full; the units after the result are untouched.
size_t DecodeUtf8(std::span<const uint8_t> bytes, std::span<char16_t> out);

// The whole text, decoded the same way.
std::u16string DecodeUtf8(std::string_view text);

}  // namespace tidewatch::stats
