// The seam between the window's logic and the windowing toolkit. The Qt and the Win32 adapters
// implement it for the program; tests use a scripted fake.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "window/controls.h"

namespace tidewatch::window {

enum class MessageButtons { kOk, kAbortRetryIgnore };
enum class MessageIcon { kNone, kCritical };
enum class MessageResult { kOk, kAbort, kRetry, kIgnore, kOther };

struct MessageBoxRequest {
  std::u16string text;  // lines separated by "\r\n"
  std::u16string title;
  MessageButtons buttons = MessageButtons::kOk;
  MessageIcon icon = MessageIcon::kNone;
  MessageResult defaultButton = MessageResult::kOk;
};

enum class WindowState { kNormal, kMinimized };

// A rectangle of the screens in twips, in the coordinates of the window's Left and Top: x to the
// right, y downwards; right and bottom are the first twips outside it.
struct ScreenArea {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  virtual std::u16string Caption(ControlId label) const = 0;
  virtual void SetCaption(ControlId label, std::u16string_view text) = 0;

  // One pass of the event loop: dispatches every event waiting now, nested, then returns.
  virtual void ProcessPendingEvents() = 0;

  // Modal; returns the button the user chose.
  virtual MessageResult ShowMessage(const MessageBoxRequest& request) = 0;

  // The primary screen's work area: the screen less the task bars, panels and docks the desktop
  // keeps on it; the whole primary screen where the desktop tells no work area.
  virtual ScreenArea PrimaryWorkArea() const = 0;
  // The work area of every screen, the primary's among them; empty while there is no screen.
  virtual std::vector<ScreenArea> WorkAreas() const = 0;

  // The window's outer rectangle, in twips. Writing Left or Top moves the window at once. While
  // minimized it is the rectangle the window comes back to when restored.
  virtual float Left() const = 0;
  virtual float Top() const = 0;
  virtual void SetLeft(float twips) = 0;
  virtual void SetTop(float twips) = 0;
  virtual float Width() const = 0;
  virtual float Height() const = 0;

  // The top-level window's own title, which it does not draw: the task bar, the window switcher
  // and screen readers show it. The window is built with lblType's designed caption as title.
  virtual void SetWindowTitle(std::u16string_view text) = 0;

  virtual WindowState State() const = 0;
  virtual void SetState(WindowState state) = 0;

  // A monotonic clock: it never goes back and does not follow changes of the wall-clock time.
  // The meter measures its intervals with it.
  virtual std::chrono::steady_clock::time_point Now() const = 0;

  // Back to the default mouse pointer for the whole application.
  virtual void ResetMousePointer() = 0;

  // Ends the program at once: no handler resumes, nothing runs after it. The fake toolkit
  // throws an exception that is not a std::exception, so the window's own failure guards
  // (which catch std::exception) never swallow it.
  [[noreturn]] virtual void EndProgram() = 0;
};

}  // namespace tidewatch::window
