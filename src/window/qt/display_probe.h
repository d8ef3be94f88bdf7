// Whether a display server answers, asked before Qt is started: Qt itself cannot be asked
// without aborting the program when none does.
#pragma once

namespace tidewatch::window::qt {

// An X server accepts a connection at $DISPLAY.
bool X11DisplayAnswers();

// A Wayland compositor accepts a connection at $WAYLAND_DISPLAY, a socket name relative to
// $XDG_RUNTIME_DIR or an absolute path.
bool WaylandDisplayAnswers();

// Qt has a platform plugin that answers to the name ("wayland", "xcb"), in its plugin folders
// or those the environment adds; asked before Qt is started, which aborts on a name it lacks.
bool QtHasPlatformPlugin(const char* name);

}  // namespace tidewatch::window::qt
