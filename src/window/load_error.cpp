#include "load_error.h"

#include <new>

namespace tidewatch::window {

namespace {

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

void AppendCodePoint(std::u16string& text, char32_t codePoint) {
  if (codePoint < 0x10000) {
    text += static_cast<char16_t>(codePoint);
  } else {
    codePoint -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (codePoint >> 10));
    text += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  }
}

}  // namespace

std::u16string FromUtf8(std::string_view text) {
  std::u16string decoded;
  decoded.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1;
      codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      codePoint = lead & 0x1Fu;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      codePoint = lead & 0x0Fu;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      codePoint = lead & 0x07u;
      smallest = 0x10000;
    }
    bool valid = length > 0 && at + length <= text.size();
    for (size_t i = 1; valid && i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      valid = IsContinuation(next);
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    valid = valid && codePoint >= smallest && codePoint <= 0x10FFFF &&
            (codePoint < 0xD800 || codePoint > 0xDFFF);
    if (valid) {
      AppendCodePoint(decoded, codePoint);
      at += length;
    } else {
      decoded += u'\uFFFD';
      ++at;
    }
  }
  return decoded;
}

FailureReport DescribeFailure(const std::exception& failure) {
  if (const auto* numbered = dynamic_cast<const NumberedError*>(&failure)) {
    return {numbered->number(), FromUtf8(numbered->what())};
  }
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    return {kOutOfMemoryNumber, u"Out of memory"};
  }
  return {kGeneralFailureNumber, FromUtf8(failure.what())};
}

MessageBoxRequest LoadErrorBox(const FailureReport& report) {
  MessageBoxRequest request;
  const std::string number = std::to_string(report.number);
  request.text = u"Error " + FromUtf8(number) + u": " + report.description +
                 u"\r\nin Form_Load\r\nThe error occured at line: 0";
  request.title = u"Error";
  request.buttons = MessageButtons::kAbortRetryIgnore;
  request.icon = MessageIcon::kCritical;
  request.defaultButton = MessageResult::kAbort;
  return request;
}

}  // namespace tidewatch::window
