// Which room each text that the window's logic writes has on the window: its label's box, less
// where the ink of a fixed caption beside it reaches into the box. The arithmetic is in
// text_fit.h; this picks the neighbours from the layout table, for every toolkit alike.
#pragma once

#include <functional>
#include <vector>

#include "window/controls.h"
#include "window/text_fit.h"

namespace tidewatch::window {

// A rectangle by its edges, in the window's client coordinates, in the toolkit's unit.
struct EdgeBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct LabelRoom {
  ControlId label;
  TextRoom room;
};

// For every visible label on the window whose text is written at run time: its room beside the
// visible fixed captions on the window. `boxOf` gives a label's box, `inkOf` where a fixed
// caption's ink lies; `gap` is kept between a number and a caption's ink.
std::vector<LabelRoom> RoomsOfWrittenTexts(const std::function<EdgeBox(ControlId)>& boxOf,
                                           const std::function<EdgeBox(ControlId)>& inkOf,
                                           double gap);

}  // namespace tidewatch::window
