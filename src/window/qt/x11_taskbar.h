// The task-bar entry of a top-level window on X11 (the EWMH skip-taskbar state). Does nothing
// on other platforms, nor before the window has its native window.
#pragma once

#include <QWidget>

namespace tidewatch::window::qt {

void SetSkipTaskbar(QWidget& window, bool skip);

}  // namespace tidewatch::window::qt
