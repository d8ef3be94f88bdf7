// The open-file limit at start: the toolkit aborts the program, or maps a window it never
// paints, when it runs out of descriptors, so the meter makes room first and asks whether it
// has enough.
#pragma once

#include <cstddef>

namespace tidewatch::window::qt {

struct DescriptorRoom {
  size_t limit = 0;  // the soft limit once raised; 0 where it could not be read
  size_t open = 0;   // descriptors open now
  size_t needed = 0;
  bool Enough() const { return limit == 0 || limit >= open + needed; }
};

// The descriptors the meter needs beside those open at its start. Measured on X11 with the
// accessibility bridge on: 11 held at work (the X connection, the session bus twice, the
// accessibility bus, the event loop's wake-ups, the reader's netlink socket) and one more for a
// moment at each paint (the shared-memory image); one fewer and the window maps black, four
// fewer and the toolkit aborts. Twice that leaves room for what a desktop adds (an input
// method, a platform theme's connections).
inline constexpr size_t kDescriptorsNeeded = 24;

// Raises the soft limit on open descriptors to the hard limit, and tells how much room there is.
DescriptorRoom RaiseDescriptorLimit(size_t needed = kDescriptorsNeeded);

}  // namespace tidewatch::window::qt
