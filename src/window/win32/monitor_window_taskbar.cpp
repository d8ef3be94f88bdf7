// The task-bar entry: the window has none, except while minimized, when the desktop offers no
// other way back; its extended style is changed as it is minimized and restored.
#include "window/win32/monitor_window.h"
#include "window/win32/monitor_window_parts.h"

namespace tidewatch::window::win32 {

bool MonitorWindow::ShowsMinimized() const {
  return minimizedHidden_ || IsIconic(window_);
}

void MonitorWindow::Minimize() {
  if (ShowsMinimized()) {
    return;
  }
  SetTaskbarEntry(true);
  if (IsWindowVisible(window_)) {
    ShowWindow(window_, SW_MINIMIZE);
  } else {
    minimizedHidden_ = true;  // shown minimized
  }
}

void MonitorWindow::Restore() {
  if (minimizedHidden_) {
    minimizedHidden_ = false;
    SetTaskbarEntry(false);
  } else if (IsIconic(window_)) {
    ShowWindow(window_, SW_RESTORE);
  }
}

UINT MonitorWindow::BringBackMessage() {
  static const UINT message = RegisterWindowMessageW(L"TidewatchMeterBringBack");
  return message;
}

LRESULT MonitorWindow::OnBringBack() {
  Restore();
  if (IsWindowVisible(window_) != FALSE) {
    // The entry is settled now rather than by the message that a restore posts: hiding the
    // window for that change once it is in front would take it out of the front again.
    SetTaskbarEntry(IsIconic(window_) != FALSE);
    SetForegroundWindow(window_);
  }
  return 0;
}

void MonitorWindow::SetTaskbarEntry(bool entry) {
  if (taskbarEntry_ == entry) {
    return;
  }
  taskbarEntry_ = entry;
  // The task bar takes note of these styles when a window is shown, so a shown window is
  // hidden for the change and shown again as it was.
  const bool visible = IsWindowVisible(window_) != FALSE;
  const bool iconic = IsIconic(window_) != FALSE;
  const RECT place = normalRect_;
  if (visible) {
    ShowWindow(window_, SW_HIDE);
  }
  LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
  style = entry ? (style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW
                : (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
  SetWindowLongPtrW(window_, GWL_EXSTYLE, style);
  if (visible) {
    ShowWindow(window_, iconic ? SW_SHOWMINNOACTIVE : SW_SHOWNA);
    // A window manager may place the window it is shown anew, as if it had just been created
    // (openbox under Wine puts it in the middle of the screen now and then), or restore it
    // elsewhere; it goes back to where it was, or to where it was moved while minimized.
    if (!iconic) {
      SetWindowPos(window_, nullptr, place.left, place.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

void MonitorWindow::OnWindowPosChanged() {
  // Hidden, the window moves only where the program puts it; shown while its entry changes, a
  // window manager may put it elsewhere for a moment.
  if (!IsIconic(window_) && (!taskbarEntry_ || !IsWindowVisible(window_))) {
    GetWindowRect(window_, &normalRect_);
  }
}

LRESULT MonitorWindow::OnSize(WPARAM kind) {
  // Minimized or restored by the desktop's own means too: the task-bar entry follows.
  if (kind == SIZE_MINIMIZED && !taskbarEntry_) {
    PostMessageW(window_, kTaskbarEntryMessage, TRUE, 0);
  } else if (kind == SIZE_RESTORED && taskbarEntry_) {
    PostMessageW(window_, kTaskbarEntryMessage, FALSE, 0);
  }
  return 0;
}

LRESULT MonitorWindow::OnTaskbarEntry(WPARAM wanted) {
  // Only if the state still calls for it when the message arrives.
  const bool iconic = IsIconic(window_) != FALSE;
  if ((wanted != FALSE) == iconic) {
    SetTaskbarEntry(iconic);
  }
  return 0;
}

}  // namespace tidewatch::window::win32
