// The reader of the operating system's interface table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "stats/c_interfaces.h"
#include "stats/not_supported.h"
#include "stats/table_source.h"

namespace tidewatch::stats {

// Builds the records row by row as the source hands the rows out, so no table of rows is kept
// between reads. The records and the collection of the previous read that no caller holds any
// more are filled again rather than made anew.
class CIpHelper final : private IfRowVisitor {
 public:
  // Reads through the platform's own source; a not-supported table is reported to `notifier`
  // (none: nothing is shown).
  explicit CIpHelper(std::shared_ptr<NotSupportedNotifier> notifier = nullptr);
  CIpHelper(std::unique_ptr<IfTableSource> source, std::shared_ptr<NotSupportedNotifier> notifier);

  void SetInterfaces(std::shared_ptr<CInterfaces> vData);
  // Takes a fresh snapshot: always returns a collection, possibly empty. No failure of the
  // table read reaches the caller; only running out of memory for the collection itself can.
  std::shared_ptr<CInterfaces> Interfaces();
  int32_t BytesReceived() const { return bytesReceived_; }
  int32_t BytesSent() const { return bytesSent_; }

 private:
  void TakeBackCurrent();
  void FillInterfaces();
  void BeginRows(const std::optional<TableClock>& clock, size_t count) override;
  void SnapshotLineage(uint64_t number, std::optional<uint64_t> sameTextsAs) override;
  void Row(const IfRow& row) override;
  // With `withTexts` false the record keeps its three texts.
  void FillRecord(const IfRow& row, CInterface& record, bool withTexts);
  double LastChange(const IfRow& row) const;
  void ShowNotSupportedOnce();

  std::shared_ptr<CInterfaces> current_;
  size_t filled_ = 0;  // records of the current collection filled by this read
  int32_t bytesReceived_ = 0;
  int32_t bytesSent_ = 0;
  std::unique_ptr<IfTableSource> source_;
  std::shared_ptr<NotSupportedNotifier> notifier_;
  std::optional<TableClock> clock_;  // of the snapshot being read
  // The snapshot whose rows filled the current collection's records, each at its row's
  // position, every text step done; none when that is not known.
  std::optional<uint64_t> filledFrom_;
  std::optional<uint64_t> filledFromBefore_;  // filledFrom_ as the read being made began
  std::optional<uint64_t> reading_;           // the number of the snapshot being read
  bool textsAsBefore_ = false;                // its texts are those the records hold
  // Every row of this read has its record at its own position, every text stored.
  bool everyTextStored_ = true;
  bool notSupportedShowing_ = false;
};

}  // namespace tidewatch::stats
