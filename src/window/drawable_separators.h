// Number separators that a label's face cannot draw, drawn as a character of the same role that
// it can: the narrow and the plain no-break space as a space, the Arabic thousands separator as
// a comma. Only the drawing changes; the label's text, which screen readers and the window
// logic read, keeps the locale's own character.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tidewatch::window {

// `faceHas` tells whether the face has a glyph for a character.
std::u16string WithDrawableSeparators(std::u16string_view text,
                                      const std::function<bool(char16_t)>& faceHas);

}  // namespace tidewatch::window
