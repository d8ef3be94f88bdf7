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

// Appends the counters of each line to `counters`, with the index `indexOf` gives the link's
// name, and returns false for a line it cannot read or a name without an index.
bool ParseProcNetDev(std::string_view text,
                     const std::function<std::optional<uint32_t>(std::string_view)>& indexOf,
                     std::vector<LinkCounters>& counters);

}  // namespace tidewatch::stats::netlink
