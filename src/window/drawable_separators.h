// A label's text as drawn in a face: each number separator the face has no glyph for becomes
// its stand-in (separator_stand_ins.h) where the face has that. Only the drawing changes; the
// label's text, which screen readers and the window logic read, keeps the locale's own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tidewatch::window {

// `faceHas` tells whether the face has a glyph for a character.
std::u16string WithDrawableSeparators(std::u16string_view text,
                                      const std::function<bool(char16_t)>& faceHas);

}  // namespace tidewatch::window
