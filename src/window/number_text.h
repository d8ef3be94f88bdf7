// Number texts under the user's regional settings: the total text that the window keeps its
// byte totals in, the rate text, and the readings of a total text back into numbers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tidewatch::window {

struct RegionalSeparators {
  std::u16string thousands = u",";
  std::u16string decimal = u".";
};

// Thrown when a text does not read as a number of the asked type.
class NumberTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pattern "###,###,###,###", trimmed: the empty text for 0. A byte total is a count, never
// negative: 0 to 4,294,967,295.
std::u16string TotalText(uint32_t total, const RegionalSeparators& separators);
// Pattern "###,##0.0".
std::u16string RateText(double rate, const RegionalSeparators& separators);
// The 32-bit total a total text stands for. Accept thousands separators between digits and a
// leading minus; a value from -2^31 to 2^32 - 1 is taken modulo 2^32, so the totals of both
// readings of a 32-bit counter, signed and unsigned, come back as the same bits. The empty
// text reads as 0.
uint32_t ReadUInt32(std::u16string_view text, const RegionalSeparators& separators);
double ReadDouble(std::u16string_view text, const RegionalSeparators& separators);

}  // namespace tidewatch::window
