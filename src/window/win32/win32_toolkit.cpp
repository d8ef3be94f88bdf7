/*
 * Carries out what the program asks of its window and of the system: captions, position, state,
 * pending events, message boxes and regional separators. Window requests go on to the window
 * object, and positions and sizes are converted between its pixels and the program's twips at the
 * window's current DPI, so nothing is cached here. Message boxes are translated both ways, from
 * the request to a Win32 style and from the pressed button back to a result. Handling events and
 * showing a box both dispatch messages, so handlers can run before those calls return.
 */
#include "window/win32/win32_toolkit.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "window/pixel_layout.h"
#include "window/win32/common_controls.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {
namespace {

// The position of the default button among the box's buttons, from 1.
int DefaultButtonPosition(const MessageBoxRequest& request) {
  // Only the three-button box has a choice: kRetry is 2 and kIgnore 3. A default that is not among
  // the buttons falls back to the first.
  if (request.buttons == MessageButtons::kAbortRetryIgnore) {
    switch (request.defaultButton) {
      case MessageResult::kRetry:
        return 2;
      case MessageResult::kIgnore:
        return 3;
      default:
        return 1;
    }
  }
  return 1;
}

// The text of one locale item; `fallback` when it cannot be read, or when it is empty and an
// empty one is not allowed.
std::u16string LocaleText(const wchar_t* localeName, LCTYPE item, std::u16string_view fallback,
                          bool mayBeEmpty) {
  // Separators are at most three characters and a terminator (the system's own limit is 4).
  std::array<wchar_t, 8> buffer{};
  const int length =
      GetLocaleInfoEx(localeName, item, buffer.data(), static_cast<int>(buffer.size()));
  // The length counts the terminator and is 0 on failure. So "," gives 2, of which one character
  // is kept, and an empty text gives 1.
  if (length <= 0 || (length == 1 && !mayBeEmpty)) {
    return std::u16string(fallback);
  }
  return FromWide(std::wstring_view(buffer.data(), static_cast<size_t>(length - 1)));
}

}  // namespace

std::u16string Win32Toolkit::Caption(ControlId label) const {
  return window_.Caption(label);
}

void Win32Toolkit::SetCaption(ControlId label, std::u16string_view text) {
  window_.SetCaption(label, text);
}

// Empties the thread's queue without waiting. Timer, paint and mouse handlers run inside this
// call, so the caller's state may have changed when it returns.
void Win32Toolkit::ProcessPendingEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Posted again, so that every loop out to the outermost one sees it and ends too.
      PostQuitMessage(static_cast<int>(message.wParam));
      // Going on would fetch the quit message just posted again and again, and the loop would not
      // end.
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The box belongs to the window and runs its own message loop, so timers and painting go on until
// it is answered. The texts and the scope are locals because they have to last until the box
// closes.
MessageResult Win32Toolkit::ShowMessage(const MessageBoxRequest& request) {
  const std::wstring text = ToWide(request.text);
  const std::wstring title = ToWide(request.title);
  const CommonControlsScope currentLook;
  return FromMessageBoxResult(
      MessageBoxW(window_.Handle(), text.c_str(), title.c_str(), MessageBoxStyle(request)));
}

namespace {

// The window's DPI is used for every screen, whatever that screen's own, so that the areas share
// one scale with Left and Top.
ScreenArea InTwips(const RECT& area, int dpi) {
  return {PixelsToTwips(area.left, dpi), PixelsToTwips(area.top, dpi),
          PixelsToTwips(area.right, dpi), PixelsToTwips(area.bottom, dpi)};
}

}  // namespace

ScreenArea Win32Toolkit::PrimaryWorkArea() const {
  return InTwips(MonitorWindow::PrimaryWorkArea(), window_.Dpi());
}
std::vector<ScreenArea> Win32Toolkit::WorkAreas() const {
  std::vector<ScreenArea> areas;
  for (const RECT& area : MonitorWindow::WorkAreas()) {
    areas.push_back(InTwips(area, window_.Dpi()));
  }
  return areas;
}

