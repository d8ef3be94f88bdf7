/*
 * Turns the twips of the window design into whole pixels for one resolution. LayOut sizes the
 * frame and client area first, because the window's own entry is taken from their sums, then walks
 * the designed controls and picks a conversion by kind. No state is kept between calls.
 */
#include "window/pixel_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tidewatch::window {
namespace {

constexpr double kTwipsPerInch = 1440;

}  // namespace

int TwipsToPixels(double twips, int dpi) {
  return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

float PixelsToTwips(double pixels, int dpi) {
  return static_cast<float>(pixels * kTwipsPerInch / dpi);
}

PixelRect TwipsToPixels(const TwipsRect& rect, int dpi) {
  // The size comes from the rounded edges, not from rounding the width. At 96 dpi, left 20 and
  // width 20 give edges 1 and 3, so 2 pixels, though 20 twips alone round to 1.
  const int left = TwipsToPixels(rect.left, dpi);
  const int top = TwipsToPixels(rect.top, dpi);
  const int right = TwipsToPixels(rect.left + rect.width, dpi);
  const int bottom = TwipsToPixels(rect.top + rect.height, dpi);
  return {left, top, right - left, bottom - top};
}

PixelRect LineBox(const TwipsRect& endPoints, int dpi) {
  // Here width and height hold the second end point, not a size. The points may come in either
  // order, and a horizontal stroke, with y1 equal to y2, still gets height 1.
  const int x1 = TwipsToPixels(endPoints.left, dpi);
  const int y1 = TwipsToPixels(endPoints.top, dpi);
  const int x2 = TwipsToPixels(endPoints.width, dpi);
  const int y2 = TwipsToPixels(endPoints.height, dpi);
  return {std::min(x1, x2), std::min(y1, y2), std::max(1, std::abs(x2 - x1)),
          std::max(1, std::abs(y2 - y1))};
}

PixelLayout LayOut(int dpi) {
  PixelLayout layout;
  WindowPixels& window = layout.window;
  window.frame = TwipsToPixels(kWindowDesign.frame, dpi);
  window.clientWidth = TwipsToPixels(kWindowDesign.clientWidth, dpi);
  window.clientHeight = TwipsToPixels(kWindowDesign.clientHeight, dpi);
  window.outerWidth = window.clientWidth + 2 * window.frame;
  window.outerHeight = window.clientHeight + 2 * window.frame;
  window.stripBorder = TwipsToPixels(kWindowDesign.stripBorder, dpi);

  for (const ControlDesign& design : WindowLayout()) {
    PixelRect& rect = layout.controls[static_cast<size_t>(design.id)];
    switch (design.kind) {
      case ControlKind::kWindow:
        rect = {0, 0, window.outerWidth, window.outerHeight};
        break;
      case ControlKind::kLine:
        rect = LineBox(design.rect, dpi);
        break;
      // The entry keeps its default of four zeros.
      case ControlKind::kTimer:
        break;
      default:
        rect = TwipsToPixels(design.rect, dpi);
        break;
    }
  }
  return layout;
}

}  // namespace tidewatch::window
