// A label's text is drawn whole inside its box: where it is wider than the box it is drawn
// condensed, every character inside, still right-aligned. Drawn into a bitmap and read back,
// so what is checked is the ink, not a measurement.
#include "window/win32/fitted_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "window/layout.h"
#include "window/pixel_layout.h"
#include "window/win32/gdi_style.h"

namespace tidewatch::window::win32 {
namespace {

struct Ink {
  int left = -1;  // first and last column with a pixel of text; -1 for none
  int right = -1;
  int advance = 0;  // of the plain text
  int Width() const { return left < 0 ? 0 : right - left + 1; }
};

// A white 32-bit bitmap to draw text into and read the ink back from.
class InkCanvas {
 public:
  InkCanvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    previous_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~InkCanvas() {
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC Dc() const { return dc_; }

  std::vector<uint32_t> Pixels() const {
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits_);
    return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(width_) * height_);
  }

  // The first and last column with a pixel of text, counted from `origin`.
  Ink Read(int origin) const {
    GdiFlush();
    Ink ink;
    const auto* pixels = static_cast<const uint32_t*>(bits_);
    for (int x = 0; x < width_; ++x) {
      for (int y = 0; y < height_; ++y) {
        if ((pixels[y * width_ + x] & 0xFFFFFFu) != 0xFFFFFFu) {
          if (ink.left < 0) {
            ink.left = x - origin;
          }
          ink.right = x - origin;
          break;
        }
      }
    }
    return ink;
  }

