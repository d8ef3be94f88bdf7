// The task-bar entry of a top-level window on X11 (the EWMH skip-taskbar state). Does nothing
// on other platforms, nor before the window has its native window.
#pragma once

#include <QWidget>
#include <optional>

namespace tidewatch::window::qt {

void SetSkipTaskbar(QWidget& window, bool skip);

// Whether the window is a mapped X11 window the window manager manages.
bool MappedOnX11(QWidget& window);
// Whether the window manager has let go of the window after it was hidden (its WM_STATE gone
// or Withdrawn), so that mapping it again is a new window to the desktop.
bool WithdrawnOnX11(QWidget& window);
}  // namespace tidewatch::window::qt
