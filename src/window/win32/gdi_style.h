// How the layout table's data maps onto GDI: its colours to COLORREF, its fonts to a LOGFONT
// at the window's resolution, and the drawn edges of the frame and the title strip.
#pragma once

#include <windows.h>

#include "window/layout.h"

namespace tidewatch::window::win32 {

// The system colour index of a design colour: its own for a system colour, the button-text
// colour for a colour that is not set (the layout table's default label text colour); -1 for RGB.
int SystemColorIndex(DesignColor color);
// RGB design colours are written 0x00BBGGRR, which is a COLORREF as it stands.
COLORREF ToColorRef(DesignColor color);

// Height in pixels at `dpi` (negative: the character height, as points are meant), the
// design's weight, no italic, underline or strike-out.
LOGFONTW DesignLogFont(const FontDesign& font, int dpi);

// Fills a bevel `width` pixels wide just inside `box`: top and left in `topLeft`, bottom and
// right in `bottomRight`. Returns the rectangle inside the bevel.
RECT DrawBevel(HDC dc, RECT box, int width, COLORREF topLeft, COLORREF bottomRight);

// The fixed dialog frame, `thickness` pixels: a raised two-step edge and the face colour
// inside it, as the system draws a dialog frame, scaled.
void DrawRaisedFrame(HDC dc, RECT box, int thickness);
// The sunken two-step edge of a picture container, `thickness` pixels.
void DrawSunkenEdge(HDC dc, RECT box, int thickness);

// A 32-bit DIB that a control is drawn into before it goes on screen in one copy: no flicker,
// and text drawn by the system's own engine whatever the display.
class DibCanvas {
 public:
  DibCanvas() = default;
  ~DibCanvas();
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;

  // A memory DC over a bitmap of at least `width` x `height`, kept while it is large enough;
  // nullptr if the system has no memory for it.
  HDC Prepare(int width, int height);
  // The pixels, top row first, Width() to a row; valid after a successful Prepare.
  const void* Bits() const { return bits_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  void Release();

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace tidewatch::window::win32
