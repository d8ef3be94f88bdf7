// The Toolkit seam of the window's logic, implemented on the Win32 monitor window.
#pragma once

#include <windows.h>

#include <chrono>

#include "window/number_text.h"
#include "window/toolkit.h"
#include "window/win32/monitor_window.h"

namespace tidewatch::window::win32 {

class Win32Toolkit final : public Toolkit {
 public:
  explicit Win32Toolkit(MonitorWindow& window) : window_(window) {}

  std::u16string Caption(ControlId label) const override;
  void SetCaption(ControlId label, std::u16string_view text) override;
  void ProcessPendingEvents() override;
  MessageResult ShowMessage(const MessageBoxRequest& request) override;
  ScreenArea PrimaryWorkArea() const override;
  std::vector<ScreenArea> WorkAreas() const override;
  void SetWindowTitle(std::u16string_view text) override;
  float Left() const override;
  float Top() const override;
  void SetLeft(float twips) override;
  void SetTop(float twips) override;
  float Width() const override;
  float Height() const override;
  WindowState State() const override;
  void SetState(WindowState state) override;
  std::chrono::steady_clock::time_point Now() const override;
  void ResetMousePointer() override;
  [[noreturn]] void EndProgram() override;

 private:
  MonitorWindow& window_;
};

// The MessageBoxW style for a request: buttons, icon and default button.
UINT MessageBoxStyle(const MessageBoxRequest& request);
// The button a MessageBoxW result names; 0 (the box could not be shown) and others: kOther.
MessageResult FromMessageBoxResult(int result);

// The thousands separator and decimal point of a locale by name; nullptr: the user's own
// regional settings. A locale that cannot be read gives the comma and point defaults.
RegionalSeparators LocaleSeparators(const wchar_t* localeName);
RegionalSeparators SystemSeparators();

}  // namespace tidewatch::window::win32
