#include "window/drawable_separators.h"

namespace tidewatch::window {
namespace {

// Each separator and the stand-in of the same role, a character every Latin face has.
struct StandIn {
  char16_t separator;
  char16_t standIn;
};
constexpr StandIn kStandIns[] = {
    {u'\u202F', u' '},  // narrow no-break space: grouping in French and others
    {u'\u00A0', u' '},  // no-break space: grouping in many locales
    {u'\u066C', u','},  // Arabic thousands separator
};

}  // namespace

std::u16string WithDrawableSeparators(std::u16string_view text,
                                      const std::function<bool(char16_t)>& faceHas) {
  std::u16string drawn(text);
  for (const StandIn& pair : kStandIns) {
    if (drawn.find(pair.separator) == std::u16string::npos || faceHas(pair.separator) ||
        !faceHas(pair.standIn)) {
      continue;
    }
    for (char16_t& c : drawn) {
      if (c == pair.separator) {
        c = pair.standIn;
      }
    }
  }
  return drawn;
}

}  // namespace tidewatch::window
