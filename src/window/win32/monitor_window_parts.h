// What the files of the monitor window share: the message that settles the task-bar entry and
// a label's window text.
#pragma once

#include <windows.h>

#include <string>

#include "window/pixel_layout.h"
#include "window/win32/monitor_window.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {

// Posted to give or take the task-bar entry once a change of the window state has settled.
constexpr UINT kTaskbarEntryMessage = WM_APP + 1;

inline RECT ToRect(const PixelRect& rect) {
  return RECT{rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
}

inline std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return FromWide(text);
}

}  // namespace tidewatch::window::win32
