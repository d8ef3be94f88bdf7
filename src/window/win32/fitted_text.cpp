#include "window/win32/fitted_text.h"

#include <algorithm>

#include "window/win32/gdi_style.h"

namespace tidewatch::window::win32 {
namespace {

LONG TextWidth(HDC dc, HFONT font, std::wstring_view text) {
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE extent{0, 0};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, previous);
  return extent.cx;
}

// The widest condensed font in which `text` fits `width`, or the narrowest there is.
HFONT FittingFont(HDC dc, std::wstring_view text, LONG width, LONG designWidth, LabelFonts& fonts) {
  TEXTMETRICW metrics{};
  const HGDIOBJ previous = SelectObject(dc, fonts.Design());
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  // Glyph widths scale with the character width, so the proportional guess is close; rounding
  // of each glyph may need a step or two more.
  LONG average = std::max<LONG>(1, metrics.tmAveCharWidth * width / std::max<LONG>(1, designWidth));
  HFONT font = fonts.Condensed(average);
  while (average > 1 && TextWidth(dc, font, text) > width) {
    font = fonts.Condensed(--average);
  }
  return font;
}

UINT AlignmentFormat(Alignment alignment) {
  switch (alignment) {
    case Alignment::kRight:
      return DT_RIGHT;
    case Alignment::kCenter:
      return DT_CENTER;
    case Alignment::kLeft:
      break;
  }
  return DT_LEFT;
}

}  // namespace

LabelFonts::~LabelFonts() {
  Release();
}

void LabelFonts::Release() {
  for (auto& [width, font] : condensed_) {
    DeleteObject(font);
  }
  condensed_.clear();
  if (design_ != nullptr) {
    DeleteObject(design_);
    design_ = nullptr;
  }
}

void LabelFonts::Reset(const FontDesign& design, int dpi) {
  Release();
  logFont_ = DesignLogFont(design, dpi);
  design_ = CreateFontIndirectW(&logFont_);
}

HFONT LabelFonts::Condensed(LONG width) {
  const auto found = condensed_.find(width);
  if (found != condensed_.end()) {
    return found->second;
  }
  LOGFONTW narrow = logFont_;
  narrow.lfWidth = width;
  HFONT font = CreateFontIndirectW(&narrow);
  if (font == nullptr) {
    return design_;
  }
  condensed_.emplace(width, font);
  return font;
}

void DrawFittedText(HDC dc, const RECT& box, std::wstring_view text, Alignment alignment,
                    COLORREF color, LabelFonts& fonts) {
  if (text.empty() || fonts.Design() == nullptr) {
    return;
  }
  const LONG width = box.right - box.left;
  HFONT font = fonts.Design();
  const LONG designWidth = TextWidth(dc, font, text);
  if (designWidth > width) {
    font = FittingFont(dc, text, width, designWidth, fonts);
  }
  const HGDIOBJ previousFont = SelectObject(dc, font);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColor = SetTextColor(dc, color);
  RECT area = box;
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &area,
            DT_SINGLELINE | DT_NOPREFIX | DT_TOP | AlignmentFormat(alignment));
  SetTextColor(dc, previousColor);
  SetBkMode(dc, previousMode);
  SelectObject(dc, previousFont);
}

}  // namespace tidewatch::window::win32
