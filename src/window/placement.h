// Where the window opens, and when a change of the screens must bring it back there.
#pragma once

#include <span>

#include "window/toolkit.h"

namespace tidewatch::window {

// The start position's Top and Left: the window's bottom edge 20 twips above the bottom of the
// work area and its right edge 10 twips short of its right edge. Each subtraction rounds to
// single precision, as the window keeps its position; no bounds apply.
float StartTop(const ScreenArea& workArea, float windowHeight);
float StartLeft(const ScreenArea& workArea, float windowWidth);

// Whether the title strip of a window whose outer top-left corner is at (left, top) lies at
// least half inside one of the work areas, so that the user can still grab its title text.
bool TitleStripReachable(float left, float top, std::span<const ScreenArea> workAreas);

}  // namespace tidewatch::window
