// The counters of a read whose counters dump is late, from /proc/net/dev, which the kernel
// writes without the rtnl lock the dump waits on.
#include "stats/linux/netlink_table_source.h"

namespace tidewatch::stats::netlink {

// The notifications read after these counters tell whether the cache, which the file's names
// are matched to, still held.
NetlinkTableSource::Attempt NetlinkTableSource::ReadCountersFromProc() {
  switch (procCounters_.Read(cache_, counters_, failure_)) {
    case ProcCounters::Result::kRead:
      return Attempt::kConsistent;
    case ProcCounters::Result::kFailed:
      return Attempt::kFailed;
    case ProcCounters::Result::kUnknownName:
      break;
  }
  // A link the cache does not know by that name: a notification must have been missed.
  failure_ = ReadFailure{"counters and links disagree"};
  notifications_.Close();
  return Attempt::kChanged;
}

}  // namespace tidewatch::stats::netlink
