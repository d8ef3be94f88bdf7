// The Win32 window with its toolkit and the window's logic on a scripted interface table, as
// the window tests build it, and what they read of it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "scripted_table_source.h"
#include "stats/c_ip_helper.h"
#include "window/ffrm_main.h"
#include "window/win32/monitor_window.h"
#include "window/win32/win32_toolkit.h"

namespace tidewatch::window::win32 {

// What WM_GETTEXT gives, as a screen reader or another program reads the label.
inline std::wstring TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  SendMessageW(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  return text;
}

// Dispatches every message that comes for `duration`.
inline void Pump(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
}

class Win32WindowTest : public ::testing::Test {
 protected:
  Win32WindowTest()
      : script(std::make_shared<testing::TableScript>()),
        toolkit(window),
        form(toolkit, RegionalSeparators{}, [this] {
          return std::make_shared<stats::CIpHelper>(
              std::make_unique<testing::ScriptedTableSource>(script), nullptr);
        }) {
    script->standing = testing::Rows({testing::Row(24, 1000000, 2500)});
  }

  std::shared_ptr<testing::TableScript> script;
  MonitorWindow window{GetModuleHandleW(nullptr)};
  Win32Toolkit toolkit;
  FfrmMain form;
};

}  // namespace tidewatch::window::win32
