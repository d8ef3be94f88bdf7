// The meter program on Windows: the start sequence with the reader of IP Helper.
#include <windows.h>

#include <memory>
#include <utility>

#include "app/win32_meter.h"
#include "stats/c_ip_helper.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace tidewatch;
  return app::RunWin32Meter(instance, [](std::shared_ptr<stats::NotSupportedNotifier> notifier) {
    return std::make_shared<stats::CIpHelper>(std::move(notifier));
  });
}
