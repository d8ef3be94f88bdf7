// How a toolkit hands the window's events to the handlers of FfrmMain: the button and key sets
// of a mouse event, the three actions of the title's mouse, and one dispatch that abandons the
// one event whose handler fails, so that no exception unwinds through a toolkit's event loop;
// the window lives on and the next tick or click runs as usual.
#pragma once

#include <utility>

#include "stats/skip_on_failure.h"
#include "window/ffrm_main.h"

namespace tidewatch::window {

// Mouse button sets of a mouse event.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;
// Key sets of a mouse event.
inline constexpr int kShiftKey = 1;
inline constexpr int kCtrlKey = 2;
inline constexpr int kAltKey = 4;

enum class MouseAction { kDown, kMove, kUp };

// Runs an event's handler on `form`; nothing reaches a form that is not connected yet.
template <typename Handler>
void Dispatch(FfrmMain* form, Handler&& handler) {
  if (form == nullptr) {
    return;
  }
  SkipOnFailure([&] { std::forward<Handler>(handler)(*form); });
}

// The title label's press, move or release, with the pointer in twips from its corner.
inline void DispatchTitleMouse(FfrmMain* form, MouseAction action, int button, int shift, float x,
                               float y) {
  Dispatch(form, [=](FfrmMain& f) {
    switch (action) {
      case MouseAction::kDown:
        f.lblType_MouseDown(button, shift, x, y);
        break;
      case MouseAction::kMove:
        f.lblType_MouseMove(button, shift, x, y);
        break;
      case MouseAction::kUp:
        f.lblType_MouseUp(button, shift, x, y);
        break;
    }
  });
}

}  // namespace tidewatch::window
