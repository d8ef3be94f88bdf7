// The interface table as IP Helper's GetIfTable delivers it: a 32-bit little-endian row count,
// then that many 860-byte MIB_IFROW records. Parsed over plain bytes so that every platform
// compiles and tests it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stats/table_source.h"

namespace tidewatch::stats {

inline constexpr size_t kIfRowSize = 860;
inline constexpr size_t kIfTableHeaderSize = 4;

// Replaces `rows` with the rows of `buffer`. Reads only rows that lie wholly inside the
// buffer, whatever the count claims; a count that is negative in its signed reading, or a
// buffer shorter than the count itself, gives no rows. Never reads outside `buffer`.
void ParseIfTableBuffer(std::span<const uint8_t> buffer, std::vector<IfRow>& rows);

// Hands the same rows to `visitor`, parsed one at a time into a single row, after
// BeginRows(`clock`, their count).
void VisitIfTableBuffer(std::span<const uint8_t> buffer, const std::optional<TableClock>& clock,
                        IfRowVisitor& visitor);

// The inverse of ParseIfTableBuffer, for tests and tools that build tables by hand.
std::vector<uint8_t> BuildIfTableBuffer(std::span<const IfRow> rows);

}  // namespace tidewatch::stats
