// The layout table in device pixels: both window adapters place every control from it, so
// its rounding decides what the user sees at 100, 150 and 200 %.
#include "window/pixel_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "window/controls.h"
#include "window/layout.h"

namespace tidewatch::window {
namespace {

using enum ControlId;

struct PlacedCase {
  ControlId id;
  int dpi;
  PixelRect pixels;
};

TEST(PixelLayout, DesignValuesLandOnThesePixelsAt96Dpi) {
  struct Case {
    TwipsRect twips;
    PixelRect pixels;
  };
  // Worked out by hand from the layout table; edges round to the nearest pixel.
  const Case cases[] = {
      {{0, 0, 3060, 255}, {0, 0, 204, 17}},        // the strip
      {{15, -15, 2505, 255}, {1, -1, 167, 17}},    // the title label, above the inner area
      {{2540, 0, 225, 210}, {169, 0, 15, 14}},     // first glyph
      {{2770, 0, 225, 210}, {185, 0, 15, 14}},     // second glyph
      {{0, 430, 770, 240}, {0, 29, 51, 16}},       // 28.67 .. 44.67 px
      {{10, 670, 750, 240}, {1, 45, 50, 16}},      // 0.67 .. 50.67 px
      {{1940, 870, 300, 225}, {129, 58, 20, 15}},  // the lower "Max", 15 twips shorter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TwipsToPixels(c.twips, kDesignDpi), c.pixels) << c.twips.left << "," << c.twips.top;
  }
  EXPECT_EQ(LineBox({0, 645, 3120, 645}, kDesignDpi), (PixelRect{0, 43, 208, 1}));
  EXPECT_EQ(LineBox({1875, 660, 1875, 1080}, kDesignDpi), (PixelRect{125, 44, 1, 28}));
  EXPECT_EQ(LineBox({1875, 1080, 1875, 660}, kDesignDpi), (PixelRect{125, 44, 1, 28}))
      << "end points swapped";
}

TEST(PixelLayout, PlacesControlsAtEachScale) {
  const PlacedCase cases[] = {
      // A label on the window: both edges rounded, so 770 twips wide may become 51 pixels.
      {Label1, 96, {0, 17, 51, 16}},
      {Label1, 144, {0, 26, 77, 24}},
      {Label1, 192, {0, 34, 103, 32}},
      // The title label starts above its container's inner area; halves round away from zero.
      {lblType, 96, {1, -1, 167, 17}},
      {lblType, 144, {2, -2, 250, 26}},
      {lblType, 192, {2, -2, 334, 34}},
      {Image1, 96, {169, 0, 15, 14}},
      {Image1, 144, {254, 0, 23, 21}},
      {Image1, 192, {339, 0, 30, 28}},
      {Image2, 144, {277, 0, 23, 21}},
      {Label18, 96, {129, 58, 20, 15}},
      // Lines are one pixel wide at every scale.
      {Line1, 96, {0, 43, 208, 1}},
      {Line1, 144, {0, 65, 312, 1}},
      {Line1, 192, {0, 86, 416, 1}},
      {Line2, 96, {125, 44, 1, 28}},
      {Line2, 144, {188, 66, 1, 42}},
      {Line2, 192, {250, 88, 1, 56}},
      // The background is larger than the client area at every scale.
      {imgBack, 96, {0, 0, 208, 79}},
      {imgBack, 144, {0, 0, 312, 119}},
      {imgBack, 192, {0, 0, 416, 158}},
      {Timer1, 144, {0, 0, 0, 0}},
  };
  for (const PlacedCase& c : cases) {
    EXPECT_EQ(LayOut(c.dpi)[c.id], c.pixels) << ControlName(c.id) << " at " << c.dpi << " dpi";
  }
}

TEST(PixelLayout, SizesTheWindowFromItsClientAreaAndFrame) {
  struct WindowCase {
    int dpi;
    WindowPixels pixels;
  };
  const WindowCase cases[] = {
      {96, {3, 204, 73, 210, 79, 2}},
      {120, {4, 255, 91, 263, 99, 3}},    // 3.75 px of frame round to 4
      {144, {5, 306, 110, 316, 120, 3}},  // 4.5 px of frame round to 5
      {192, {6, 408, 146, 420, 158, 4}},
  };
  for (const WindowCase& c : cases) {
    const PixelLayout layout = LayOut(c.dpi);
    const WindowPixels& w = layout.window;
    EXPECT_EQ(w.frame, c.pixels.frame) << c.dpi;
    EXPECT_EQ(w.clientWidth, c.pixels.clientWidth) << c.dpi;
    EXPECT_EQ(w.clientHeight, c.pixels.clientHeight) << c.dpi;
    EXPECT_EQ(w.outerWidth, c.pixels.outerWidth) << c.dpi;
    EXPECT_EQ(w.outerHeight, c.pixels.outerHeight) << c.dpi;
    EXPECT_EQ(w.stripBorder, c.pixels.stripBorder) << c.dpi;
    EXPECT_EQ(layout[FfrmMain], (PixelRect{0, 0, w.outerWidth, w.outerHeight})) << c.dpi;
  }
}

// Labels that touch in the layout table (Label17 ends where Label7 begins) must touch on screen
// too, or a fitted text would have a gap or an overlap to its neighbour. Checked at every scale
// from 100 % to 300 %, for every pair of controls in one container.
TEST(PixelLayout, ControlsThatMeetInTwipsMeetInPixels) {
  const auto designs = WindowLayout();
  int meetings = 0;
  for (int dpi = 96; dpi <= 288; ++dpi) {
    const PixelLayout layout = LayOut(dpi);
    for (const ControlDesign& a : designs) {
      for (const ControlDesign& b : designs) {
        if (a.container != b.container || a.kind == ControlKind::kLine ||
            b.kind == ControlKind::kLine || a.kind == ControlKind::kWindow) {
          continue;
        }
        const PixelRect& pa = layout[a.id];
        const PixelRect& pb = layout[b.id];
        if (a.rect.left + a.rect.width == b.rect.left) {
          ++meetings;
          EXPECT_EQ(pa.left + pa.width, pb.left)
              << ControlName(a.id) << " and " << ControlName(b.id) << " at " << dpi;
        }
        if (a.rect.top + a.rect.height == b.rect.top) {
          ++meetings;
          EXPECT_EQ(pa.top + pa.height, pb.top)
              << ControlName(a.id) << " above " << ControlName(b.id) << " at " << dpi;
        }
      }
    }
  }
  EXPECT_GT(meetings, 0) << "the layout table has neighbours that meet";
}

TEST(PixelLayout, ConvertsPointerPositionsBackToTwips) {
  // The drag reads the pointer in pixels; one pixel is 15 twips at 96 dpi and 7.5 at 192.
  EXPECT_FLOAT_EQ(PixelsToTwips(1, 96), 15.0f);
  EXPECT_FLOAT_EQ(PixelsToTwips(1, 192), 7.5f);
  EXPECT_FLOAT_EQ(PixelsToTwips(-3, 144), -30.0f);
  for (int dpi : {96, 120, 144, 168, 192, 240}) {
    for (int pixels : {-1000, -1, 0, 1, 7, 1919, 3839}) {
      EXPECT_EQ(TwipsToPixels(PixelsToTwips(pixels, dpi), dpi), pixels) << pixels << " at " << dpi;
    }
  }
}

}  // namespace
}  // namespace tidewatch::window
