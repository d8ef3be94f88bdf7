// Cost of one snapshot of the interface table, next to the bare rtnetlink dumps it could be
// built on, measured on whatever table the current network namespace holds. Everything is
// taken in the same run and interleaved in batches, so that the ratios compare like with like.
//
//   bare dump     send RTM_GETLINK, receive until NLMSG_DONE, look at nothing else
//   libmnl dump   the same through libmnl, which also validates every message
//   no-stats dump the bare RTM_GETLINK dump with RTEXT_FILTER_SKIP_STATS: the links without
//                 their counters
//   stats dump    a bare RTM_GETSTATS dump of the 64-bit link counters only
//   source        NetlinkTableSource::Snapshot: the counters dump, notifications, rows, speeds
//                 and wireless checks
//   CIpHelper     Interfaces() and both totals: the above plus records and collection
//   cold          the first CIpHelper read of a new reader (sockets, link cache, ethtool and
//                 sysfs caches empty)
//
// With --paced SECONDS it measures instead what the meter's pace costs: each of the stats dump,
// the source and CIpHelper alone, once every refresh period for SECONDS, as CPU seconds per minute
// (user and system, from getrusage), each warmed by one read before, as the meter is after its
// start; the stats dump is the floor, and the others are given as multiples of it. Last, the
// source once more while its counters dump does not answer, so that each read takes the
// counters from /proc/net/dev, against the source's own reads, beside the floor of such a
// read: the file alone, read whole at the same pace; and what the late reads leave on the heap
// (mallinfo2) while the dump is late and once it answers again.
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bare_dump.h"
#include "stats/c_interfaces.h"
#include "stats/c_ip_helper.h"
#include "stats/linux/netlink_table_source.h"
#include "stats/linux/system_calls.h"
#include "stats/meter_periods.h"

namespace {

using tidewatch::bench::BareDump;
using tidewatch::bench::DumpKind;

using Clock = std::chrono::steady_clock;
using tidewatch::stats::CIpHelper;

class MnlDump {
 public:
  MnlDump() : buffer_(64 * 1024) {
    socket_ = mnl_socket_open(NETLINK_ROUTE);
    if (socket_ == nullptr || mnl_socket_bind(socket_, 0, MNL_SOCKET_AUTOPID) < 0) {
      std::perror("mnl_socket");
      std::exit(1);
    }
    port_ = mnl_socket_get_portid(socket_);
  }
  ~MnlDump() { mnl_socket_close(socket_); }

  size_t Run() {
    alignas(nlmsghdr) char requestBuffer[256];
    nlmsghdr* header = mnl_nlmsg_put_header(requestBuffer);
    header->nlmsg_type = RTM_GETLINK;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = ++sequence_;
    auto* info = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(header, sizeof(ifinfomsg)));
    info->ifi_family = AF_UNSPEC;
    mnl_socket_sendto(socket_, header, header->nlmsg_len);
    size_t total = 0;
    for (;;) {
      const ssize_t got = mnl_socket_recvfrom(socket_, buffer_.data(), buffer_.size());
      if (got <= 0) {
        std::perror("mnl_socket_recvfrom");
        std::exit(1);
      }
      total += static_cast<size_t>(got);
      const int result =
          mnl_cb_run(buffer_.data(), static_cast<size_t>(got), sequence_, port_, nullptr, nullptr);
      if (result <= MNL_CB_STOP) {
        return total;
      }
    }
  }

 private:
  mnl_socket* socket_ = nullptr;
  unsigned port_ = 0;
  unsigned sequence_ = 0;
  std::vector<uint8_t> buffer_;
};

