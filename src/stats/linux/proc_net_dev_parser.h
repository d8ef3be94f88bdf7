// The counters of every link as /proc/net/dev lists them, one line per link after two lines
// of headings: "  name: rx bytes packets errs drop fifo frame compressed multicast tx bytes
// packets errs drop fifo colls carrier compressed". The kernel writes the file without its
// rtnl lock, so it answers while the lock is held elsewhere, at the price of fewer counters:
// rx_nohandler is not listed, and "drop" adds the receive misses to the receive drops.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "stats/linux/stats_reply_parser.h"

namespace tidewatch::stats::netlink {

using IndexOfName = std::function<std::optional<uint32_t>(std::string_view)>;

// The file's lines as they come, a part of the file at a time: each line's counters are
// appended to `counters`, with the index `indexOf` gives the link's name.
class ProcNetDevLines {
 public:
  ProcNetDevLines(const IndexOfName& indexOf, std::vector<LinkCounters>& counters)
      : indexOf_(indexOf), counters_(counters) {}
  // Parses the whole lines at the start of `text` and returns how many of its bytes they
  // took (all up to its last newline); nothing for a line it cannot read or a name without an
  // index.
  std::optional<size_t> Take(std::string_view text);
  // Whether the lines taken so far can be a whole file: its headings at least.
  bool Whole() const { return lines_ >= kHeadingLines; }

 private:
  static constexpr size_t kHeadingLines = 2;
  const IndexOfName& indexOf_;
  std::vector<LinkCounters>& counters_;
  size_t lines_ = 0;
};

// The whole file at once: false for a line it cannot read, a name without an index or a text
// that does not end with a whole line.
bool ParseProcNetDev(std::string_view text, const IndexOfName& indexOf,
                     std::vector<LinkCounters>& counters);

}  // namespace tidewatch::stats::netlink
