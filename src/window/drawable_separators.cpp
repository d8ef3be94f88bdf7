/*
 * Works on a copy of the text, one UTF-16 unit at a time, so the length never changes.
 */
#include "window/drawable_separators.h"

#include "window/separator_stand_ins.h"

namespace tidewatch::window {

std::u16string WithDrawableSeparators(std::u16string_view text,
                                      const std::function<bool(char16_t)>& faceHas) {
  std::u16string drawn(text);
  for (char16_t& c : drawn) {
    const char16_t standIn = SeparatorStandIn(c);
    // With neither glyph in the face, the original character stays.
    if (standIn != 0 && !faceHas(c) && faceHas(standIn)) {
      c = standIn;
    }
  }
  return drawn;
}

}  // namespace tidewatch::window
