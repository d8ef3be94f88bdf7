// The glyphs and the background picture, kept where the program's resources hold them and put
// on screen at the window's resolution.
#pragma once

#include <windows.h>

#include <array>

#include "window/layout.h"
#include "window/win32/artwork_resources.h"

namespace tidewatch::window::win32 {

class Artwork {
 public:
  explicit Artwork(HINSTANCE instance);

  // Draws `picture` over `box`: a plain copy where a drawn scale has the box's size (so it is
  // pixel for pixel the picture drawn for it), else stretched from the nearest larger scale.
  // Without the resource nothing is drawn.
  void Draw(HDC dc, Picture picture, const RECT& box) const;

 private:
  // A bitmap resource as the program file holds it: its header and pixels, read in place, so
  // no copy of any picture is made.
  struct PackedBitmap {
    const BITMAPINFO* info = nullptr;
    const void* pixels = nullptr;
    LONG width = 0;
    LONG height = 0;
  };
  static PackedBitmap Find(HINSTANCE instance, int resourceId);

  std::array<std::array<PackedBitmap, kArtworkDpis.size()>, kArtworkPictures.size()> bitmaps_{};
};

}  // namespace tidewatch::window::win32
