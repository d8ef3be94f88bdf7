// The seam between the table reader and the operating system: one operation that takes a
// snapshot of the interface table. Every platform supplies one source behind it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidewatch::stats {

// One row of the interface table, with the field names and meanings of the platform's
// published MIB_IFROW record. Counters and codes are the platform's unsigned 32-bit values;
// the reader takes their signed reading.
struct IfRow {
  std::array<char16_t, 256> wszName{};
  uint32_t dwIndex = 0;
  uint32_t dwType = 0;
  uint32_t dwMtu = 0;
  uint32_t dwSpeed = 0;
  uint32_t dwPhysAddrLen = 0;
  std::array<uint8_t, 8> bPhysAddr{};
  uint32_t dwAdminStatus = 0;
  uint32_t dwOperStatus = 0;
  uint32_t dwLastChange = 0;
  uint32_t dwInOctets = 0;
  uint32_t dwInUcastPkts = 0;
  uint32_t dwInNUcastPkts = 0;
  uint32_t dwInDiscards = 0;
  uint32_t dwInErrors = 0;
  uint32_t dwInUnknownProtos = 0;
  uint32_t dwOutOctets = 0;
  uint32_t dwOutUcastPkts = 0;
  uint32_t dwOutNUcastPkts = 0;
  uint32_t dwOutDiscards = 0;
  uint32_t dwOutErrors = 0;
  uint32_t dwOutQLen = 0;
  uint32_t dwDescrLen = 0;
  std::array<uint8_t, 256> bDescr{};  // in the system's ANSI (locale) code page
};

// The system clock at the moment of a snapshot, where the platform can relate dwLastChange
// (hundredths of a second since the system started) to a real moment.
struct TableClock {
  double nowOleDate = 0;          // days since 1899-12-30 00:00, local time
  uint32_t uptimeHundredths = 0;  // same clock as dwLastChange, wrapping at 2^32
};

// Reads of one snapshot before a source gives up on a table that keeps changing under it.
inline constexpr int kSnapshotAttempts = 4;

enum class SnapshotResult {
  kRows,          // the rows handed out make the complete table
  kNotSupported,  // the system offers no interface table
  kFailed,        // any other failure; rows handed out before it must not be used
};

// Takes the rows of a snapshot one at a time, so that no table of all of them is kept.
class IfRowVisitor {
 public:
  // Called once before the rows, also when there are none: the table's clock and how many
  // rows follow.
  virtual void BeginRows(const std::optional<TableClock>& clock, size_t count) = 0;
  // Called after BeginRows by a source that numbers its snapshots: this one's number, and the
  // number of the snapshot before it when each row's texts (wszName, bDescr and dwDescrLen,
  // bPhysAddr and dwPhysAddrLen) are those of the row at the same position in that one; a
  // source says so only where it knows. A visitor that kept what it made of that snapshot's
  // texts may keep it rather than make it again.
  virtual void SnapshotLineage(uint64_t /*number*/, std::optional<uint64_t> /*sameTextsAs*/) {}
  // `row` is valid only during the call.
  virtual void Row(const IfRow& row) = 0;

 protected:
  ~IfRowVisitor() = default;
};

class IfTableSource {
 public:
  virtual ~IfTableSource() = default;
  // Takes a fresh snapshot and hands its rows to `visitor` in the platform's own row order.
  // The rows make a table only when the result is kRows: a source may fail after handing out
  // some, and the visitor then drops them. Never throws.
  virtual SnapshotResult Snapshot(IfRowVisitor& visitor) = 0;
  // Why the latest snapshot failed, as the failing step and its error ("recvmsg: ENOBUFS",
  // "GetIfTable: 122"); empty when it did not fail. For diagnosis only: the reader never
  // shows it.
  virtual std::string LastFailure() const { return {}; }
};

// A whole snapshot kept in one place, for tests and tools that look at the rows themselves.
struct IfTable {
  std::vector<IfRow> rows;          // in the platform's own row order
  std::optional<TableClock> clock;  // empty where the platform keeps no last-change time
};

// Gathers the rows handed to it into `table`, replacing what it held.
class IfTableCollector final : public IfRowVisitor {
 public:
  explicit IfTableCollector(IfTable& table) : table_(table) {}
  void BeginRows(const std::optional<TableClock>& clock, size_t count) override;
  void Row(const IfRow& row) override { table_.rows.push_back(row); }

 private:
  IfTable& table_;
};

// Replaces `table` with a snapshot from `source`; anything but kRows leaves it empty.
SnapshotResult SnapshotInto(IfTableSource& source, IfTable& table);

// Hands `table` to `visitor` as a source would.
void VisitRows(const IfTable& table, IfRowVisitor& visitor);

// The source of the platform this program was built for.
std::unique_ptr<IfTableSource> MakePlatformTableSource();

}  // namespace tidewatch::stats
