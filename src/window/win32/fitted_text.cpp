#include "window/win32/fitted_text.h"

#include <algorithm>
#include <cstdint>

#include "window/drawable_separators.h"
#include "window/text_fit.h"
#include "window/win32/gdi_style.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {
namespace {

// A glyph's ink may reach a pixel or two past its advance, and by a different amount than its
// outline's metrics say once hinted, so the text is written once on a scratch bitmap and looked
// at.
TextInk LookAtInk(HFONT font, std::wstring_view text, LabelFonts& fonts) {
  TextInk span;
  DibCanvas& scratch = fonts.Scratch();
  HDC probe = scratch.Prepare(1, 1);
  if (probe == nullptr) {
    return span;
  }
  fonts.Select(probe, font);
  SIZE extent{0, 0};
  GetTextExtentPoint32W(probe, text.data(), static_cast<int>(text.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(probe, &metrics);
  span.advance = extent.cx;
  span.left = 0;
  span.right = extent.cx;
  span.bottom = metrics.tmHeight;
  // Room on both sides for ink beyond the advance.
  const int pad = static_cast<int>(metrics.tmHeight);
  const int width = static_cast<int>(extent.cx) + 2 * pad;
  const int height = static_cast<int>(metrics.tmHeight);
  HDC dc = scratch.Prepare(width, height);  // a new DC when the bitmap had to grow
  const void* bits = scratch.Bits();
  if (dc == nullptr || bits == nullptr) {
    return span;
  }
  const RECT all{0, 0, scratch.Width(), scratch.Height()};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  fonts.Select(dc, font);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColor = SetTextColor(dc, RGB(0, 0, 0));
  ExtTextOutW(dc, pad, 0, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  GdiFlush();
  SetTextColor(dc, previousColor);
  SetBkMode(dc, previousMode);

  const auto* pixels = static_cast<const uint32_t*>(bits);
  const int stride = scratch.Width();
  int first = -1;
  int last = -1;
  int top = height;
  int bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((pixels[y * stride + x] & 0xFFFFFFu) != 0xFFFFFFu) {
        first = first < 0 ? x : std::min(first, x);
        last = std::max(last, x);
        top = std::min(top, y);
        bottom = y;
      }
    }
  }
  if (first >= 0) {
    span.left = first - pad;
    span.right = last + 1 - pad;
    span.top = top;
    span.bottom = bottom + 1;
  }
  return span;
}

TextInk MeasureInk(HFONT font, std::wstring_view text, LabelFonts& fonts) {
  if (const TextInk* known = fonts.KnownInk(font, text)) {
    return *known;
  }
  const TextInk ink = LookAtInk(font, text, fonts);
  fonts.RememberInk(font, text, ink);
  return ink;
}

// Where to write the text from so that it sits as the alignment puts it, moved in where its ink
// would otherwise reach past the box.
LONG Origin(const RECT& box, const TextInk& ink, Alignment alignment) {
  LONG origin = box.left;
  switch (alignment) {
    case Alignment::kRight:
      origin = box.right - ink.advance;
      break;
    case Alignment::kCenter:
      origin = box.left + (box.right - box.left - ink.advance) / 2;
      break;
    case Alignment::kLeft:
      break;
  }
  if (origin + ink.right > box.right) {
    origin = box.right - ink.right;
  }
  if (origin + ink.left < box.left) {
    origin = box.left - ink.left;
  }
  return origin;
}

}  // namespace

LabelFonts::~LabelFonts() {
  Release();
}

void LabelFonts::Select(HDC dc, HFONT font) {
  if (GetCurrentObject(dc, OBJ_FONT) == font) {
    return;
  }
  SelectObject(dc, font);
  if (std::find(selectedIn_.begin(), selectedIn_.end(), dc) == selectedIn_.end()) {
    selectedIn_.push_back(dc);
  }
}

void LabelFonts::Release() {
  // A font is not deleted while a DC holds it; DCs deleted since hold nothing.
  for (HDC dc : selectedIn_) {
    if (GetObjectType(dc) == OBJ_MEMDC) {
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
    }
  }
  selectedIn_.clear();
  for (auto& [width, font] : condensed_) {
    DeleteObject(font);
  }
  condensed_.clear();
  knownInk_.clear();
  hasGlyph_.clear();
  if (design_ != nullptr) {
    DeleteObject(design_);
    design_ = nullptr;
  }
}

void LabelFonts::Reset(const FontDesign& design, int dpi) {
  Release();
  logFont_ = DesignLogFont(design, dpi);
  design_ = CreateFontIndirectW(&logFont_);
  averageWidth_ = 0;
  if (HDC dc = scratch_.Prepare(1, 1); dc != nullptr && design_ != nullptr) {
    Select(dc, design_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    averageWidth_ = metrics.tmAveCharWidth;
  }
}

const TextInk* LabelFonts::KnownInk(HFONT font, std::wstring_view text) const {
  const auto found = knownInk_.find({font, std::wstring(text)});
  return found != knownInk_.end() ? &found->second : nullptr;
}

void LabelFonts::RememberInk(HFONT font, std::wstring_view text, const TextInk& ink) {
  // Numbers seldom come back, so the memory is kept small; the captions are looked at again
  // after a clearing.
  constexpr size_t kKept = 64;
  if (knownInk_.size() >= kKept) {
    knownInk_.clear();
  }
  knownInk_.emplace(std::make_pair(font, std::wstring(text)), ink);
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

std::wstring LabelFonts::Drawable(std::wstring_view text) {
  return ToWide(WithDrawableSeparators(FromWide(text),
                                       [this](char16_t character) { return Has(character); }));
}

bool LabelFonts::Has(char16_t character) {
  auto known = hasGlyph_.find(character);
  if (known == hasGlyph_.end()) {
    // Condensed fonts are the same face, with the same glyphs.
    bool has = true;
    if (HDC dc = scratch_.Prepare(1, 1); dc != nullptr && design_ != nullptr) {
      const HGDIOBJ previous = SelectObject(dc, design_);
      const auto wide = static_cast<wchar_t>(character);
      WORD glyph = 0;
      has = GetGlyphIndicesW(dc, &wide, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
            glyph != 0xFFFF;
      SelectObject(dc, previous);
    }
    known = hasGlyph_.emplace(character, has).first;
  }
  return known->second;
}

namespace {

// FitText for a text as the face draws it.
Fitting FitDrawable(const RECT& box, std::wstring_view text, Alignment alignment,
                    LabelFonts& fonts) {
  Fitting fitting;
  fitting.font = fonts.Design();
  if (text.empty() || fitting.font == nullptr) {
    return fitting;
  }
  const LONG width = box.right - box.left;
  TextInk ink = MeasureInk(fitting.font, text, fonts);
  if (ink.Width() > width) {
    // The widest condensed font whose ink fits: the design's scale for the text's width, as a
    // character width, and narrower by a step while hinting still makes the text too wide.
    const double scale = CondensingScale(ink.Width(), width);
    LONG average = std::max<LONG>(1, static_cast<LONG>(fonts.AverageWidth() * scale));
    fitting.font = fonts.Condensed(average);
    ink = MeasureInk(fitting.font, text, fonts);
    while (average > 1 && ink.Width() > width) {
      fitting.font = fonts.Condensed(--average);
      ink = MeasureInk(fitting.font, text, fonts);
    }
  }
  fitting.origin = Origin(box, ink, alignment);
  fitting.ink = RECT{fitting.origin + ink.left, box.top + ink.top, fitting.origin + ink.right,
                     box.top + ink.bottom};
  return fitting;
}

}  // namespace

Fitting FitText(const RECT& box, std::wstring_view text, Alignment alignment, LabelFonts& fonts) {
  return FitDrawable(box, fonts.Drawable(text), alignment, fonts);
}

RECT DrawFittedText(HDC dc, const RECT& box, std::wstring_view text, Alignment alignment,
                    COLORREF color, LabelFonts& fonts) {
  const std::wstring drawn = fonts.Drawable(text);
  const Fitting fitting = FitDrawable(box, drawn, alignment, fonts);
  if (drawn.empty() || fitting.font == nullptr) {
    return fitting.ink;
  }
  fonts.Select(dc, fitting.font);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColor = SetTextColor(dc, color);
  const UINT previousAlign = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ExtTextOutW(dc, fitting.origin, box.top, ETO_CLIPPED, &box, drawn.data(),
              static_cast<UINT>(drawn.size()), nullptr);
  SetTextAlign(dc, previousAlign);
  SetTextColor(dc, previousColor);
  SetBkMode(dc, previousMode);
  return fitting.ink;
}

}  // namespace tidewatch::window::win32
