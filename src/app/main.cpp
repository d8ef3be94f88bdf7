// The meter program: chooses the display, then the start sequence with the reader of the
// system's interface table.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
// The C library's headers above say which C library it is.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/qt_meter.h"
#include "stats/c_ip_helper.h"
#include "stats/skip_on_failure.h"
#include "stats/table_source.h"
#include "window/qt/descriptor_limit.h"
#include "window/qt/display_probe.h"
#include "window/qt/single_meter.h"

namespace {

namespace stats = tidewatch::stats;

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

// What a read still frees (a table that shrank, the links of a refill of the source's cache)
// the C library would hand back to the kernel, only for a later read to fault the same pages
// in again; the heap keeps it instead. Blocks of 64 KiB and more (a refill's table of links
// beyond a few hundred links) are mapped on their own and go back whole when freed, and the
// threads (the start-up's, the toolkit's) share the one heap, whose spare pages a second
// heap would only double.
void TuneTheHeap() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_ARENA_MAX, 1);
#endif
}

// The first snapshot of a large table fills the source's cache of links from a link dump that
// costs tens of milliseconds at thousands of links. It is taken while the toolkit starts, on a
// thread of its own that has ended before the window's first read; its rows go unused.
class WarmSource {
 public:
  WarmSource()
      : source_(std::async(std::launch::async, [] {
          std::unique_ptr<stats::IfTableSource> source = stats::MakePlatformTableSource();
          Discard rows;
          source->Snapshot(rows);
          return source;
        })) {}

  // The warmed source the first time, a new one after.
  std::unique_ptr<stats::IfTableSource> Take() {
    if (!source_.valid()) {
      return stats::MakePlatformTableSource();
    }
    std::unique_ptr<stats::IfTableSource> source;
    tidewatch::SkipOnFailure([&] { source = source_.get(); });
    return source ? std::move(source) : stats::MakePlatformTableSource();
  }

 private:
  struct Discard final : stats::IfRowVisitor {
    void BeginRows(const std::optional<stats::TableClock>&, size_t) override {}
    void Row(const stats::IfRow&) override {}
  };
  std::future<std::unique_ptr<stats::IfTableSource>> source_;
};

// A session bus that takes the connection and then says nothing (its daemon stopped) would hold
// the toolkit's own connection, and the window with it, for as long as it stays so. The meter
// then runs without the bus: the toolkit's clients of it fail at once on an address of no
// transport, the accessibility bridge among them, which asks the session bus where the
// accessibility bus is.
void RunWithoutTheSessionBus() {
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  std::fputs(
      "tidewatch: the session bus does not answer: the meter runs without it, out of screen "
      "readers' reach, and a second start opens a second meter\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tidewatch;
  TuneTheHeap();
  const window::qt::DescriptorRoom room = window::qt::RaiseDescriptorLimit();
  if (!room.Enough()) {
    std::fprintf(stderr,
                 "tidewatch: the open-file limit (ulimit -Hn) of %zu is too low to open the "
                 "display: the meter needs %zu (%zu beside the %zu open)\n",
                 room.limit, room.open + room.needed, room.needed, room.open);
    return 1;
  }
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

  using Outcome = window::qt::SessionStart::Outcome;
  window::qt::SessionStart session = window::qt::StartInSession(window::qt::SessionBusAddress());
  if (session.outcome == Outcome::kBroughtBack) {
    return 0;  // the session's meter is back on screen
  }
  if (session.outcome == Outcome::kBusSilent) {
    RunWithoutTheSessionBus();
  }

  WarmSource warm;
  return app::RunQtMeter(
      argc, argv,
      [&warm](std::shared_ptr<stats::NotSupportedNotifier> notifier) {
        return std::make_shared<stats::CIpHelper>(warm.Take(), std::move(notifier));
      },
      std::move(session.heldName));
}
