// Stand-ins for the platform behind the table reader: a table source that replies with scripted
// snapshots, a notifier that counts its messages, and helpers that build rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/not_supported.h"
#include "stats/table_source.h"

namespace tidewatch::stats::testing {

struct FakeSnapshot {
  SnapshotResult result = SnapshotResult::kRows;
  IfTable table;
};

// Replies to each snapshot with the next scripted one; the last one repeats for ever.
class FakeTableSource : public IfTableSource {
 public:
  explicit FakeTableSource(std::vector<FakeSnapshot> script,
                           std::shared_ptr<int> snapshotsTaken = nullptr)
      : script_(std::move(script)), snapshotsTaken_(std::move(snapshotsTaken)) {}

  static std::unique_ptr<FakeTableSource> Rows(std::vector<IfRow> rows) {
    return std::make_unique<FakeTableSource>(
        std::vector<FakeSnapshot>{{SnapshotResult::kRows, IfTable{std::move(rows), {}}}});
  }
  static std::unique_ptr<FakeTableSource> Always(SnapshotResult result) {
    return std::make_unique<FakeTableSource>(std::vector<FakeSnapshot>{{result, {}}});
  }

  // Told the visitor after BeginRows, by the script's position: a snapshot's number and the
  // one whose texts it says its rows have.
  using Lineage = std::pair<uint64_t, std::optional<uint64_t>>;
  void SetLineages(std::vector<std::optional<Lineage>> lineages) {
    lineages_ = std::move(lineages);
  }

  SnapshotResult Snapshot(IfRowVisitor& visitor) override {
    if (snapshotsTaken_) {
      ++*snapshotsTaken_;
    }
    if (script_.empty()) {
      return SnapshotResult::kFailed;
    }
    const size_t at = std::min(next_, script_.size() - 1);
    const FakeSnapshot& reply = script_[at];
    ++next_;
    if (reply.result == SnapshotResult::kRows && at < lineages_.size() && lineages_[at]) {
      visitor.BeginRows(reply.table.clock, reply.table.rows.size());
      visitor.SnapshotLineage(lineages_[at]->first, lineages_[at]->second);
      for (const IfRow& row : reply.table.rows) {
        visitor.Row(row);
      }
    } else if (reply.result == SnapshotResult::kRows) {
      VisitRows(reply.table, visitor);
    } else {
      // A source may hand out rows before it fails; hand some out to prove they go unused.
      IfRow junk;
      junk.dwInOctets = 999;
      junk.dwOutOctets = 999;
      VisitRows(IfTable{std::vector<IfRow>(3, junk), {}}, visitor);
    }
    return reply.result;
  }

 private:
  std::vector<FakeSnapshot> script_;
  std::vector<std::optional<Lineage>> lineages_;
  size_t next_ = 0;
  std::shared_ptr<int> snapshotsTaken_;
};

// Counts the messages; `onShow` runs while a message is "open", as the toolkit's own event
// loop would run window events.
class RecordingNotifier : public NotSupportedNotifier {
 public:
  void ShowNotSupported() override {
    ++shown;
    ++open;
    maxOpen = std::max(maxOpen, open);
    if (onShow) {
      onShow();
    }
    --open;
  }

  int shown = 0;
  int open = 0;
  int maxOpen = 0;
  std::function<void()> onShow;
};

inline IfRow RowWithOctets(uint32_t inOctets, uint32_t outOctets) {
  IfRow row;
  row.dwInOctets = inOctets;
  row.dwOutOctets = outOctets;
  return row;
}

inline void SetName(IfRow& row, std::u16string_view name) {
  std::copy_n(name.begin(), std::min(name.size(), row.wszName.size()), row.wszName.begin());
}

inline void SetDescription(IfRow& row, std::string_view bytes) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), row.bDescr.size()), row.bDescr.begin());
  row.dwDescrLen = static_cast<uint32_t>(bytes.size());
}

}  // namespace tidewatch::stats::testing
