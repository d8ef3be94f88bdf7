// Conversion of the description bytes of an interface row from the system's code page.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tidewatch::stats {

// Converts every byte, NULs included (each NUL byte gives one NUL character). Bytes that are
// not valid in the code page give U+FFFD. Windows: the ANSI code page; elsewhere: UTF-8, the
// encoding of the kernel's link names and aliases, whatever the locale.
std::u16string DecodeSystemCodePage(std::span<const uint8_t> bytes);

}  // namespace tidewatch::stats
