// The window's standing with the X11 window manager: its ICCCM state, its task-bar entry (the
// EWMH skip-taskbar state) and the requests that change them. Does nothing on other platforms,
// nor before the window has its native window.
#pragma once

#include <QWidget>

namespace tidewatch::window::qt {

void SetSkipTaskbar(QWidget& window, bool skip);
// Whether the window manager lists the window as one to leave out of task bars.
bool SkipsTaskbarOnX11(QWidget& window);

// Whether the window is a mapped X11 window the window manager manages.
bool MappedOnX11(QWidget& window);

// The window's state as the window manager sets it in WM_STATE; kWithdrawn also where there is
// none (the manager let go of the window, or it is not an X11 window).
enum class X11State { kWithdrawn, kNormal, kIconic };
X11State StateOnX11(QWidget& window);

// Whether the window manager shows the desktop, with the windows hidden for it
// (_NET_SHOWING_DESKTOP on the window's root).
bool ShowingDesktopOnX11(QWidget& window);

// The EWMH request to show and activate the window on behalf of the user, as a task bar asks
// it: managers that keep a client's own request waiting behind their focus rules take this one.
void AskToActivateForTheUser(QWidget& window);

// The ICCCM request to iconify the mapped window, which every manager takes.
void AskToIconify(QWidget& window);

}  // namespace tidewatch::window::qt