void Win32Toolkit::SetWindowTitle(std::u16string_view text) {
  SetWindowTextW(window_.Handle(), ToWide(text).c_str());
}

float Win32Toolkit::Left() const {
  return PixelsToTwips(window_.OuterRect().left, window_.Dpi());
}
float Win32Toolkit::Top() const {
  return PixelsToTwips(window_.OuterRect().top, window_.Dpi());
}
// Each setter takes the other coordinate from the window as it is now, so setting Left and then
// Top makes two moves, the second starting from the result of the first.
void Win32Toolkit::SetLeft(float twips) {
  window_.MoveTo(TwipsToPixels(twips, window_.Dpi()), window_.OuterRect().top);
}
void Win32Toolkit::SetTop(float twips) {
  window_.MoveTo(window_.OuterRect().left, TwipsToPixels(twips, window_.Dpi()));
}
float Win32Toolkit::Width() const {
  const RECT outer = window_.OuterRect();
  return PixelsToTwips(outer.right - outer.left, window_.Dpi());
}
float Win32Toolkit::Height() const {
  const RECT outer = window_.OuterRect();
  return PixelsToTwips(outer.bottom - outer.top, window_.Dpi());
}

// A window minimized while hidden counts as minimized too, though the system does not yet show it
// so.
WindowState Win32Toolkit::State() const {
  return window_.ShowsMinimized() ? WindowState::kMinimized : WindowState::kNormal;
}

// Any state but kMinimized restores. Asking for the state the window already has changes nothing.
void Win32Toolkit::SetState(WindowState state) {
  if (state == WindowState::kMinimized) {
    window_.Minimize();
  } else {
    window_.Restore();
  }
}

// The steady clock does not jump when the system time is set, so differences between two readings
// hold.
std::chrono::steady_clock::time_point Win32Toolkit::Now() const {
  return std::chrono::steady_clock::now();
}

void Win32Toolkit::ResetMousePointer() {
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void Win32Toolkit::EndProgram() {
  // Nothing is open and nothing is saved: leave without unwinding, so no handler resumes.
  ExitProcess(0);
}

// A critical abort-retry-ignore box with kRetry as default gives MB_ABORTRETRYIGNORE | MB_ICONHAND
// | MB_DEFBUTTON2, which is 0x2 + 0x10 + 0x100 = 0x112.
UINT MessageBoxStyle(const MessageBoxRequest& request) {
  UINT style = request.buttons == MessageButtons::kAbortRetryIgnore ? MB_ABORTRETRYIGNORE : MB_OK;
  if (request.icon == MessageIcon::kCritical) {
    style |= MB_ICONHAND;
  }
  switch (DefaultButtonPosition(request)) {
    case 2:
      style |= MB_DEFBUTTON2;
      break;
    case 3:
      style |= MB_DEFBUTTON3;
      break;
    default:
      style |= MB_DEFBUTTON1;
      break;
  }
  return style;
}

// A box that could not be shown returns 0, which ends up as kOther.
MessageResult FromMessageBoxResult(int result) {
  switch (result) {
    case IDOK:
      return MessageResult::kOk;
    case IDABORT:
      return MessageResult::kAbort;
    case IDRETRY:
      return MessageResult::kRetry;
    case IDIGNORE:
      return MessageResult::kIgnore;
    default:
      return MessageResult::kOther;
  }
}

RegionalSeparators LocaleSeparators(const wchar_t* localeName) {
  const RegionalSeparators defaults;
  // Regional settings may group digits with nothing at all; a number needs its decimal point.
  return {LocaleText(localeName, LOCALE_STHOUSAND, defaults.thousands, /*mayBeEmpty=*/true),
          LocaleText(localeName, LOCALE_SDECIMAL, defaults.decimal, /*mayBeEmpty=*/false)};
}

// Asks the system on each call, so a change in the user's regional settings can show at the next
// one.
RegionalSeparators SystemSeparators() {
  return LocaleSeparators(LOCALE_NAME_USER_DEFAULT);
}

}  // namespace tidewatch::window::win32
