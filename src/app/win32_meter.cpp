/*
 * Carries one start of the meter through to its exit status. The start-up lock is taken before the
 * search for a running meter and kept until this start's own window is shown. The window, toolkit,
 * notifier and form are then built in order of dependence, as locals that outlive the message
 * loop.
 */
#include "app/win32_meter.h"

#include <exception>
#include <memory>
#include <string>

#include "app/win32_running_meter.h"
#include "window/ffrm_main.h"
#include "window/not_supported_box.h"
#include "window/win32/monitor_window.h"
#include "window/win32/win32_toolkit.h"

namespace tidewatch::app {

int RunWin32Meter(HINSTANCE instance, const ReaderMaker& makeReader) {
  const std::wstring program = ProgramPathOf(GetCurrentProcess());
  StartUpLock startUp(program);
  if (HWND running = FindRunningMeter(window::win32::MonitorWindow::kClassName, program)) {
    // Returning here also gives the lock up, through its destructor.
    BringBack(running);
    return 0;
  }
  try {
    window::win32::MonitorWindow monitor(instance);
    window::win32::Win32Toolkit toolkit(monitor);
    auto notifier = std::make_shared<window::MessageBoxNotifier>(toolkit);
    window::FfrmMain form(toolkit, window::win32::SystemSeparators(),
                          [notifier, makeReader] { return makeReader(notifier); });
    monitor.Connect(form);

    form.Form_Load();
    monitor.Show();
    startUp.Release();  // a start from now on finds this window
    MSG message{};
    // GetMessageW returns 0 for WM_QUIT but -1 on failure, so a plain nonzero test would loop on
    // an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  } catch (const std::exception&) {
    return 1;  // the system refused the window: there is nothing to show anything in
  }
}

}  // namespace tidewatch::app
