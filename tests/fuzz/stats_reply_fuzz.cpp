// Arbitrary bytes as one datagram of the kernel's reply to a statistics dump, straight into its
// parser: no read outside the input, no crash, and a row only for a message that was whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stats/linux/stats_reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewatch::stats::netlink;
  static std::vector<LinkCounters> rows;  // reused, as the source reuses its own
  rows.clear();
  ReadFailure failure;
  const DatagramResult result =
      ParseStatsDatagram(std::span<const uint8_t>(data, size), ReplyTo{1, 7}, rows, failure);
  const bool ended_well = result == DatagramResult::kMore || result == DatagramResult::kDone;
  if (ended_well == static_cast<bool>(failure)) {
    __builtin_trap();  // a failure always says why, and only a failure does
  }
  for (const LinkCounters& row : rows) {
    // Rows of a datagram that failed part-way may be incomplete, and the source drops them;
    // every row of a datagram that ended well names a link.
    if (ended_well && row.index == 0) {
      __builtin_trap();
    }
  }
  return 0;
}
