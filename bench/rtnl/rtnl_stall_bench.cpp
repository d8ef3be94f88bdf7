// How long one read can keep the reading thread while the kernel's rtnl lock is held elsewhere
// (bench/rtnl/run_rtnl_stall_bench.sh tears down a namespace of thousands of links meanwhile).
// Each of these runs on a thread of its own, every refresh period as the meter reads, so that one
// that waits on the lock does not shield the others from it:
//
//   meter         CIpHelper::Interfaces() and both totals, what the window's thread runs
//   stats dump    a bare RTM_GETSTATS dump of the 64-bit link counters
//   link dump     a bare full RTM_GETLINK dump, whose link messages carry the counters too
//   /proc/net/dev the whole file read
//
// and prints, for each, the longest and the median wall time of one read and the longest system
// time of one read (getrusage of its thread): a read that waits on the lock
// sleeps, so its wall time is long and its system time is not.
// Usage: rtnl_stall_bench SECONDS
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "bare_dump.h"
#include "stats/c_interfaces.h"
#include "stats/c_ip_helper.h"
#include "stats/meter_periods.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

double ThreadSystemMillis() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

size_t ReadProcNetDev() {
  char buffer[64 * 1024];
  const int fd = open("/proc/net/dev", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror("/proc/net/dev");
    std::exit(1);
  }
  size_t total = 0;
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    total += static_cast<size_t>(got);
  }
  close(fd);
  return total;
}

struct Kind {
  const char* name;
  std::function<size_t()> read;
  std::vector<double> wall{};
  std::vector<double> system{};
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Longest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  tidewatch::stats::CIpHelper helper;
  tidewatch::bench::BareDump stats(tidewatch::bench::DumpKind::kStats);
  tidewatch::bench::BareDump links(tidewatch::bench::DumpKind::kFullLinks);
  std::vector<Kind> kinds;
  kinds.push_back({"meter", [&] {
                     const size_t rows = static_cast<size_t>(helper.Interfaces()->Count());
                     return rows + static_cast<size_t>(helper.BytesReceived() != 0);
                   }});
  kinds.push_back({"stats dump", [&] { return stats.Run(); }});
  kinds.push_back({"link dump", [&] { return links.Run(); }});
  kinds.push_back({"/proc/net/dev", ReadProcNetDev});
  std::vector<size_t> sinks(kinds.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kinds.size(); ++i) {
    threads.emplace_back([&kind = kinds[i], &sink = sinks[i], seconds] {
      sink += kind.read();  // warm: sockets, the link cache, the link facts
      const auto start = Clock::now();
      auto tick = start;
      while (Millis(Clock::now() - start).count() < seconds * 1e3) {
        const double systemBefore = ThreadSystemMillis();
        const auto before = Clock::now();
        sink += kind.read();
        kind.wall.push_back(Millis(Clock::now() - before).count());
        kind.system.push_back(ThreadSystemMillis() - systemBefore);
        tick += tidewatch::stats::kRefreshPeriod;
        std::this_thread::sleep_until(tick);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  size_t sink = 0;
  for (const size_t each : sinks) {
    sink += each;
  }
  std::printf("%zu reads each, every %lld ms\n", kinds.front().wall.size(),
              static_cast<long long>(tidewatch::stats::kRefreshPeriod.count()));
  for (const Kind& kind : kinds) {
    std::printf("  %-14s longest %8.1f ms  median %6.2f ms  longest in the kernel %6.1f ms\n",
                kind.name, Longest(kind.wall), Median(kind.wall), Longest(kind.system));
  }
  return sink == 0 ? 1 : 0;
}
