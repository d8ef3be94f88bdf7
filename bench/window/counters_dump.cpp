// The kernel's share of the window benchmark's floor: the counters dump the meter asks for
// (RTM_GETSTATS, 64-bit link counters only), once a refresh period, and nothing else. Any meter
// that shows the exact totals of every link pays at least this beside a bare window.
#include <algorithm>
#include <chrono>
#include <thread>

#include "bare_dump.h"
#include "stats/meter_periods.h"

int main() {
  tidewatch::bench::BareDump dump(tidewatch::bench::DumpKind::kStats);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    dump.Run();
    // Stopped and continued again (the benchmark's turns), it goes on at its pace rather than
    // catching up on the dumps it missed, as the meter's timer does.
    next = std::max(next + tidewatch::stats::kRefreshPeriod, std::chrono::steady_clock::now());
    std::this_thread::sleep_until(next);
  }
}
