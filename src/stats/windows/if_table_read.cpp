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
  uint32_t result = 0;
  for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    try {
      buffer.resize(size);  // shrinking keeps the storage for the next, possibly larger, table
    } catch (const std::exception&) {  // no memory for the table
      return failed("table buffer of bytes", size);
    }
    uint32_t dataSize = size;
    result = getIfTable(buffer.data(), &dataSize, 0);
    if (result == 0) {
      return SnapshotResult::kRows;
    }
    // Links came since the size was taken: the failed call tells the size of the table now.
    // Any other failure would only fail again.
    if (result != kErrorInsufficientBuffer || dataSize == 0) {
      break;
    }
    size = dataSize;
  }
  return failed("GetIfTable", result);
}

}  // namespace tidewatch::stats
