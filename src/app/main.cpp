// The meter program: builds the monitor window, runs its load handler, shows it and runs the
// event loop until the exit glyph ends the program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "c_ip_helper.h"
#include "ffrm_main.h"
#include "monitor_window.h"
#include "qt_toolkit.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// False when there is no display to run on at all.
bool ChooseDisplayPlatform() {
  if (IsSet("QT_QPA_PLATFORM")) {
    return true;  // the user's choice stands
  }
  const bool x11 = IsSet("DISPLAY");
  const bool wayland = IsSet("WAYLAND_DISPLAY");
  if (!x11 && !wayland) {
    return false;
  }
  if (x11 && wayland) {
    // Wayland lets no window place itself or move on its own, and the meter must do both.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tidewatch;
  if (!ChooseDisplayPlatform()) {
    std::fputs("tidewatch: no display found: set DISPLAY or WAYLAND_DISPLAY to start the meter\n",
               stderr);
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tidewatch"));

  window::qt::MonitorWindow monitor;
  // The message boxes have no parent window; they take the same (shared, not copied) icon.
  QApplication::setWindowIcon(monitor.windowIcon());
  window::qt::QtToolkit toolkit(monitor);
  auto notifier = std::make_shared<window::qt::MessageBoxNotifier>(toolkit);
  window::FfrmMain form(toolkit, window::qt::SystemSeparators(),
                        [notifier] { return std::make_shared<stats::CIpHelper>(notifier); });
  monitor.Connect(form);

  form.Form_Load();
  monitor.show();
  return QApplication::exec();
}
