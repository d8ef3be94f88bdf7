// How a label shows a text wider than the room it has, as plain arithmetic that any toolkit's
// label applies: the text is drawn condensed across, in the same face, size and alignment, so
// that every character stays inside the room and a number is always shown whole.
#pragma once

#include <algorithm>

namespace tidewatch::window {

// The horizontal scale for a text of `naturalWidth` in a room of `roomWidth` (any one unit): 1
// while it fits, so a text that fits is drawn as it always was; below 1 it is just narrow
// enough.
inline double CondensingScale(double naturalWidth, double roomWidth) {
  if (naturalWidth <= roomWidth || naturalWidth <= 0) {
    return 1;
  }
  return std::max(roomWidth, 0.0) / naturalWidth;
}

// The room of a label's text: its own box, less any part in which a neighbouring label's text
// lies, and a gap beside that text. Labels of the window overlap a little (a rate's box starts
// under its caption's colon), and a number drawn there would run into the caption. The
// neighbours' extents are where their texts' ink lies, in the box's own unit and coordinates.
struct TextRoom {
  double left;
  double right;
  double Width() const { return std::max(right - left, 0.0); }
};

inline TextRoom RoomBesideNeighbours(double boxLeft, double boxRight, double leftNeighbourInkRight,
                                     double rightNeighbourInkLeft, double gap) {
  return {std::max(boxLeft, leftNeighbourInkRight + gap),
          std::min(boxRight, rightNeighbourInkLeft - gap)};
}

}  // namespace tidewatch::window
