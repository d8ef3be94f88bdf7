#include "window/text_rooms.h"

#include <algorithm>

#include "window/layout.h"

namespace tidewatch::window {
namespace {

bool OnTheWindow(const ControlDesign& design) {
  return design.kind == ControlKind::kLabel && design.visible &&
         design.container == ControlId::FfrmMain;
}

}  // namespace

std::vector<LabelRoom> RoomsOfWrittenTexts(const std::function<EdgeBox(ControlId)>& boxOf,
                                           const std::function<EdgeBox(ControlId)>& inkOf,
                                           double gap) {
  // The neighbours' texts are fixed captions: where their ink lies now, it always lies. Each is
  // measured once, not once for every label beside it, as measuring a text is what costs.
  std::vector<EdgeBox> captionInks;
  for (const ControlDesign& other : WindowLayout()) {
    if (OnTheWindow(other) && !WrittenAtRunTime(other.id)) {
      captionInks.push_back(inkOf(other.id));
    }
  }
  std::vector<LabelRoom> rooms;
  for (const ControlDesign& design : WindowLayout()) {
    if (!OnTheWindow(design) || !WrittenAtRunTime(design.id)) {
      continue;
    }
    const EdgeBox box = boxOf(design.id);
    double leftInk = box.left - gap;
    double rightInk = box.right + gap;
    for (const EdgeBox& ink : captionInks) {
      if (ink.bottom <= box.top || ink.top >= box.bottom) {
        continue;
      }
      if (ink.right > box.left && ink.left < box.left) {
        leftInk = std::max(leftInk, ink.right);
      } else if (ink.left < box.right && ink.right > box.right) {
        rightInk = std::min(rightInk, ink.left);
      }
    }
    rooms.push_back({design.id, RoomBesideNeighbours(box.left, box.right, leftInk, rightInk, gap)});
  }
  return rooms;
}

}  // namespace tidewatch::window
