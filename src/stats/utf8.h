// UTF-8 text to UTF-16: link names, which are bytes to the kernel and UTF-8 to every tool that
// creates them, and the program's own messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tidewatch::stats {

// Decodes `bytes` as UTF-8 into `out` and returns the number of code units written. Each
// maximal ill-formed subsequence gives one U+FFFD, as Unicode recommends. Stops early rather
// than split a character when `out` is full; the units after the result are untouched.
size_t DecodeUtf8(std::span<const uint8_t> bytes, std::span<char16_t> out);

// The whole text, decoded the same way.
std::u16string DecodeUtf8(std::string_view text);

}  // namespace tidewatch::stats
