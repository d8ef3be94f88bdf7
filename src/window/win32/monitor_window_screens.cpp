// The screens the window lives on: their work areas, and the messages that tell the window of a
// change of the monitors, their resolution or the task bars on them.
#include "window/win32/monitor_window.h"
#include "window/win32/monitor_window_parts.h"

namespace tidewatch::window::win32 {
namespace {

BOOL CALLBACK CollectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM workAreas) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) {
    reinterpret_cast<std::vector<RECT>*>(workAreas)->push_back(
        (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? MonitorWindow::PrimaryWorkArea()
                                                   : info.rcWork);
  }
  return TRUE;
}

}  // namespace

RECT MonitorWindow::PrimaryWorkArea() {
  // The system parameter is the primary monitor's work area; Wine keeps one that is set there
  // out of the monitor's own information, so it is asked first.
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left &&
      work.bottom > work.top) {
    return work;
  }
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // The primary monitor holds the origin of the virtual screen.
  if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) {
    return info.rcWork;
  }
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

std::vector<RECT> MonitorWindow::WorkAreas() {
  std::vector<RECT> workAreas;
  EnumDisplayMonitors(nullptr, nullptr, &CollectWorkArea, reinterpret_cast<LPARAM>(&workAreas));
  return workAreas;
}

LRESULT MonitorWindow::OnScreensChanged() {
  Dispatch([](FfrmMain& form) { form.Screens_Changed(); });
  return 0;
}

}  // namespace tidewatch::window::win32
