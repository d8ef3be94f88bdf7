#include "window/qt/taskbar_minimize.h"

#include "window/qt/x11_taskbar.h"

namespace tidewatch::window::qt {
namespace {

// A window manager that has not let go of the window, or not made it iconic, by then never
// will; the window goes on without it.
constexpr int kLongestWaitMs = 1000;

}  // namespace

TaskbarMinimize::TaskbarMinimize(QWidget& window) : window_(window) {
  settle_.setSingleShot(true);
  settle_.setInterval(0);
  QObject::connect(&settle_, &QTimer::timeout, &window_, [this] { KeepInStep(); });
  phaseDeadline_.setSingleShot(true);
  phaseDeadline_.setInterval(kLongestWaitMs);
  QObject::connect(&phaseDeadline_, &QTimer::timeout, &window_, [this] { KeepInStep(); });
}

void TaskbarMinimize::Minimize() {
  if (!MappedOnX11(window_)) {
    SetSkipTaskbar(window_, false);
    window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
    return;
  }
  if (phase_ == Phase::kShown) {
    Withdraw();
  }
}

void TaskbarMinimize::BringBack() {
  const bool minimizing = phase_ == Phase::kWithdrawing;
  if (!window_.isVisible() && !minimizing) {
    return;  // not shown yet
  }
  // Until the manager shows it, an iconic state read is the minimize being undone, not a new
  // one.
  phase_ = Phase::kRestoring;
  phaseDeadline_.start();
  if (StateOnX11(window_) == X11State::kIconic) {
    // As a task bar brings a window back: the manager restores, raises and activates it, and
    // Qt follows. Qt's own way, mapping it again, leaves some managers (muffin) iconifying it
    // once more when they see it shown.
    AskToActivateForTheUser(window_);
    return;
  }
  window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
  window_.show();
  window_.raise();
  window_.activateWindow();
}

void TaskbarMinimize::Withdraw() {
  phase_ = Phase::kWithdrawing;
  phaseDeadline_.start();
  window_.hide();
}

void TaskbarMinimize::ReturnMinimized() {
  phase_ = Phase::kReturning;
  askedToIconify_ = false;
  phaseDeadline_.start();
  window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
  window_.show();  // mapped as iconic; the window writes its task-bar state before the map
}

void TaskbarMinimize::KeepInStep() {
  const X11State state = StateOnX11(window_);
  // Told by the deadline itself, not by a clock read: a coarse timer may fire a little early,
  // and a phase that took it for too soon would have nothing left to end it.
  const bool waitedLongest = !phaseDeadline_.isActive();
  switch (phase_) {
    case Phase::kShown:
      if (state == X11State::kIconic && window_.isVisible()) {
        if (ShowingDesktopOnX11(window_)) {
          // Hidden for show desktop, which the manager ends by showing it again; listed
          // meanwhile, for a show desktop ended otherwise (another window brought back).
          // Mapped anew it would be a new window, for which managers (mutter, marco, muffin)
          // end show desktop and leave every window it hid minimized.
          phase_ = Phase::kMinimized;
          break;
        }
        Withdraw();  // minimized by the desktop's own means: the same way back into the list
        return;
      }
      break;
    case Phase::kWithdrawing:
      if (state == X11State::kWithdrawn || waitedLongest) {
        ReturnMinimized();
      }
      return;
    case Phase::kReturning:
      if (state == X11State::kIconic) {
        phase_ = Phase::kMinimized;
        phaseDeadline_.stop();
      } else if (waitedLongest) {
        phase_ = Phase::kShown;  // the manager keeps it shown: it is a shown window again
      } else {
        if (state == X11State::kNormal && !askedToIconify_) {
          // Now and then marco maps the window shown, its initial state unread; asked once
          // more, it makes it iconic.
          askedToIconify_ = true;
          AskToIconify(window_);
        }
        return;
      }
      break;
    case Phase::kMinimized:
      if (state == X11State::kNormal) {
        phase_ = Phase::kShown;  // restored, from the task bar or by any other means
      }
      break;
    case Phase::kRestoring:
      if (state == X11State::kNormal || waitedLongest) {
        phase_ = Phase::kShown;
        phaseDeadline_.stop();
        break;
      }
      return;
  }
  // Listed while minimized, and only then.
  if (state == X11State::kWithdrawn) {
    return;
  }
  const bool skip = state != X11State::kIconic;
  if (SkipsTaskbarOnX11(window_) != skip) {
    SetSkipTaskbar(window_, skip);
  }
}

}  // namespace tidewatch::window::qt
