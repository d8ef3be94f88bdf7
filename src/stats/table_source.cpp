/*
 * Carries a table between a source and memory: SnapshotInto fills an IfTable through the
 * collector, and VisitRows replays one in the same order, BeginRows first.
 */
#include "stats/table_source.h"

namespace tidewatch::stats {

void IfTableCollector::BeginRows(const std::optional<TableClock>& clock, size_t count) {
  table_.clock = clock;
  table_.rows.clear();
  // Reserving up front spares Row's push_back from reallocating while the rows stay within
  // `count`.
  table_.rows.reserve(count);
}

SnapshotResult SnapshotInto(IfTableSource& source, IfTable& table) {
  table.rows.clear();
  table.clock.reset();
  IfTableCollector collector(table);
  const SnapshotResult result = source.Snapshot(collector);
  if (result != SnapshotResult::kRows) {
    table.rows.clear();
    table.clock.reset();
  }
  return result;
}

void VisitRows(const IfTable& table, IfRowVisitor& visitor) {
  visitor.BeginRows(table.clock, table.rows.size());
  for (const IfRow& row : table.rows) {
    visitor.Row(row);
  }
}

}  // namespace tidewatch::stats
