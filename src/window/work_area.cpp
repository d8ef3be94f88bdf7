#include "window/work_area.h"

#include <algorithm>
#include <limits>

namespace tidewatch::window {
namespace {

// A property's number as a pixel count, where a client wrote nonsense as well.
int Pixels(uint32_t number) {
  return static_cast<int>(std::min<uint32_t>(number, std::numeric_limits<int16_t>::max()));
}

PixelBox Band(const EdgeStrut& strut, int desktopWidth, int desktopHeight) {
  const int end = strut.last + 1;
  switch (strut.edge) {
    case EdgeStrut::Edge::kLeft:
      return {0, strut.first, strut.thickness, end};
    case EdgeStrut::Edge::kRight:
      return {desktopWidth - strut.thickness, strut.first, desktopWidth, end};
    case EdgeStrut::Edge::kTop:
      return {strut.first, 0, end, strut.thickness};
    case EdgeStrut::Edge::kBottom:
      return {strut.first, desktopHeight - strut.thickness, end, desktopHeight};
  }
  return {};
}

bool Overlap(const PixelBox& a, const PixelBox& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace

std::optional<WindowStruts> StrutsFromProperty(std::span<const uint32_t> numbers, int desktopWidth,
                                               int desktopHeight) {
  using Edge = EdgeStrut::Edge;
  constexpr size_t kPartial = 12;
  constexpr size_t kWholeEdges = 4;
  if (numbers.size() != kPartial && numbers.size() != kWholeEdges) {
    return std::nullopt;
  }
  const bool partial = numbers.size() == kPartial;
  const auto stretch = [&](size_t index, int edgeLength) {
    return partial ? Pixels(numbers[index]) : (index % 2 == 0 ? 0 : edgeLength - 1);
  };
  WindowStruts struts;
  struts.bands[0] = {Edge::kLeft, Pixels(numbers[0]), stretch(4, desktopHeight),
                     stretch(5, desktopHeight)};
  struts.bands[1] = {Edge::kRight, Pixels(numbers[1]), stretch(6, desktopHeight),
                     stretch(7, desktopHeight)};
  struts.bands[2] = {Edge::kTop, Pixels(numbers[2]), stretch(8, desktopWidth),
                     stretch(9, desktopWidth)};
  struts.bands[3] = {Edge::kBottom, Pixels(numbers[3]), stretch(10, desktopWidth),
                     stretch(11, desktopWidth)};
  return struts;
}

PixelBox MonitorLessStruts(const PixelBox& monitor, int desktopWidth, int desktopHeight,
                           std::span<const EdgeStrut> bands) {
  PixelBox area = monitor;
  for (const EdgeStrut& strut : bands) {
    if (strut.thickness <= 0) {
      continue;
    }
    const PixelBox band = Band(strut, desktopWidth, desktopHeight);
    if (!Overlap(band, monitor)) {
      continue;
    }
    PixelBox cut = area;
    switch (strut.edge) {
      case EdgeStrut::Edge::kLeft:
        cut.left = std::max(cut.left, band.right);
        break;
      case EdgeStrut::Edge::kRight:
        cut.right = std::min(cut.right, band.left);
        break;
      case EdgeStrut::Edge::kTop:
        cut.top = std::max(cut.top, band.bottom);
        break;
      case EdgeStrut::Edge::kBottom:
        cut.bottom = std::min(cut.bottom, band.top);
        break;
    }
    if (cut.left < cut.right && cut.top < cut.bottom) {
      area = cut;
    }
  }
  return area;
}

}  // namespace tidewatch::window
