#include <windows.h>

#include <climits>
#include <string>

#include "stats/code_page.h"

namespace tidewatch::stats {

std::u16string DecodeSystemCodePage(std::span<const uint8_t> bytes) {
  // MultiByteToWideChar rejects an empty input rather than returning nothing.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
    return {};
  }
  const auto* input = reinterpret_cast<const char*>(bytes.data());
  const int inputLength = static_cast<int>(bytes.size());
  // An explicit length, not -1, so that NUL bytes are converted like any other byte; without
  // MB_ERR_INVALID_CHARS invalid bytes become U+FFFD instead of failing the conversion.
  const int length = MultiByteToWideChar(CP_ACP, 0, input, inputLength, nullptr, 0);
  if (length <= 0) {
    return {};
  }
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16");
  std::u16string text(static_cast<size_t>(length), u'\0');
  const int written = MultiByteToWideChar(CP_ACP, 0, input, inputLength,
                                          reinterpret_cast<wchar_t*>(text.data()), length);
  if (written <= 0) {
    return {};
  }
  text.resize(static_cast<size_t>(written));
  return text;
}

}  // namespace tidewatch::stats