 private:
  int width_;
  int height_;
  void* bits_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

constexpr int kMargin = 40;

// Draws `text` fitted into a box that starts `kMargin` into a wider bitmap, so that ink outside
// the box would show.
Ink DrawAndRead(const std::wstring& text, int boxWidth, int boxHeight, Alignment alignment,
                int dpi) {
  InkCanvas canvas(boxWidth + 2 * kMargin, boxHeight);
  LabelFonts fonts;
  fonts.Reset(Design(ControlId::Label1).font, dpi);
  DrawFittedText(canvas.Dc(), RECT{kMargin, 0, kMargin + boxWidth, boxHeight}, text, alignment,
                 RGB(0, 0, 0), fonts);
  return canvas.Read(kMargin);
}

// The same text written plainly in the design font, with nothing to clip it.
Ink PlainInk(const std::wstring& text, int height, int dpi) {
  InkCanvas canvas(800, height);
  LabelFonts fonts;
  fonts.Reset(Design(ControlId::Label1).font, dpi);
  const HGDIOBJ previous = SelectObject(canvas.Dc(), fonts.Design());
  SetBkMode(canvas.Dc(), TRANSPARENT);
  ExtTextOutW(canvas.Dc(), kMargin, 0, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
              nullptr);
  SIZE extent{0, 0};
  GetTextExtentPoint32W(canvas.Dc(), text.data(), static_cast<int>(text.size()), &extent);
  SelectObject(canvas.Dc(), previous);
  Ink ink = canvas.Read(kMargin);
  ink.advance = extent.cx;
  return ink;
}

TEST(FittedText, KeepsEveryCharacterInsideItsBox) {
  struct Case {
    const wchar_t* text;
    ControlId label;  // whose box at the scale holds the text
  };
  // Rates and peaks from rest to the largest interval the meter can hold, totals up to ten
  // digits, and the captions, which must fit as designed.
  const Case cases[] = {
      {L"0.0", ControlId::Label10},
      {L"1,191.4", ControlId::Label10},
      {L"125,000.0", ControlId::Label10},
      {L"1,073,741.8", ControlId::Label10},
      {L"-1,073,741.8", ControlId::Label10},
      {L"9.5", ControlId::Label7},
      {L"1,000.0", ControlId::Label7},
      {L"8,589.9", ControlId::Label7},
      {L"-2,147,483,648", ControlId::lblSent},
      {L"1,547,068", ControlId::lblSent},
      {L"1,398,727,435", ControlId::lblRecv},
      {L"DwSpeed:", ControlId::Label4},
      {L"Received:", ControlId::Label2},
      {L"KB/sec", ControlId::Label13},
  };
  for (int dpi : {96, 144, 192}) {
    const PixelLayout layout = LayOut(dpi);
    for (const Case& c : cases) {
      const PixelRect& box = layout[c.label];
      const Ink ink = DrawAndRead(c.text, box.width, box.height, Alignment::kRight, dpi);
      SCOPED_TRACE(std::to_string(dpi) + " dpi, box " + std::to_string(box.width) + ", text " +
                   std::to_string(std::wstring(c.text).size()) + " characters");
      ASSERT_GE(ink.left, 0) << "nothing drawn";
      EXPECT_GE(ink.left, 0) << "ink left of the box";
      EXPECT_LT(ink.right, box.width) << "ink right of the box";
      // Right-aligned: the last character ends at the box's right edge, give or take the
      // space the last glyph keeps after its ink, which condensing may change by a pixel.
      const Ink free = PlainInk(c.text, box.height, dpi);
      const int spaceAfter = std::max(0, free.advance - 1 - free.right);
      EXPECT_GE(ink.right, box.width - 2 - spaceAfter) << "not flush right";
      // A text that fits with room to spare (a glyph's advance may reach some pixels past its
      // ink) is drawn as it is without a box: not condensed, and no column of a glyph cut off.
      if (free.Width() + dpi / 16 <= box.width) {
        EXPECT_EQ(ink.Width(), free.Width()) << "cut";
      }
    }
  }
}

TEST(FittedText, DrawsATextThatFitsInTheDesignFont) {
  // In a box wider than the text, the text is the same whichever box: not condensed.
  const Ink narrow = DrawAndRead(L"1,191.4", 60, 16, Alignment::kRight, 96);
  const Ink wide = DrawAndRead(L"1,191.4", 200, 16, Alignment::kRight, 96);
  EXPECT_EQ(narrow.Width(), wide.Width());
  // Too wide for its box, it is condensed into it rather than cut.
  const Ink squeezed = DrawAndRead(L"1,073,741.8", 40, 16, Alignment::kRight, 96);
  EXPECT_LT(squeezed.Width(), DrawAndRead(L"1,073,741.8", 200, 16, Alignment::kRight, 96).Width());
  EXPECT_GE(squeezed.left, 0);
}

TEST(FittedText, KeepsTheAlignmentOfTheDesign) {
  const Ink left = DrawAndRead(L"Byte", 27, 17, Alignment::kLeft, 96);
  EXPECT_LE(left.left, 1) << "flush left";
  const Ink centred = DrawAndRead(L"0", 177, 17, Alignment::kCenter, 96);
  EXPECT_NEAR(centred.left + centred.right, 177, 3) << "centred";
}

// The label fonts of `face` at the design's size and 96 dpi; fails the test where the system
// has no such face (it would put another in its place).
void ResetToFace(LabelFonts& fonts, std::u16string_view face) {
  FontDesign design = Design(ControlId::lblSent).font;
  design.face = face;
  fonts.Reset(design, 96);
  InkCanvas canvas(1, 1);
  const HGDIOBJ previous = SelectObject(canvas.Dc(), fonts.Design());
  wchar_t found[LF_FACESIZE] = {};
  GetTextFaceW(canvas.Dc(), LF_FACESIZE, found);
  SelectObject(canvas.Dc(), previous);
  ASSERT_EQ(std::u16string(face), std::u16string(found, found + std::wcslen(found)))
      << "the face is not installed";
}

// The pixels of `text` fitted into a box of the canvas's size; with `plainly`, written as it is,
// as a label that has the system draw its text would.
std::vector<uint32_t> DrawnPixels(std::u16string_view face, const std::wstring& text,
                                  bool plainly = false) {
  constexpr int kWidth = 140;
  constexpr int kHeight = 18;
  InkCanvas canvas(kWidth, kHeight);
  LabelFonts fonts;
  ResetToFace(fonts, face);
  if (plainly) {
    const HGDIOBJ previous = SelectObject(canvas.Dc(), fonts.Design());
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SIZE extent{0, 0};
    GetTextExtentPoint32W(canvas.Dc(), text.data(), static_cast<int>(text.size()), &extent);
    ExtTextOutW(canvas.Dc(), kWidth - extent.cx, 0, 0, nullptr, text.data(),
                static_cast<UINT>(text.size()), nullptr);
    SelectObject(canvas.Dc(), previous);
  } else {
    DrawFittedText(canvas.Dc(), RECT{0, 0, kWidth, kHeight}, text, Alignment::kRight, RGB(0, 0, 0),
                   fonts);
  }
  return canvas.Pixels();
}

bool FaceHasGlyph(std::u16string_view face, wchar_t character) {
  LabelFonts fonts;
  ResetToFace(fonts, face);
  InkCanvas canvas(1, 1);
  const HGDIOBJ previous = SelectObject(canvas.Dc(), fonts.Design());
  WORD glyph = 0;
  GetGlyphIndicesW(canvas.Dc(), &character, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(canvas.Dc(), previous);
  return glyph != 0xFFFF;
}

std::wstring Grouped(wchar_t separator) {
  return std::wstring(L"62") + separator + L"615" + separator + L"744";
}

TEST(FittedText, DrawsASeparatorTheFaceLacksAsOneOfTheSameRole) {
  struct Case {
    std::u16string_view face;
    wchar_t separator;
    wchar_t standIn;
  };
  // French groups digits with a narrow no-break space, which the design face lacks, as it lacks
  // the thin and the figure space; Arabic locales group and mark decimals with U+066C and
  // U+066B, which the design face has and DejaVu Serif (which Wine finds through fontconfig)
  // does not.
  const Case lacking[] = {{u"Tahoma", L'\u202F', L' '},
                          {u"Tahoma", L'\u2009', L' '},
                          {u"Tahoma", L'\u2007', L' '},
                          {u"DejaVu Serif", L'\u066C', L','},
                          {u"DejaVu Serif", L'\u066B', L'.'}};
  for (const Case& c : lacking) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.separator)));
    ASSERT_FALSE(FaceHasGlyph(c.face, c.separator)) << "the face has it: nothing to show here";
    // Written as it is, the face's missing-glyph box stands between the digits.
    ASSERT_NE(DrawnPixels(c.face, Grouped(c.separator), /*plainly=*/true),
              DrawnPixels(c.face, Grouped(c.standIn), /*plainly=*/true));
    EXPECT_EQ(DrawnPixels(c.face, Grouped(c.separator)), DrawnPixels(c.face, Grouped(c.standIn)));
  }
  // A separator the face has is drawn as it is, whatever its stand-in would be.
  for (const wchar_t separator : {L'\u00A0', L'\u066C', L'\u066B', L'\u2019'}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(separator)));
    ASSERT_TRUE(FaceHasGlyph(u"Tahoma", separator));
    EXPECT_EQ(DrawnPixels(u"Tahoma", Grouped(separator)),
              DrawnPixels(u"Tahoma", Grouped(separator), /*plainly=*/true));
  }
}

