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

// Pattern "###,###,###,###", trimmed: the empty text for 0.
std::u16string TotalText(int32_t total, const RegionalSeparators& separators);
// Pattern "###,##0.0".
std::u16string RateText(double rate, const RegionalSeparators& separators);
// Accept thousands separators between digits and a leading minus; the empty text reads as 0.
int32_t ReadInt32(std::u16string_view text, const RegionalSeparators& separators);
double ReadDouble(std::u16string_view text, const RegionalSeparators& separators);

}  // namespace tidewatch::window
