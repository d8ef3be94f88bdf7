// The glyphs and the background picture, loaded from the program's resources at the scales
// they were drawn for, and put on screen at the window's resolution.
#pragma once

#include <windows.h>

#include <array>

#include "window/layout.h"
#include "window/win32/artwork_resources.h"

namespace tidewatch::window::win32 {

class Artwork {
 public:
  explicit Artwork(HINSTANCE instance);
  ~Artwork();
  Artwork(const Artwork&) = delete;
  Artwork& operator=(const Artwork&) = delete;

  // Draws `picture` over `box`: a plain copy where a drawn scale has the box's size (so it is
  // pixel for pixel the picture drawn for it), else stretched from the nearest larger scale.
  // Without the resource nothing is drawn.
  void Draw(HDC dc, Picture picture, const RECT& box) const;

 private:
  std::array<std::array<HBITMAP, kArtworkDpis.size()>, kArtworkPictures.size()> bitmaps_{};
};

}  // namespace tidewatch::window::win32
