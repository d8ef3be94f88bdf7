#include "stats/windows/if_table_read.h"

#include <exception>

namespace tidewatch::stats {

SnapshotResult ReadIfTable(const GetIfTableCall& getIfTable, std::vector<uint8_t>& buffer,
                           std::string& failure) {
  failure.clear();
  const auto failed = [&failure](const char* step, uint32_t result) {
    failure = std::string(step) + ": " + std::to_string(result);
    return SnapshotResult::kFailed;
  };
  uint32_t size = 0;
  // Unsorted (order flag 0) in both calls, so that rows keep the system's own order.
  const uint32_t queryResult = getIfTable(nullptr, &size, 0);
  if (queryResult == kErrorNotSupported) {
    failed("GetIfTable", queryResult);
    return SnapshotResult::kNotSupported;
  }
  // Any other result of the size query is not examined: only the size it left behind counts.
  // With no size there is no buffer whose first byte could be passed.
  if (size == 0) {
    return failed("GetIfTable size query gave no size", queryResult);
  }
  try {
    buffer.resize(size);  // shrinking keeps the storage for the next, possibly larger, table
  } catch (const std::exception&) {  // no memory for the table
    return failed("table buffer of bytes", size);
  }
  uint32_t dataSize = size;
  // A table that grew between the two calls fails here; the next snapshot starts over.
  if (const uint32_t result = getIfTable(buffer.data(), &dataSize, 0); result != 0) {
    return failed("GetIfTable", result);
  }
  return SnapshotResult::kRows;
}

}  // namespace tidewatch::stats
