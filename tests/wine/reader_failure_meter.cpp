// The Windows meter as the program builds it, with a reader whose creation always fails, so
// that the tests can answer the start-up's Abort/Retry/Ignore box as a user would.
#include <windows.h>

#include <memory>
#include <stdexcept>

#include "app/win32_meter.h"
#include "stats/c_ip_helper.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace tidewatch;
  return app::RunWin32Meter(
      instance,
      [](std::shared_ptr<stats::NotSupportedNotifier>) -> std::shared_ptr<stats::CIpHelper> {
        throw std::runtime_error("the interface table cannot be reached");
      });
}
