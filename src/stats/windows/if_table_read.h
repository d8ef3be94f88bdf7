// The two-call protocol of GetIfTable (ask for the size, then fetch the table into a buffer of
// exactly that size), kept apart from the loading of the system library so that it builds and
// runs on every platform against a stand-in for the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stats/table_source.h"

namespace tidewatch::stats {

inline constexpr uint32_t kErrorNotSupported = 50;         // ERROR_NOT_SUPPORTED
inline constexpr uint32_t kErrorInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER

// GetIfTable(pIfTable, pdwSize, bOrder) with fixed-width types: ULONG is 32 bits on Windows but
// not on every platform that runs the tests.
using GetIfTableCall = std::function<uint32_t(void* table, uint32_t* size, int32_t order)>;

// Fetches the table that `getIfTable` delivers into `buffer`, the caller's, kept between reads
// so that its storage is reused; on kRows the table is exactly `buffer`, for the caller to
// parse. A table that grew after the size was taken (the fill fails with
// ERROR_INSUFFICIENT_BUFFER) is fetched again into a buffer of the size that failed call gave,
// up to kSnapshotAttempts fills in all. Unless the result is kRows, `failure` says which call
// failed with which result ("GetIfTable: 122"); otherwise it is emptied.
SnapshotResult ReadIfTable(const GetIfTableCall& getIfTable, std::vector<uint8_t>& buffer,
                           std::string& failure);

}  // namespace tidewatch::stats
