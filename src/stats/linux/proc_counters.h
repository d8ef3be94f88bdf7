// The counters of every link from /proc/net/dev, for a read whose counters dump is late. The
// file names the links, the cache knows them by index: each line is matched to the cache in
// the one pass that parses it, beside the cache's links in their order (which is the file's
// own while no link was renamed), and by a name index only where the orders part. The index is
// made at most once for each state of the cache, and given back once the dump answers again.
// The file is read once from its start to its end, a part at a time into a buffer of a fixed
// size, each part parsed as it comes: thousands of links cost neither a text of the whole
// file (half a megabyte at 4000 links) nor reads of it again from the start while a buffer
// grows to fit it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stats/linux/link_cache.h"
#include "stats/linux/proc_net_dev_parser.h"
#include "stats/linux/read_failure.h"
#include "stats/linux/stats_reply_parser.h"
#include "stats/linux/system_calls.h"

namespace tidewatch::stats::netlink {

class ProcCounters {
 public:
  enum class Result {
    kRead,         // `counters` holds a row for each line, in ifindex order
    kUnknownName,  // a line names a link the cache does not know
    kFailed,       // the file could not be read; `failure` says why
  };

  // The file is read in parts of at most this much; the kernel writes a page of it a read.
  static constexpr size_t kReadPart = 16 * 1024;

  explicit ProcCounters(SystemCalls& calls) : calls_(calls) {}

  Result Read(const LinkCache& cache, std::vector<LinkCounters>& counters, ReadFailure& failure);
  // After reads from the file, frees the name index and hands the heap's free pages back to
  // the system: the reads that needed them are over, and a table of counters that a stall
  // made and freed may have come from the heap, whose pages the meter's trim threshold keeps.
  void Release();

  // For tests and measurements: how often the name index was made, and whether anything of
  // reads from the file is held (the index, or pages not yet handed back).
  uint64_t NameIndexBuilds() const { return nameIndexBuilds_; }
  bool Holds() const { return readSinceRelease_ || !positionByName_.empty(); }

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::optional<size_t> PositionOf(const LinkCache& cache, std::string_view name);
  // Reads the open file to its end into `lines`; false when a read fails (errno says why).
  Result ReadLines(int fd, ProcNetDevLines& lines);

  SystemCalls& calls_;
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> positionByName_;
  std::optional<uint64_t> indexedVersion_;  // of the cache the index describes
  uint64_t nameIndexBuilds_ = 0;
  bool readSinceRelease_ = false;
};

}  // namespace tidewatch::stats::netlink