double MicrosecondsPerRun(const std::function<void()>& run, int runs) {
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    run();
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Takes the source's rows as the reader would, one at a time, and keeps only their count.
struct RowSink final : tidewatch::stats::IfRowVisitor {
  void BeginRows(const std::optional<tidewatch::stats::TableClock>&, size_t) override { rows = 0; }
  void Row(const tidewatch::stats::IfRow&) override { ++rows; }
  size_t rows = 0;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds per minute of `run` done once a refresh period for `seconds`.
double PacedCpuPerMinute(const std::function<void()>& run, double seconds) {
  constexpr auto kInterval = tidewatch::stats::kRefreshPeriod;
  constexpr double kIntervalSeconds = std::chrono::duration<double>(kInterval).count();
  const int reads = std::max(1, static_cast<int>(seconds / kIntervalSeconds));
  const double cpuBefore = CpuSeconds();
  auto next = Clock::now();
  for (int i = 0; i < reads; ++i) {
    run();
    next += kInterval;
    std::this_thread::sleep_until(next);
  }
  const double cpu = CpuSeconds() - cpuBefore;
  return cpu / (reads * kIntervalSeconds) * 60.0;
}

// The kernel's calls, but from Hold() until Release() the counters dump does not answer: every
// read of a source on these calls meanwhile takes its counters from /proc/net/dev, as while
// another program holds the rtnl lock, and the held dump costs no CPU.
class HeldStatsDump final : public tidewatch::stats::netlink::SystemCalls {
 public:
  ~HeldStatsDump() override { Release(); }
  void Hold() {
    const std::lock_guard lock(mutex_);
    released_ = false;
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  int Socket(int domain, int type, int protocol) override {
    return kernel_.Socket(domain, type, protocol);
  }
  int SetSockOpt(int fd, int level, int name, const void* value, socklen_t length) override {
    return kernel_.SetSockOpt(fd, level, name, value, length);
  }
  int Bind(int fd, const sockaddr* address, socklen_t length) override {
    return kernel_.Bind(fd, address, length);
  }
  int GetSockName(int fd, sockaddr* address, socklen_t* length) override {
    return kernel_.GetSockName(fd, address, length);
  }
  ssize_t SendTo(int fd, const void* data, size_t size, int flags, const sockaddr* to,
                 socklen_t toLength) override {
    nlmsghdr header{};
    std::memcpy(&header, data, std::min(size, sizeof header));
    if (header.nlmsg_type == RTM_GETSTATS) {
      const std::lock_guard lock(mutex_);
      statsSocket_ = fd;
    }
    return kernel_.SendTo(fd, data, size, flags, to, toLength);
  }
  ssize_t RecvMsg(int fd, msghdr* message, int flags) override {
    std::unique_lock lock(mutex_);
    if (fd == statsSocket_) {
      changed_.wait(lock, [this] { return released_; });
    }
    lock.unlock();
    return kernel_.RecvMsg(fd, message, flags);
  }
  int Close(int fd) override { return kernel_.Close(fd); }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    return kernel_.Ioctl(fd, request, argument);
  }
  bool PathExists(const char* path) override { return kernel_.PathExists(path); }
  ssize_t ReadFile(const char* path, char* buffer, size_t capacity) override {
    return kernel_.ReadFile(path, buffer, capacity);
  }
  int OpenFile(const char* path) override { return kernel_.OpenFile(path); }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    return kernel_.Read(fd, buffer, size);
  }

 private:
  tidewatch::stats::netlink::SystemCalls& kernel_ = tidewatch::stats::netlink::KernelSystemCalls();
  std::mutex mutex_;
  std::condition_variable changed_;
  int statsSocket_ = -1;
  bool released_ = true;
};

// The floor of a read from the file: the kernel writing /proc/net/dev, read whole into a
// buffer that holds it, a page a read() as the kernel gives it, looking at nothing.
size_t ReadProcNetDevAlone(std::vector<char>& buffer) {
  const int fd = open("/proc/net/dev", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror("/proc/net/dev");
    std::exit(1);
  }
  size_t filled = 0;
  ssize_t got = 0;
  while ((got = read(fd, buffer.data() + filled, buffer.size() - filled)) > 0) {
    filled += static_cast<size_t>(got);
    if (filled == buffer.size()) {
      buffer.resize(buffer.size() * 2);
    }
  }
  close(fd);
  return filled;
}

// What the heap holds, its own pages and the blocks mapped apart.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

int RunPaced(double seconds) {
  BareDump stats(DumpKind::kStats);
  tidewatch::stats::netlink::NetlinkTableSource source;
  RowSink rowSink;
  CIpHelper helper;
  volatile size_t sink = 0;
  // One untimed read each, so that none pays its cold start (sockets, the link cache, the
  // link facts) inside the measurement and the others not.
  sink = sink + stats.Run();
  sink = sink + (source.Snapshot(rowSink) == tidewatch::stats::SnapshotResult::kRows);
  const size_t rows = static_cast<size_t>(helper.Interfaces()->Count());
  const double statsCpu = PacedCpuPerMinute([&] { sink = sink + stats.Run(); }, seconds);
  const double sourceCpu = PacedCpuPerMinute(
      [&] { sink = sink + (source.Snapshot(rowSink) == tidewatch::stats::SnapshotResult::kRows); },
      seconds);
  const double helperCpu = PacedCpuPerMinute(
      [&] { sink = sink + static_cast<size_t>(helper.Interfaces()->Count()); }, seconds);
  std::vector<char> fileBuffer(1 << 20);
  sink = sink + ReadProcNetDevAlone(fileBuffer);
  const double fileCpu =
      PacedCpuPerMinute([&] { sink = sink + ReadProcNetDevAlone(fileBuffer); }, seconds);
  // The source while its counters dump is late: the first read waits out the bound and finds
  // the dump late; every read after it goes to the file at once. What the heap holds over
  // what the source held before, at most after a late read, and once the dump answers again.
  HeldStatsDump held;
  double lateCpu = 0;
  uint64_t lateReads = 0;
  size_t heapBefore = 0;
  size_t heapLate = 0;
  size_t heapAfter = 0;
  {
    tidewatch::stats::netlink::NetlinkTableSource late(held);
    const auto read = [&] {
      sink = sink + (late.Snapshot(rowSink) == tidewatch::stats::SnapshotResult::kRows);
    };
    read();
    read();
    heapBefore = HeapInUse();
    held.Hold();
    read();
    lateCpu = PacedCpuPerMinute(
        [&] {
          read();
          heapLate = std::max(heapLate, HeapInUse());
        },
        seconds);
    lateReads = late.LateCounters();
    held.Release();
    // The late dump ends on its thread; until then a read finds it late at once.
    for (uint64_t before = 0; before != late.LateCounters();) {
      before = late.LateCounters();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      read();
    }
    heapAfter = HeapInUse();
  }
  const auto kib = [heapBefore](size_t bytes) {
    return (static_cast<double>(bytes) - static_cast<double>(heapBefore)) / 1024.0;
  };
  std::printf(
      "rows=%zu  every %lld ms for %.0f s, CPU s/min: stats dump %.3f  source %.3f (x%.2f)  "
      "CIpHelper %.3f (x%.2f)  source from /proc/net/dev %.3f (x%.2f of the source; goal at most "
      "1.5; %llu of its reads late)  /proc/net/dev alone %.3f (x%.2f of the source)\n",
      rows, static_cast<long long>(tidewatch::stats::kRefreshPeriod.count()), seconds, statsCpu,
      sourceCpu, sourceCpu / statsCpu, helperCpu, helperCpu / statsCpu, lateCpu,
      lateCpu / sourceCpu, static_cast<unsigned long long>(lateReads), fileCpu,
      fileCpu / sourceCpu);
  std::printf(
      "heap of the late source over its own before: %+.0f KiB at most while late, %+.0f KiB once "
      "the dump answered again\n",
      kib(heapLate), kib(heapAfter));
  return sink == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--paced") == 0) {
    return RunPaced(std::atof(argv[2]));
  }
  BareDump bare(DumpKind::kFullLinks);
  BareDump noStats(DumpKind::kLinksWithoutStats);
  BareDump stats(DumpKind::kStats);
  MnlDump mnl;
  tidewatch::stats::netlink::NetlinkTableSource source;
  RowSink rowSink;
  volatile size_t sink = 0;

  const auto coldStart = Clock::now();
  CIpHelper helper;
  size_t rows = static_cast<size_t>(helper.Interfaces()->Count());
  const double cold = std::chrono::duration<double, std::micro>(Clock::now() - coldStart).count();
  sink = sink + static_cast<size_t>(helper.BytesReceived() + helper.BytesSent());

  const std::function<void()> measured[] = {
      [&] { sink = sink + bare.Run(); },
      [&] { sink = sink + mnl.Run(); },
      [&] { sink = sink + noStats.Run(); },
      [&] { sink = sink + stats.Run(); },
      [&] { sink = sink + (source.Snapshot(rowSink) == tidewatch::stats::SnapshotResult::kRows); },
      [&] {
        sink = sink + static_cast<size_t>(helper.Interfaces()->Count());
        sink = sink + static_cast<size_t>(helper.BytesReceived() + helper.BytesSent());
      },
  };
  constexpr int kKinds = 6;
  const int runs =
      static_cast<int>(std::clamp<size_t>(20000 / std::max<size_t>(rows, 1), 20, 2000));
  constexpr int kBatches = 15;
  std::vector<double> times[kKinds];
  for (const auto& run : measured) {
    MicrosecondsPerRun(run, runs / 4 + 1);  // warm caches and buffers
  }
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int kind = 0; kind < kKinds; ++kind) {
      times[kind].push_back(MicrosecondsPerRun(measured[kind], runs));
    }
  }
  const double bareUs = Median(times[0]);
  const double mnlUs = Median(times[1]);
  const double noStatsUs = Median(times[2]);
  const double statsUs = Median(times[3]);
  const double sourceUs = Median(times[4]);
  const double helperUs = Median(times[5]);
  rows = rowSink.rows;
  std::printf(
      "rows=%zu  bare dump %.1f us (%.2f us/row)  libmnl %.1f us (x%.2f)  no-stats dump %.1f us "
      "(x%.2f)  stats dump %.1f us (x%.2f)  source %.1f us (x%.2f)  CIpHelper %.1f us (x%.2f, "
      "x%.2f of the stats dump)  cold CIpHelper %.0f us  [%d runs x %d batches, median]\n",
      rows, bareUs, bareUs / static_cast<double>(std::max<size_t>(rows, 1)), mnlUs, mnlUs / bareUs,
      noStatsUs, noStatsUs / bareUs, statsUs, statsUs / bareUs, sourceUs, sourceUs / bareUs,
      helperUs, helperUs / bareUs, helperUs / statsUs, cold, runs, kBatches);
  std::printf(
      "speed queries by the source: %llu, sysfs wireless lookups: %llu, link dumps: %llu, over %d "
      "snapshots\n",
      static_cast<unsigned long long>(source.Details().SpeedQueries()),
      static_cast<unsigned long long>(source.Details().WirelessLookups()),
      static_cast<unsigned long long>(source.LinkDumps()), kBatches * runs + runs / 4 + 1);
  return sink == 0 ? 1 : 0;
}
