/*
 * Turns design colours and point sizes into GDI values, paints bevelled edges as filled bands, and
 * keeps an off-screen bitmap for drawing. The edge functions chain DrawBevel: the rectangle it
 * returns is the box of the next bevel inward. DibCanvas owns a memory DC and its bitmap as a
 * pair, made on the first Prepare, replaced when a larger size is asked for and freed together.
 */
#include "window/win32/gdi_style.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tidewatch::window::win32 {
namespace {

constexpr double kPointsPerInch = 72;

// An empty or inverted band is skipped, so a bevel of width 0 draws nothing. The DC keeps the new
// brush colour.
void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  if (right <= left || bottom <= top) {
    return;
  }
  const RECT part{left, top, right, bottom};
  // The DC's own brush colour: no brush object to make and free per band.
  SetDCBrushColor(dc, color);
  FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

}  // namespace

// The unset value is tested before the high bit. With that bit set, the low byte is the index:
// 0x8000000F gives 15.
int SystemColorIndex(DesignColor color) {
  if (color == kColorNotSet) {
    return COLOR_BTNTEXT;
  }
  if ((color & 0x80000000u) != 0) {
    return static_cast<int>(color & 0xFFu);
  }
  return -1;
}

COLORREF ToColorRef(DesignColor color) {
  const int index = SystemColorIndex(color);
  return index >= 0 ? GetSysColor(index) : static_cast<COLORREF>(color & 0x00FFFFFFu);
}

LOGFONTW DesignLogFont(const FontDesign& font, int dpi) {
  LOGFONTW logFont{};
  // 8 points at 96 dpi are 10.67 pixels, stored as -11; at 144 dpi they are -16.
  logFont.lfHeight = -static_cast<LONG>(std::lround(font.points * dpi / kPointsPerInch));
  logFont.lfWeight = font.weight;
  logFont.lfItalic = FALSE;
  logFont.lfUnderline = FALSE;
  logFont.lfStrikeOut = FALSE;
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfOutPrecision = OUT_TT_PRECIS;
  logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logFont.lfQuality = DEFAULT_QUALITY;
  logFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  const size_t length = std::min(font.face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(font.face.begin(), length, logFont.lfFaceName);
  logFont.lfFaceName[length] = L'\0';
  return logFont;
}

// The four bands meet without overlapping while the box is at least two widths each way. The
// top-right and bottom-left corners take the top-left colour.
RECT DrawBevel(HDC dc, RECT box, int width, COLORREF topLeft, COLORREF bottomRight) {
  width = std::max(0, width);
  Fill(dc, box.left, box.top, box.right, box.top + width, topLeft);
  Fill(dc, box.left, box.top + width, box.left + width, box.bottom, topLeft);
  Fill(dc, box.left + width, box.bottom - width, box.right, box.bottom, bottomRight);
  Fill(dc, box.right - width, box.top + width, box.right, box.bottom - width, bottomRight);
  return RECT{box.left + width, box.top + width, box.right - width, box.bottom - width};
}

void DrawRaisedFrame(HDC dc, RECT box, int thickness) {
  // Two bevel steps of a third each, the rest face colour: 1 + 1 + 1 pixels at 100 %.
  const int step = std::max(1, static_cast<int>(std::lround(thickness / 3.0)));
  RECT inner = DrawBevel(dc, box, step, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  inner = DrawBevel(dc, inner, step, GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW));
  // The last bevel takes what rounding leaves: thickness 5 gives steps of 2 and 2, then 1.
  DrawBevel(dc, inner, thickness - 2 * step, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DFACE));
}

void DrawSunkenEdge(HDC dc, RECT box, int thickness) {
  // An odd pixel goes to the outer step: 3 splits into 2 and 1.
  const int outer = (thickness + 1) / 2;
  const RECT inner =
      DrawBevel(dc, box, outer, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
  DrawBevel(dc, inner, thickness - outer, GetSysColor(COLOR_3DDKSHADOW),
            GetSysColor(COLOR_3DLIGHT));
}

DibCanvas::~DibCanvas() {
  Release();
}

void DibCanvas::Release() {
  if (dc_ != nullptr) {
    // GDI does not delete a bitmap that is still selected into a DC, so the former one goes back
    // first.
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
    dc_ = nullptr;
  }
  if (bitmap_ != nullptr) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  bits_ = nullptr;
  width_ = 0;
  height_ = 0;
}

// Neither side shrinks: 100 x 20 followed by 50 x 40 gives 100 x 40. Growing discards the pixels
// and invalidates the DC returned earlier; reuse keeps the old pixels, so callers paint over them
// and step rows by Width().
HDC DibCanvas::Prepare(int width, int height) {
  if (dc_ != nullptr && width <= width_ && height <= height_) {
    return dc_;
  }
  const int newWidth = std::max({width, width_, 1});
  const int newHeight = std::max({height, height_, 1});
  Release();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = newWidth;
  info.bmiHeader.biHeight = -newHeight;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  dc_ = CreateCompatibleDC(nullptr);
  if (bitmap_ == nullptr || dc_ == nullptr) {
    Release();
    return nullptr;
  }
  previous_ = SelectObject(dc_, bitmap_);
  width_ = newWidth;
  height_ = newHeight;
  return dc_;
}

}  // namespace tidewatch::window::win32
