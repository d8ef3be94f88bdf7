// The layout table in device pixels at a given resolution: twips to pixels, and every
// control's rectangle in its container, computed once for the whole window.
#pragma once

#include <array>

#include "window/layout.h"

namespace tidewatch::window {

inline constexpr int kDesignDpi = 96;  // the resolution at which 15 twips make a pixel

struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// To the nearest whole pixel at `dpi` dots per inch.
int TwipsToPixels(double twips, int dpi);
float PixelsToTwips(double pixels, int dpi);

// Both edges are rounded, so neighbouring controls that meet in twips also meet in pixels.
PixelRect TwipsToPixels(const TwipsRect& rect, int dpi);
// A line from its two end points: a box one pixel wide (at any resolution) covering the stroke.
PixelRect LineBox(const TwipsRect& endPoints, int dpi);

struct WindowPixels {
  int frame = 0;  // the fixed dialog frame on each side
  int clientWidth = 0;
  int clientHeight = 0;
  int outerWidth = 0;
  int outerHeight = 0;
  int stripBorder = 0;  // the title strip's sunken edge on each side
};

struct PixelLayout {
  WindowPixels window;
  // Indexed by ControlId. Controls on the window are placed in its client area, the strip's
  // controls in the strip's inner area; the window's own entry is its outer size at (0, 0).
  // Timers have an empty rectangle.
  std::array<PixelRect, kControlCount> controls{};

  const PixelRect& operator[](ControlId id) const { return controls[static_cast<size_t>(id)]; }
};

PixelLayout LayOut(int dpi);

}  // namespace tidewatch::window
