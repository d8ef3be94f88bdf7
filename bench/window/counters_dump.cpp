// The kernel's share of the window benchmark's floor: the counters dump the meter asks for
// (RTM_GETSTATS, 64-bit link counters only), twice a second, and nothing else. Any meter that
// shows the exact totals of every link pays at least this beside a bare window.
#include <chrono>
#include <thread>

#include "bare_dump.h"

int main() {
  tidewatch::bench::BareDump dump(tidewatch::bench::DumpKind::kStats);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    dump.Run();
    next += std::chrono::milliseconds(500);
    std::this_thread::sleep_until(next);
  }
}
