// The rule both toolkits hold their timers to: a tick that falls due while that timer's own
// handler still runs (waiting in one of the handler's passes of the event loop) is dropped, not
// queued, so a handler never runs inside itself. A table read that takes longer than Timer1's
// interval would otherwise start a refresh in every pass of the one before it, nesting without
// end. Ticks of the other timer and every other event still run nested in a handler's passes.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "window/controls.h"

namespace tidewatch::window {

class TimerTicks {
 public:
  // Runs `handler` for a tick of `timer`, unless a tick of it is being handled already.
  template <typename Handler>
  void Run(ControlId timer, Handler&& handler) {
    bool& running = running_[static_cast<size_t>(timer)];
    if (running) {
      return;
    }
    running = true;
    // Cleared also when the handler throws; the end of the program never comes back here.
    const Reset reset{running};
    std::forward<Handler>(handler)();
  }

  bool Running(ControlId timer) const { return running_[static_cast<size_t>(timer)]; }

 private:
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  };

  std::array<bool, kControlCount> running_{};
};

}  // namespace tidewatch::window
