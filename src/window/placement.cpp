/*
 * Computes the window's opening position from a work area, and tests a position's title strip
 * against each work area separately, all in twips.
 */
#include "window/placement.h"

#include <algorithm>

#include "window/layout.h"

namespace tidewatch::window {

float StartTop(const ScreenArea& workArea, float windowHeight) {
  return workArea.bottom - windowHeight - 20.0f;
}

float StartLeft(const ScreenArea& workArea, float windowWidth) {
  return workArea.right - windowWidth - 10.0f;
}

bool TitleStripReachable(float left, float top, std::span<const ScreenArea> workAreas) {
  const TwipsRect& strip = Design(ControlId::Picture1).rect;
  // The strip's rectangle is relative to the client area, so the frame is added to reach screen
  // coordinates.
  const double stripLeft = static_cast<double>(left) + kWindowDesign.frame + strip.left;
  const double stripTop = static_cast<double>(top) + kWindowDesign.frame + strip.top;
  const double stripRight = stripLeft + strip.width;
  const double stripBottom = stripTop + strip.height;
  const double stripArea = static_cast<double>(strip.width) * strip.height;
  return std::ranges::any_of(workAreas, [&](const ScreenArea& area) {
    const double width =
        std::min<double>(stripRight, area.right) - std::max<double>(stripLeft, area.left);
    const double height =
        std::min<double>(stripBottom, area.bottom) - std::max<double>(stripTop, area.top);
    // Both signs are checked because two negative overlaps would multiply to a positive area.
    // Exactly half passes: 2000 of 4000 by 300 gives 1,200,000 on both sides.
    return width > 0 && height > 0 && 2 * width * height >= stripArea;
  });
}

}  // namespace tidewatch::window
