// The Windows meter as the program builds it, with a reader whose creation always fails, so
// that the tests can answer the start-up's Abort/Retry/Ignore box as a user would.
#include <windows.h>

#include <exception>
#include <memory>
#include <stdexcept>

#include "stats/c_ip_helper.h"
#include "window/ffrm_main.h"
#include "window/win32/monitor_window.h"
#include "window/win32/win32_toolkit.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace tidewatch;
  try {
    window::win32::MonitorWindow monitor(instance);
    window::win32::Win32Toolkit toolkit(monitor);
    window::FfrmMain form(toolkit, window::win32::SystemSeparators(),
                          []() -> std::shared_ptr<stats::CIpHelper> {
                            throw std::runtime_error("the interface table cannot be reached");
                          });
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
    return 1;
  }
}
