// The counters dump on a thread of its own. The dump waits on the kernel's rtnl lock, which
// another program can hold for a long while (a namespace of thousands of links torn down
// keeps it for half a second); the thread that asks for the counters waits for them only up
// to a bound, and is told when they are late. A late dump goes on to its end on this thread,
// and its answer is thrown away, with its table: no one has asked for it any longer, and the
// reads meanwhile have made a table of their own. Until it ends, every request is answered as
// late at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "stats/linux/dump_request.h"
#include "stats/linux/netlink_socket.h"
#include "stats/linux/read_failure.h"
#include "stats/linux/stats_reply_parser.h"
#include "stats/linux/system_calls.h"

namespace tidewatch::stats::netlink {

class CountersDumper {
 public:
  CountersDumper(SystemCalls& calls, std::chrono::milliseconds bound);
  ~CountersDumper();
  CountersDumper(const CountersDumper&) = delete;
  CountersDumper& operator=(const CountersDumper&) = delete;

  // Dumps the counters of every link into `counters`; on kFailed, `failure` says why. Gives
  // nothing when the dump is late: `counters` then holds nothing of use and `failure` is left
  // as it was.
  std::optional<DumpResult> Dump(std::vector<LinkCounters>& counters, ReadFailure& failure);
  // Closes the socket unless a dump is running, so that no stale reply waits on it.
  void Close();
  // Whether a dump is still running, the one of a request answered as late; for tests.
  bool Busy() const;
  // Whether the dumper holds storage for a table of its own between dumps; for tests.
  bool HoldsTable() const;

 private:
  enum class State { kIdle, kRequested, kDone, kAbandoned };
  void Serve();
  DumpResult RunDump();

  const std::chrono::milliseconds bound_;
  NetlinkSocket socket_;
  // Filled on the dump's thread and handed over under mutex_.
  std::vector<LinkCounters> counters_;
  ReadFailure failure_;
  DumpResult result_ = DumpResult::kFailed;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kIdle;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace tidewatch::stats::netlink
