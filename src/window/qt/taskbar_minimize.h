// Minimizing on X11 so that every task bar lists the window while it is minimized, and only
// then: one rule, followed for the glyph and for a minimize the desktop makes by its own means
// (its shortcut, a panel's button, another program's request).
//
// Task bars watch only the windows they list, so a window that leaves the skip-taskbar state
// while it is mapped goes unseen until the window manager's list of clients changes. The window
// therefore leaves that list and comes back to it: withdrawn, then, once the window manager has
// let go of it, mapped again minimized, without the skip-taskbar state. Every task bar reads
// the list anew and finds a minimized window to list. The task-bar state follows the state the
// manager gives the window, never Qt's view of it: on its way back Qt reports the window normal
// for a moment between the manager's two writes, and a skip-taskbar request sent then makes
// some managers show the window again (mutter) or keep it out of the list (marco).
//
// Show desktop is the exception: a window the manager hid for it stays as the manager left it,
// listed while iconic, until the manager shows it again. The manager may end show desktop
// before it shows its windows, so the end of it is no sign that the window stays iconic.
#pragma once

#include <QTimer>
#include <QWidget>

namespace tidewatch::window::qt {

class TaskbarMinimize {
 public:
  explicit TaskbarMinimize(QWidget& window);

  // The glyph's minimize.
  void Minimize();
  // Out of minimized, also from a minimize under way: shown, raised and active. Nothing before
  // the window's first show.
  void BringBack();
  // The window's state or the manager's view of it changed; the rule is applied once the
  // events of the moment are all in.
  void StateChanged() { settle_.start(); }

 private:
  enum class Phase { kShown, kWithdrawing, kReturning, kMinimized, kRestoring };
  void KeepInStep();
  void Withdraw();
  void ReturnMinimized();

  QWidget& window_;
  Phase phase_ = Phase::kShown;
  QTimer settle_;
  // Runs while the window waits in a phase for the manager, which may never answer.
  QTimer phaseDeadline_;
  // Whether the manager, which mapped the returning window shown, was asked to iconify it.
  bool askedToIconify_ = false;
};

}  // namespace tidewatch::window::qt
