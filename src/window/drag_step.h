// One step of dragging the window by its title text.
#pragma once

namespace tidewatch::window {

// The new Left (or Top) of the window when the pointer, grabbed at `anchor` on the title label,
// is now at `pointer` on it: the window moves by the pointer's travel, so that the grabbed
// point follows the pointer. Computed in double and rounded once to float, as the window keeps
// its position in single precision; no bounds apply.
inline float DraggedPosition(float position, float anchor, float pointer) {
  return static_cast<float>(static_cast<double>(position) -
                            (static_cast<double>(anchor) - static_cast<double>(pointer)));
}

}  // namespace tidewatch::window
