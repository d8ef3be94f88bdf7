// The meter as the program builds it, with a reader whose creation always fails, so that the
// end-to-end tests can answer the start-up's error box as a user would.
#include <QApplication>
#include <memory>
#include <stdexcept>

#include "stats/c_ip_helper.h"
#include "window/ffrm_main.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  using namespace tidewatch;
  QApplication app(argc, argv);
  window::qt::MonitorWindow monitor;
  window::qt::QtToolkit toolkit(monitor);
  window::FfrmMain form(toolkit, window::qt::SystemSeparators(),
                        []() -> std::shared_ptr<stats::CIpHelper> {
                          throw std::runtime_error("the interface table cannot be reached");
                        });
  monitor.Connect(form);
  form.Form_Load();
  monitor.show();
  return QApplication::exec();
}
