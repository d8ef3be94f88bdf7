// The meter as the program builds it, with a reader whose creation always fails, so that the
// end-to-end tests can answer the start-up's error box as a user would.
#include <memory>
#include <stdexcept>

#include "app/qt_meter.h"
#include "stats/c_ip_helper.h"

int main(int argc, char** argv) {
  using namespace tidewatch;
  return app::RunQtMeter(
      argc, argv,
      [](std::shared_ptr<stats::NotSupportedNotifier>) -> std::shared_ptr<stats::CIpHelper> {
        throw std::runtime_error("the interface table cannot be reached");
      });
}
