#include "window/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace tidewatch::window {

namespace {

// Inserts the thousands separator between every group of three digits counted from the right.
std::u16string GroupDigits(std::string_view digits, const RegionalSeparators& separators) {
  std::u16string grouped;
  grouped.reserve(digits.size() * (1 + separators.thousands.size()));
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped += separators.thousands;
    }
    grouped += static_cast<char16_t>(digits[i]);
  }
  return grouped;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool StartsWith(std::u16string_view text, size_t at, std::u16string_view part) {
  return !part.empty() && text.substr(at, part.size()) == part;
}

// A number text taken apart: the digits before and after the decimal separator, without
// grouping, and its sign.
struct NumberParts {
  bool negative = false;
  std::string integerDigits;
  std::string fractionDigits;
};

[[noreturn]] void Malformed() {
  throw NumberTextError("the text is not a number");
}

// Accepts an optional leading minus, digits with thousands separators only between two digits,
// and an optional decimal separator followed by at least one digit. Nothing else, not even
// spaces: every text read here was written by this program.
NumberParts SplitNumberText(std::u16string_view text, const RegionalSeparators& separators) {
  NumberParts parts;
  size_t at = 0;
  if (at < text.size() && text[at] == u'-') {
    parts.negative = true;
    ++at;
  }
  while (at < text.size()) {
    if (IsDigit(text[at])) {
      parts.integerDigits += static_cast<char>(text[at]);
      ++at;
    } else if (StartsWith(text, at, separators.thousands) && !parts.integerDigits.empty() &&
               at + separators.thousands.size() < text.size() &&
               IsDigit(text[at + separators.thousands.size()])) {
      at += separators.thousands.size();
    } else {
      break;
    }
  }
  if (at < text.size()) {
    if (!StartsWith(text, at, separators.decimal)) {
      Malformed();
    }
    at += separators.decimal.size();
    while (at < text.size() && IsDigit(text[at])) {
      parts.fractionDigits += static_cast<char>(text[at]);
      ++at;
    }
    if (parts.fractionDigits.empty() || at < text.size()) {
      Malformed();
    }
  }
  if (parts.integerDigits.empty() && parts.fractionDigits.empty()) {
    Malformed();
  }
  return parts;
}

// Rounds the decimal text "digits.fraction" to the nearest whole number, ties to even.
uint64_t RoundHalfToEven(const NumberParts& parts) {
  uint64_t whole = 0;
  for (char digit : parts.integerDigits) {
    // Anything above ten digits is far outside the 32-bit range; stop before uint64 would wrap.
    if (whole > 100'000'000'000ULL) {
      throw NumberTextError("the number is out of range");
    }
    whole = whole * 10 + static_cast<uint64_t>(digit - '0');
  }
  if (parts.fractionDigits.empty()) {
    return whole;
  }
  const char first = parts.fractionDigits.front();
  const bool beyondHalf = parts.fractionDigits.find_first_not_of('0', 1) != std::string::npos;
  if (first > '5' || (first == '5' && (beyondHalf || whole % 2 == 1))) {
    ++whole;
  }
  return whole;
}

// Adds one unit in the last place of a string of decimal digits; returns the carry out.
bool IncrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  return true;
}

}  // namespace

std::u16string TotalText(uint32_t total, const RegionalSeparators& separators) {
  if (total == 0) {
    return {};
  }
  std::array<char, 16> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), total);
  (void)ec;  // 16 characters hold any 32-bit number
  return GroupDigits(std::string_view(buffer.data(), end), separators);
}

std::u16string RateText(double rate, const RegionalSeparators& separators) {
  if (!std::isfinite(rate)) {
    throw NumberTextError("the rate is not a finite number");
  }
  // Rounded on the shortest decimal form that reads back as the same double, the decimal that a
  // person would read: 0.15 rounds up to 0.2 although the double nearest 0.15 lies just below.
  // The fixed form of a double needs at most 309 integer digits or about 330 fraction digits.
  std::array<char, 512> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), rate, std::chars_format::fixed);
  if (ec != std::errc{}) {
    throw NumberTextError("the rate cannot be written");
  }
  std::string_view decimal(buffer.data(), end);
  const bool negative = !decimal.empty() && decimal.front() == '-';
  if (negative) {
    decimal.remove_prefix(1);
  }
  const size_t point = decimal.find('.');
  std::string integerDigits(decimal.substr(0, point));
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : decimal.substr(point + 1);

  // The integer digits and the one decimal digit as one number, so that a carry runs on.
  std::string tenths = integerDigits + (fraction.empty() ? '0' : fraction.front());
  if (fraction.size() > 1 && fraction[1] >= '5') {
    if (IncrementDigits(tenths)) {
      tenths.insert(tenths.begin(), '1');
    }
  }
  integerDigits = tenths.substr(0, tenths.size() - 1);
  const char tenthDigit = tenths.back();

  // A negative rate that rounds to zero shows as plain zero: a minus on "0.0" would only puzzle.
  const bool showsMinus = negative && tenths.find_first_not_of('0') != std::string::npos;
  std::u16string text = showsMinus ? u"-" : u"";
  text += GroupDigits(integerDigits, separators);
  text += separators.decimal;
  text += static_cast<char16_t>(tenthDigit);
  return text;
}

uint32_t ReadUInt32(std::u16string_view text, const RegionalSeparators& separators) {
  // A zero total is written as the empty text, so the empty text has to read back as 0.
  if (text.empty()) {
    return 0;
  }
  const NumberParts parts = SplitNumberText(text, separators);
  const uint64_t magnitude = RoundHalfToEven(parts);
  const int64_t value =
      parts.negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<uint32_t>::max()) {
    throw NumberTextError("the number is out of range");
  }
  return static_cast<uint32_t>(value);
}

double ReadDouble(std::u16string_view text, const RegionalSeparators& separators) {
  if (text.empty()) {
    return 0;
  }
  const NumberParts parts = SplitNumberText(text, separators);
  std::string plain = parts.negative ? "-" : "";
  plain += parts.integerDigits.empty() ? "0" : parts.integerDigits;
  if (!parts.fractionDigits.empty()) {
    plain += '.';
    plain += parts.fractionDigits;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc{} || end != plain.data() + plain.size()) {
    throw NumberTextError("the number is out of range");
  }
  return value;
}

}  // namespace tidewatch::window
