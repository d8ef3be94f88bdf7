// A label's text drawn whole inside its box: in the design font where it fits, else in the same
// face condensed (a narrower character width) until it does, keeping the design's alignment.
#pragma once

#include <windows.h>

#include <map>
#include <string_view>

#include "window/layout.h"
#include "window/win32/gdi_style.h"

namespace tidewatch::window::win32 {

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
  // A bitmap to look at a text's ink on.
  DibCanvas& Scratch() { return scratch_; }

 private:
  void Release();

  LOGFONTW logFont_{};
  HFONT design_ = nullptr;
  LONG averageWidth_ = 0;
  std::map<LONG, HFONT> condensed_;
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
// every pixel of its ink inside the box. Draw into a DIB: Wine's window surfaces ignore a
// condensed font's width, its DIB engine does not.
void DrawFittedText(HDC dc, const RECT& box, std::wstring_view text, Alignment alignment,
                    COLORREF color, LabelFonts& fonts);

}  // namespace tidewatch::window::win32
