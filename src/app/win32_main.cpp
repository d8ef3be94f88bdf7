// The meter program on Windows: builds the monitor window hidden, runs its load handler, shows
// it and runs the message loop until the exit glyph ends the program.
#include <windows.h>

#include <exception>
#include <memory>

#include "stats/c_ip_helper.h"
#include "window/ffrm_main.h"
#include "window/win32/monitor_window.h"
#include "window/win32/win32_toolkit.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace tidewatch;
  try {
    window::win32::MonitorWindow monitor(instance);
    window::win32::Win32Toolkit toolkit(monitor);
    auto notifier = std::make_shared<window::win32::MessageBoxNotifier>(toolkit);
    window::FfrmMain form(toolkit, window::win32::SystemSeparators(),
                          [notifier] { return std::make_shared<stats::CIpHelper>(notifier); });
    monitor.Connect(form);

    form.Form_Load();
    monitor.Show();
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  } catch (const std::exception&) {
    return 1;  // the system refused the window: there is nothing to show anything in
  }
}
