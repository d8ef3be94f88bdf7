// Link names are bytes to the kernel; the table's wszName is UTF-16. Names are taken as UTF-8,
// the encoding every tool that creates them uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tidewatch::stats::netlink {

// Decodes `bytes` as UTF-8 into `out` and returns the number of code units written. Each
// maximal ill-formed subsequence gives one U+FFFD, as Unicode recommends. Stops early rather
// than split a character when `out` is full; the units after the result are untouched.
size_t DecodeUtf8(std::span<const uint8_t> bytes, std::span<char16_t> out);

}  // namespace tidewatch::stats::netlink
