/*
 * Finds how far the text of each label written at run time may reach to either side before it
 * meets a fixed caption. The layout table supplies the labels and the two callbacks their edges,
 * so the rules hold in any unit.
 */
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
  std::vector<LabelRoom> rooms;
  for (const ControlDesign& design : WindowLayout()) {
    if (!OnTheWindow(design) || !WrittenAtRunTime(design.id)) {
      continue;
    }
    const EdgeBox box = boxOf(design.id);
    // One gap outside the box means no neighbour: a box from 100 to 160 with gap 1 starts at 99
    // and 161, which gives back the whole box.
    double leftInk = box.left - gap;
    double rightInk = box.right + gap;
    for (const ControlDesign& other : WindowLayout()) {
      if (!OnTheWindow(other) || WrittenAtRunTime(other.id)) {
        continue;
      }
      // The neighbours' texts are fixed captions: where their ink lies now, it always lies.
      const EdgeBox ink = inkOf(other.id);
      if (ink.bottom <= box.top || ink.top >= box.bottom) {
        continue;
      }
      // Ink from 60 to 104 crosses the left edge of that box, so its room starts at 105.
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
