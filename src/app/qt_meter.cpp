#include "app/qt_meter.h"

#include <QApplication>
#include <memory>

#include "window/ffrm_main.h"
#include "window/not_supported_box.h"
#include "window/qt/meter_activation.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"
#include "window/qt/single_meter.h"

namespace tidewatch::app {

int RunQtMeter(int argc, char** argv, const ReaderMaker& makeReader,
               std::unique_ptr<window::qt::BusConnection> heldName) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tidewatch"));
  // The menu entry's name: a Wayland compositor matches the window to it by this, and on X11
  // the entry's StartupWMClass names the window's class.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(
      window::qt::kDesktopId.data(), static_cast<qsizetype>(window::qt::kDesktopId.size())));

  window::qt::MonitorWindow monitor;
  // The message boxes have no parent window; they take the same (shared, not copied) icon.
  QApplication::setWindowIcon(monitor.windowIcon());
  window::qt::QtToolkit toolkit(monitor);
  auto notifier = std::make_shared<window::MessageBoxNotifier>(toolkit);
  window::FfrmMain form(toolkit, window::qt::SystemSeparators(),
                        [notifier, makeReader] { return makeReader(notifier); });
  monitor.Connect(form);
  window::qt::MeterActivation activation(std::move(heldName), [&monitor] { monitor.BringBack(); });

  form.Form_Load();
  monitor.show();
  return QApplication::exec();
}

}  // namespace tidewatch::app
