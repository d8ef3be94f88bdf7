// A label's text drawn whole inside its box: in its font from the layout table where it fits, else
// in the same face condensed (a narrower character width) until it does, keeping the table's
// alignment.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/layout.h"
#include "window/win32/gdi_style.h"

namespace tidewatch::window::win32 {

// Where a text's ink lies when it is written from x = 0 in a font: columns from `left` to one
// before `right`, rows from `top` to one before `bottom`; its advance besides.
struct TextInk {
  LONG advance = 0;
  LONG left = 0;
  LONG right = 0;
  LONG top = 0;
  LONG bottom = 0;
  LONG Width() const { return right - left; }
};

class LabelFonts {
 public:
  LabelFonts() = default;
  ~LabelFonts();
  LabelFonts(const LabelFonts&) = delete;
  LabelFonts& operator=(const LabelFonts&) = delete;

  // The design font at `dpi`; condensed fonts made for another resolution are dropped.
  void Reset(const FontDesign& design, int dpi);
  HFONT Design() const { return design_; }
  LONG AverageWidth() const { return averageWidth_; }
  // The design font with characters `width` pixels wide on average.
  HFONT Condensed(LONG width);
  // `text` as the face draws it: a separator it has no glyph for is replaced by its stand-in.
  std::wstring Drawable(std::wstring_view text);
  // Selects `font` into `dc` unless it is there already. The fonts stay selected in the
  // long-lived memory DCs they draw in, so that a label drawn in the font its DC holds selects
  // nothing: each selection goes through the display driver.
  void Select(HDC dc, HFONT font);
  // A bitmap to look at a text's ink on.
  DibCanvas& Scratch() { return scratch_; }
  // The ink of texts already looked at, by font and text: a label drawn again with the same
  // text (a caption beside a number that changed) is not measured again.
  const TextInk* KnownInk(HFONT font, std::wstring_view text) const;
  void RememberInk(HFONT font, std::wstring_view text, const TextInk& ink);

 private:
  void Release();
  // Whether the design face has a glyph for `character`; asked of the system once a character.
  bool Has(char16_t character);

  LOGFONTW logFont_{};
  HFONT design_ = nullptr;
  LONG averageWidth_ = 0;
  std::map<LONG, HFONT> condensed_;
  std::map<std::pair<HFONT, std::wstring>, TextInk> knownInk_;
  std::map<char16_t, bool> hasGlyph_;  // of the characters asked about, in the design face
  std::vector<HDC> selectedIn_;  // the DCs that may hold one of the fonts, to take it back from
  DibCanvas scratch_;
};

// How a text is drawn into a box: in which font, written from which x, and where its ink lies.
struct Fitting {
  HFONT font = nullptr;
  LONG origin = 0;
  RECT ink{};  // empty for an empty text
};
Fitting FitText(const RECT& box, std::wstring_view text, Alignment alignment, LabelFonts& fonts);

// Draws `text` on a transparent background in `box`, top-aligned, without a prefix character,
// every pixel of its ink inside the box, with a stand-in for a separator the face lacks. Draw into
// a DIB: Wine's window surfaces ignore a condensed font's width, its DIB engine does not. Returns
// where the ink went.
RECT DrawFittedText(HDC dc, const RECT& box, std::wstring_view text, Alignment alignment,
                    COLORREF color, LabelFonts& fonts);

}  // namespace tidewatch::window::win32
