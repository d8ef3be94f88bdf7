// Number separators that a label's font may have no glyph for, and what is drawn in their place.
// Regional settings group digits with characters that fonts made for a few scripts lack (the
// narrow no-break space of French, the Arabic separators); a missing glyph would show as a box
// between the digits. The stand-in has the same role and is in every text font. Only the drawing
// changes: the label's text, which the meter reads back and screen readers are given, keeps the
// locale's own character.
#pragma once

namespace tidewatch::window {

// The character drawn for `separator` where the font has no glyph for it; 0 for a character
// that has no stand-in.
constexpr char16_t SeparatorStandIn(char16_t separator) {
  switch (separator) {
    case u'\u00A0':  // no-break space
    case u'\u2007':  // figure space
    case u'\u2009':  // thin space
    case u'\u202F':  // narrow no-break space
      return u' ';
    case u'\u066C':  // Arabic thousands separator
      return u',';
    case u'\u066B':  // Arabic decimal separator
      return u'.';
    case u'\u2019':  // right single quotation mark, as Swiss German groups digits
      return u'\'';
    default:
      return 0;
  }
}

}  // namespace tidewatch::window
