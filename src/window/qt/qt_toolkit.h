// The Toolkit seam of the window's logic, implemented on the Qt monitor window.
#pragma once

#include "window/number_text.h"
#include "window/qt/monitor_window.h"
#include "window/toolkit.h"

namespace tidewatch::window::qt {

class QtToolkit final : public Toolkit {
 public:
  explicit QtToolkit(MonitorWindow& window) : window_(window) {}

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

// The thousands separator and decimal point of the user's locale.
RegionalSeparators SystemSeparators();

}  // namespace tidewatch::window::qt
