// An interface-table source that hands out the snapshots a test scripts, read by read.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "stats/table_source.h"

namespace tidewatch::window::testing {

struct ScriptedSnapshot {
  stats::SnapshotResult result = stats::SnapshotResult::kRows;
  std::vector<stats::IfRow> rows;
};

// Shared between the test and the source that the reader owns.
struct TableScript {
  // Used read by read; when they run out, every further read gets `standing`.
  std::deque<ScriptedSnapshot> next;
  ScriptedSnapshot standing;
  int reads = 0;
  // Called on every read, before the snapshot is handed out.
  std::function<void()> onRead;
};

class ScriptedTableSource : public stats::IfTableSource {
 public:
  explicit ScriptedTableSource(std::shared_ptr<TableScript> script) : script_(std::move(script)) {}

  stats::SnapshotResult Snapshot(stats::IfRowVisitor& visitor) override {
    ++script_->reads;
    if (script_->onRead) {
      script_->onRead();
    }
    ScriptedSnapshot snapshot = script_->standing;
    if (!script_->next.empty()) {
      snapshot = script_->next.front();
      script_->next.pop_front();
    }
    // Rows scripted beside a failure are handed out too: the reader must drop them.
    VisitRows(stats::IfTable{snapshot.rows, std::nullopt}, visitor);
    return snapshot.result;
  }

 private:
  std::shared_ptr<TableScript> script_;
};

inline stats::IfRow Row(uint32_t type, uint32_t inOctets = 0, uint32_t outOctets = 0) {
  stats::IfRow row;
  row.dwType = type;
  row.dwInOctets = inOctets;
  row.dwOutOctets = outOctets;
  return row;
}

inline ScriptedSnapshot Rows(std::vector<stats::IfRow> rows) {
  return {stats::SnapshotResult::kRows, std::move(rows)};
}

}  // namespace tidewatch::window::testing
