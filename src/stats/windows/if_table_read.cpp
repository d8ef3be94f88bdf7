#include "stats/windows/if_table_read.h"

#include <exception>
#include <span>

#include "stats/table_buffer.h"

namespace tidewatch::stats {

SnapshotResult ReadIfTable(const GetIfTableCall& getIfTable, std::vector<uint8_t>& buffer,
                           std::vector<IfRow>& rows) {
  rows.clear();
  uint32_t size = 0;
  // Unsorted (order flag 0) in both calls, so that rows keep the system's own order.
  if (getIfTable(nullptr, &size, 0) == kErrorNotSupported) {
    return SnapshotResult::kNotSupported;
  }
  // Any other result of the size query is not examined: only the size it left behind counts.
  // With no size there is no buffer whose first byte could be passed.
  if (size == 0) {
    return SnapshotResult::kFailed;
  }
  try {
    buffer.resize(size);  // shrinking keeps the storage for the next, possibly larger, table
  } catch (const std::exception&) {  // no memory for the table
    return SnapshotResult::kFailed;
  }
  uint32_t dataSize = size;
  // A table that grew between the two calls fails here; the next snapshot starts over.
  if (getIfTable(buffer.data(), &dataSize, 0) != 0) {
    return SnapshotResult::kFailed;
  }
  ParseIfTableBuffer(std::span<const uint8_t>(buffer.data(), size), rows);
  return SnapshotResult::kRows;
}

}  // namespace tidewatch::stats