// The fonts stay selected in the DCs they drew in. Made again for another resolution, the old
// ones (the design font and a condensed one) are taken back from those DCs and really deleted,
// not kept alive by the DCs, and the DCs draw in the new ones.
TEST(FittedText, FontsOfAnotherResolutionLeaveTheDcsTheyDrewIn) {
  constexpr int kWidth = 400;
  constexpr int kHeight = 40;
  InkCanvas canvas(kWidth, kHeight);
  LabelFonts fonts;
  fonts.Reset(Design(ControlId::Label1).font, 96);
  const HFONT design = fonts.Design();
  DrawFittedText(canvas.Dc(), RECT{0, 0, 30, kHeight}, L"1,073,741.8", Alignment::kLeft,
                 RGB(0, 0, 0), fonts);
  const auto condensed = static_cast<HFONT>(GetCurrentObject(canvas.Dc(), OBJ_FONT));
  ASSERT_NE(condensed, design) << "the long text was not condensed";
  DrawFittedText(canvas.Dc(), RECT{0, 0, kWidth, kHeight}, L"1,191.4", Alignment::kLeft,
                 RGB(0, 0, 0), fonts);
  ASSERT_EQ(GetCurrentObject(canvas.Dc(), OBJ_FONT), design);

  fonts.Reset(Design(ControlId::Label1).font, 192);
  EXPECT_EQ(GetObjectType(design), 0u) << "the design font of 96 dpi lives on";
  EXPECT_EQ(GetObjectType(condensed), 0u) << "the condensed font of 96 dpi lives on";
  const RECT all{0, 0, kWidth, kHeight};
  FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawFittedText(canvas.Dc(), all, L"1,191.4", Alignment::kLeft, RGB(0, 0, 0), fonts);
  EXPECT_EQ(canvas.Read(0).Width(),
            DrawAndRead(L"1,191.4", kWidth, kHeight, Alignment::kLeft, 192).Width());
}

}  // namespace
}  // namespace tidewatch::window::win32
