// The records of a read filled again: the reader reuses the records of its previous read that
// nobody holds, and every read must still give what a first read of its table would.
#include "stats/c_ip_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fake_table_source.h"

namespace tidewatch::stats {
namespace {

using testing::FakeSnapshot;
using testing::FakeTableSource;
using testing::SetDescription;
using testing::SetName;

// Every property of a record, to compare a record with what it held before.
auto Properties(const CInterface& r) {
  return std::make_tuple(
      r.InterfaceDescription(), r.OutputQueueLength(), r.OutgoingErrors(),
      r.DiscardedOutgoingPackets(), r.NonunicastPacketsSent(), r.UnicastPacketsSent(),
      r.OctetsSent(), r.UnknownProtocolPackets(), r.IncomingErrors(), r.DiscardedIncomingPackets(),
      r.NonunicastPacketsReceived(), r.MaximumTransmissionUnit(), r.UnicastPacketsReceived(),
      r.OctetsReceived(), r.LastChange(), r.OperationalStatus(), r.AdminStatus(),
      r.AdapterAddress(), r.Speed(), r.InterfaceType(), r.InterfaceIndex(), r.InterfaceName());
}

// A row with every field its own, made from `seed`; `withTexts` false leaves the address, the
// description and the name empty, as the smallest row a table can have.
IfRow FullRow(uint32_t seed, bool withTexts) {
  IfRow row;
  uint32_t next = seed * 100;
  for (uint32_t* field :
       {&row.dwIndex, &row.dwType, &row.dwMtu, &row.dwSpeed, &row.dwAdminStatus, &row.dwOperStatus,
        &row.dwLastChange, &row.dwInOctets, &row.dwInUcastPkts, &row.dwInNUcastPkts,
        &row.dwInDiscards, &row.dwInErrors, &row.dwInUnknownProtos, &row.dwOutOctets,
        &row.dwOutUcastPkts, &row.dwOutNUcastPkts, &row.dwOutDiscards, &row.dwOutErrors,
        &row.dwOutQLen}) {
    *field = ++next;
  }
  if (withTexts) {
    row.dwPhysAddrLen = 6;
    row.bPhysAddr = {0x02, 0x42, static_cast<uint8_t>(seed), 0, 0xAB, 0x01, 0, 0};
    SetDescription(row, "description of link " + std::to_string(seed));
    SetName(row, u"name-" + std::u16string(seed % 20 + 1, u'n'));
  }
  return row;
}

std::vector<IfRow> FullRows(uint32_t first, size_t count, bool withTexts) {
  std::vector<IfRow> rows;
  for (uint32_t i = 0; i < count; ++i) {
    rows.push_back(FullRow(first + i, withTexts));
  }
  return rows;
}

// What one read should make of `rows`: the records of a reader that never read before.
std::vector<decltype(Properties(CInterface{}))> FreshRecords(const IfTable& table) {
  CIpHelper fresh(
      std::make_unique<FakeTableSource>(std::vector<FakeSnapshot>{{SnapshotResult::kRows, table}}),
      nullptr);
  std::vector<decltype(Properties(CInterface{}))> records;
  for (const auto& record : *fresh.Interfaces()) {
    records.push_back(Properties(*record));
  }
  return records;
}

// The reader fills the records of its previous read again where nobody holds them: every read
// must still give exactly what a first read of its table would, as tables grow, shrink, lose
// their texts and their clock, and fail.
TEST(CIpHelperTest, RecordsFilledAgainKeepNothingOfTheirPreviousRows) {
  const std::vector<FakeSnapshot> script = {
      {SnapshotResult::kRows, {FullRows(1, 3, true), TableClock{45000.5, 8640000}}},
      {SnapshotResult::kRows, {FullRows(10, 5, false), {}}},
      {SnapshotResult::kRows, {FullRows(20, 2, true), {}}},
      {SnapshotResult::kFailed, {}},
      {SnapshotResult::kRows, {FullRows(30, 4, true), TableClock{45001.5, 9000000}}},
      {SnapshotResult::kRows, {FullRows(40, 4, false), {}}},
      {SnapshotResult::kRows, {}},
      {SnapshotResult::kRows, {FullRows(50, 3, true), {}}},
  };
  CIpHelper reader(std::make_unique<FakeTableSource>(script), nullptr);
  for (size_t read = 0; read < script.size(); ++read) {
    const auto expected = script[read].result == SnapshotResult::kRows
                              ? FreshRecords(script[read].table)
                              : std::vector<decltype(Properties(CInterface{}))>{};
    const auto collection = reader.Interfaces();
    ASSERT_EQ(collection->Count(), static_cast<int32_t>(expected.size())) << "read " << read;
    for (int32_t position = 1; position <= collection->Count(); ++position) {
      EXPECT_EQ(Properties(*collection->Item(position)),
                expected[static_cast<size_t>(position - 1)])
          << "read " << read << ", record " << position;
    }
  }
}

// A source may say that a table's texts are those of an earlier one. The reader keeps the texts
// of its records only where that earlier table is the one that filled them and nothing wrote
// a text since: every read still gives what a first read of its table would.
TEST(CIpHelperTest, TextsAreKeptOnlyWhereTheSourceVouchesForTheTableThatFilledThem) {
  const IfTable first{FullRows(1, 3, true), {}};
  IfTable sameTexts{FullRows(1, 3, true), {}};  // new counters, the same texts
  for (IfRow& row : sameTexts.rows) {
    row.dwInOctets += 4096;
  }
  const IfTable otherTexts{FullRows(8, 3, true), {}};
  using Lineage = FakeTableSource::Lineage;
  const FakeSnapshot failed{SnapshotResult::kFailed, {}};
  struct Case {
    const char* what;
    std::vector<FakeSnapshot> script;  // the last one is compared
    std::vector<std::optional<Lineage>> lineages;
    bool callerRenamesRecord2;  // after the first read, dropping it again
    bool foreignCollection;     // stored through the setter before the last read
  };
  const Case cases[] = {
      {"the same texts, vouched for",
       {{SnapshotResult::kRows, first}, {SnapshotResult::kRows, sameTexts}},
       {Lineage{1, {}}, Lineage{2, 1}},
       false,
       false},
      {"texts vouched for as those of a table the reader did not read",
       {{SnapshotResult::kRows, first}, {SnapshotResult::kRows, otherTexts}},
       {Lineage{1, {}}, Lineage{3, 2}},
       false,
       false},
      {"a failed read between",
       {{SnapshotResult::kRows, first}, failed, {SnapshotResult::kRows, otherTexts}},
       {Lineage{1, {}}, std::nullopt, Lineage{2, 1}},
       false,
       false},
      {"a text a caller set since",
       {{SnapshotResult::kRows, first}, {SnapshotResult::kRows, sameTexts}},
       {Lineage{1, {}}, Lineage{2, 1}},
       true,
       false},
      {"a collection stored through the setter",
       {{SnapshotResult::kRows, first}, {SnapshotResult::kRows, sameTexts}},
       {Lineage{1, {}}, Lineage{2, 1}},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = std::make_unique<FakeTableSource>(c.script);
    source->SetLineages(c.lineages);
    CIpHelper reader(std::move(source), nullptr);
    for (size_t read = 0; read + 1 < c.script.size(); ++read) {
      const auto collection = reader.Interfaces();
      if (c.callerRenamesRecord2) {
        collection->Item(2)->SetInterfaceName(u"renamed");
      }
    }
    if (c.foreignCollection) {
      auto foreign = std::make_shared<CInterfaces>();
      for (int i = 0; i < 3; ++i) {
        auto record = std::make_shared<CInterface>();
        record->SetInterfaceName(u"foreign");
        record->SetAdapterAddress(u"00-00");
        record->SetInterfaceDescription(u"not a row's");
        foreign->Add(record);
      }
      reader.SetInterfaces(foreign);
    }
    const auto expected = FreshRecords(c.script.back().table);
    const auto collection = reader.Interfaces();
    ASSERT_EQ(collection->Count(), static_cast<int32_t>(expected.size()));
    for (int32_t position = 1; position <= collection->Count(); ++position) {
      EXPECT_EQ(Properties(*collection->Item(position)),
                expected[static_cast<size_t>(position - 1)])
          << "record " << position;
    }
  }
}

// What a caller keeps between two reads, and which records of the first read it holds.
enum class Kept { kNothing, kRecord2, kCollection, kRecords1And3 };

// A record or collection a caller holds is never filled again: it stays as the first read made
// it, and the second read makes new records in its place. What nobody holds is taken back
// (a weak reference, which holds nothing, sees it filled with the second read's row).
TEST(CIpHelperTest, ARecordACallerHoldsIsNeverFilledAgain) {
  const IfTable firstTable{FullRows(1, 3, true), {}};
  const IfTable secondTable{FullRows(7, 3, true), {}};
  const auto firstValues = FreshRecords(firstTable);
  const auto secondValues = FreshRecords(secondTable);
  for (const Kept kept : {Kept::kNothing, Kept::kRecord2, Kept::kCollection, Kept::kRecords1And3}) {
    CIpHelper reader(
        std::make_unique<FakeTableSource>(std::vector<FakeSnapshot>{
            {SnapshotResult::kRows, firstTable}, {SnapshotResult::kRows, secondTable}}),
        nullptr);
    std::shared_ptr<CInterfaces> keptCollection = reader.Interfaces();
    std::vector<std::weak_ptr<CInterface>> watched;
    std::vector<bool> held;
    std::vector<std::shared_ptr<CInterface>> keptRecords;
    for (int32_t position = 1; position <= 3; ++position) {
      const bool holds = kept == Kept::kCollection || (kept == Kept::kRecord2 && position == 2) ||
                         (kept == Kept::kRecords1And3 && position != 2);
      watched.push_back(keptCollection->Item(position));
      held.push_back(holds);
      if (holds && kept != Kept::kCollection) {
        keptRecords.push_back(keptCollection->Item(position));
      }
    }
    if (kept != Kept::kCollection) {
      keptCollection = nullptr;
    }

    const auto second = reader.Interfaces();

    ASSERT_EQ(second->Count(), 3);
    const std::vector<std::shared_ptr<CInterface>> secondRecords(second->begin(), second->end());
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(Properties(*secondRecords[i]), secondValues[i]) << "record " << i + 1;
      const std::shared_ptr<CInterface> before = watched[i].lock();
      ASSERT_NE(before, nullptr) << "record " << i + 1 << " of the first read was freed";
      const auto inSecond = std::count(secondRecords.begin(), secondRecords.end(), before);
      if (held[i]) {
        EXPECT_EQ(inSecond, 0) << "record " << i + 1;
        EXPECT_EQ(Properties(*before), firstValues[i]) << "record " << i + 1;
      } else {
        EXPECT_EQ(inSecond, 1) << "record " << i + 1 << " was not taken back";
      }
    }
    if (keptCollection) {
      ASSERT_EQ(keptCollection->Count(), 3);
      EXPECT_NE(keptCollection, second);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Properties(*keptCollection->Item(static_cast<int32_t>(i + 1))), firstValues[i]);
      }
    }
  }
}

}  // namespace
}  // namespace tidewatch::stats
