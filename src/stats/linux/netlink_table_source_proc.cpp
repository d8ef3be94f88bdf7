// The counters of a read whose counters dump is late, from /proc/net/dev, which the kernel
// writes without the rtnl lock the dump waits on.
#include "stats/linux/netlink_table_source.h"

#include <algorithm>
#include <cerrno>

#include "stats/linux/proc_net_dev_parser.h"

namespace tidewatch::stats::netlink {

// The file names links, the counters dump gives indexes: the cache maps the one to the other,
// and the notifications read after these counters tell whether it still held.
NetlinkTableSource::Attempt NetlinkTableSource::ReadCountersFromProc() {
  static constexpr char kPath[] = "/proc/net/dev";
  static constexpr size_t kMaxText = 64 * 1024 * 1024;
  procText_.resize(std::max(procText_.size(), kProcNetDevFirstRead));
  ssize_t got = 0;
  for (;;) {
    got = calls_.ReadFile(kPath, procText_.data(), procText_.size());
    if (got < 0 || static_cast<size_t>(got) < procText_.size() || procText_.size() >= kMaxText) {
      break;
    }
    procText_.resize(procText_.size() * 2);  // it may hold more than was read
  }
  if (got < 0 || static_cast<size_t>(got) >= procText_.size()) {
    failure_ = ReadFailure{"read /proc/net/dev", got < 0 ? errno : 0};
    return Attempt::kFailed;
  }
  indexByName_.clear();
  cache_.ForEach([this](const LinkAttributes& link) {
    indexByName_.emplace(std::string(link.name.begin(), link.name.begin() + link.nameLength),
                         link.index);
  });
  counters_.clear();
  const bool parsed = ParseProcNetDev(
      std::string_view(procText_.data(), static_cast<size_t>(got)),
      [this](std::string_view name) -> std::optional<uint32_t> {
        const auto found = indexByName_.find(std::string(name));
        return found == indexByName_.end() ? std::nullopt : std::optional(found->second);
      },
      counters_);
  if (!parsed) {
    // A link the cache does not know by that name: a notification must have been missed.
    failure_ = ReadFailure{"counters and links disagree"};
    notifications_.Close();
    return Attempt::kChanged;
  }
  // Rows come in the kernel's ifindex order, as the counters dump gives them.
  std::sort(counters_.begin(), counters_.end(),
            [](const LinkCounters& a, const LinkCounters& b) { return a.index < b.index; });
  return Attempt::kConsistent;
}

}  // namespace tidewatch::stats::netlink
