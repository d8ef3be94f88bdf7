// A monitor's work area on a desktop of several monitors: the monitor less the bands its docks
// and panels reserve along the edges of the whole desktop (EWMH struts). The desktop's one
// published work area cannot say this once the monitors differ in size or place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tidewatch::window {

// A rectangle in device pixels; right and bottom are the first pixels outside it.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PixelBox&) const = default;
};

// A band reserved along an edge of the whole desktop: its thickness from that edge and the
// stretch of the edge it covers, first and last pixel included, as _NET_WM_STRUT_PARTIAL has it.
struct EdgeStrut {
  enum class Edge { kLeft, kRight, kTop, kBottom };
  Edge edge = Edge::kBottom;
  int thickness = 0;
  int first = 0;
  int last = 0;
};

// The bands of one window's struts: twelve numbers of _NET_WM_STRUT_PARTIAL (left, right, top,
// bottom, then each edge's first and last pixel) or four of the older _NET_WM_STRUT, which cover
// their whole edges. Nothing for any other count.
struct WindowStruts {
  EdgeStrut bands[4];
};
std::optional<WindowStruts> StrutsFromProperty(std::span<const uint32_t> numbers, int desktopWidth,
                                               int desktopHeight);

// The monitor less every band that reaches into it. A band that would leave nothing of the
// monitor (one along an edge between two monitors, which EWMH cannot express) is not taken.
PixelBox MonitorLessStruts(const PixelBox& monitor, int desktopWidth, int desktopHeight,
                           std::span<const EdgeStrut> bands);

}  // namespace tidewatch::window
