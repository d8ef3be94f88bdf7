// The window logic's UTF-16 texts and the Win32 wide strings are the same code units.
#pragma once

#include <string>
#include <string_view>

namespace tidewatch::window::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace tidewatch::window::win32
