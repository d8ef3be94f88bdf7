// The meter program: chooses the display, then the start sequence with the reader of the
// system's interface table.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
// The C library's headers above say which C library it is.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/qt_meter.h"
#include "stats/c_ip_helper.h"
#include "window/qt/display_probe.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// False when there is no display to run on at all. A display that is named but does not answer
// (a stale DISPLAY of a closed session) counts as none: Qt would abort on it.
bool ChooseDisplayPlatform() {
  using namespace tidewatch::window::qt;
  if (IsSet("QT_QPA_PLATFORM")) {
    return true;  // the user's choice stands
  }
  // Wayland lets no window place itself or move on its own, and the meter must do both: where
  // an X server answers, also one beside a Wayland compositor, the meter runs on it.
  if (X11DisplayAnswers()) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
  }
  if (WaylandDisplayAnswers()) {
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    return true;
  }
  return false;
}

// Every refresh frees the previous read's records and makes as many new ones. The C library
// would hand the freed top of the heap back to the kernel each time, only for the next read to
// fault the same pages in again, a tenth of a read at 4000 links; the heap keeps it instead.
void KeepTheHeapBetweenReads() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tidewatch;
  KeepTheHeapBetweenReads();
  if (!ChooseDisplayPlatform()) {
    std::fputs(
        "tidewatch: no display answers: start the meter in a desktop session (DISPLAY or "
        "WAYLAND_DISPLAY)\n",
        stderr);
    return 1;
  }

  // Qt aborts on a platform it has no plugin for; a Wayland-only session without Qt's Wayland
  // plugin gets a word of what to do instead.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && std::string_view(platform).starts_with("wayland") &&
      !window::qt::QtHasPlatformPlugin(platform)) {
    std::fputs(
        "tidewatch: this Wayland session has no X server and Qt has no Wayland plugin: install "
        "qt6-wayland, or start the meter in an X session\n",
        stderr);
    return 1;
  }

  return app::RunQtMeter(argc, argv, [](std::shared_ptr<stats::NotSupportedNotifier> notifier) {
    return std::make_shared<stats::CIpHelper>(std::move(notifier));
  });
}
