// The two calls of GetIfTable against a stand-in that records how it is called.
#include "stats/windows/if_table_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "stats/table_buffer.h"

namespace tidewatch::stats {
namespace {

// The name is 'A' and a digit for indexes up to 9. dwOutOctets lies near the top of the unsigned
// range, 0xFFFFFFF7 for index 7, so a sign mix-up or a narrowing would show.
IfRow MakeRow(uint32_t index) {
  IfRow row;
  row.dwIndex = index;
  row.dwType = 6;
  row.dwInOctets = 1000 * index;
  row.dwOutOctets = 0xFFFF'FFF0u + index;
  row.wszName[0] = u'A';
  row.wszName[1] = static_cast<char16_t>(u'0' + index);
  return row;
}

struct Call {
  bool withBuffer;
  uint32_t sizeIn;
  int32_t order;
};

// Behaves like the system function: a size query reports `queryResult` and the table's size
// (or `reportedSize` when set), a data call with enough room copies the table in. With
// `linksAddedBeforeFills`, that many of the data calls each find one row more than the call
// before saw, as links that come while the table is read.
struct FakeGetIfTable {
  std::vector<uint8_t> table;
  // The ordinary answer to a size query: no room was offered, so the call reports the size and
  // this code.
  uint32_t queryResult = kErrorInsufficientBuffer;
  // Replaces the size given back by the query and by a fill that lacks room, but not the size of
  // the copy.
  std::optional<uint32_t> reportedSize;
  // When set, every data call returns this at once, without copying or touching the size.
  std::optional<uint32_t> dataResult;
  int linksAddedBeforeFills = 0;
  std::vector<Call> calls;

  // The callable keeps a pointer to this object, so the fake must stay in place for as long as the
  // call is used. All state lives in the fake, not in the callable.
  GetIfTableCall AsCall() {
    return [this](void* buffer, uint32_t* size, int32_t order) -> uint32_t {
      // Recorded first, because *size may be overwritten further down and sizeIn must be what the
      // caller passed.
      calls.push_back({buffer != nullptr, *size, order});
      // Only data calls add a row, so the size query still reports the smaller table and the fill
      // after it comes up short. The row is added before the needed size is worked out, so the
      // failed call already reports the grown table: offered 1724 bytes for two rows, it asks for
      // 2584.
      if (buffer != nullptr && linksAddedBeforeFills > 0) {
        --linksAddedBeforeFills;
        AddRow();
      }
      const auto needed = reportedSize.value_or(static_cast<uint32_t>(table.size()));
      if (buffer == nullptr) {
        *size = needed;
        return queryResult;
      }
      if (dataResult) {
        return *dataResult;
      }
      // Compared with the table's true size, not reportedSize, so the copy below stays within the
      // size the caller gave.
      if (*size < table.size()) {
        *size = needed;
        return kErrorInsufficientBuffer;
      }
      std::memcpy(buffer, table.data(), table.size());
      return 0;
    };
  }

  void AddRow() {
    std::vector<IfRow> rows;
    // Taking the table apart and building it anew keeps the count and the bytes in step. The new
    // index is one more than the rows there were: two rows get a third with index 3.
    ParseIfTableBuffer(table, rows);
    rows.push_back(MakeRow(static_cast<uint32_t>(rows.size()) + 1));
    table = BuildIfTableBuffer(rows);
  }
};

// The table read, and the rows its buffer holds afterwards (none unless it read them).
SnapshotResult ReadRows(FakeGetIfTable& fake, std::vector<uint8_t>& buffer,
                        std::vector<IfRow>& rows, std::string& failure) {
  const SnapshotResult result = ReadIfTable(fake.AsCall(), buffer, failure);
  // Cleared after the read and filled only on kRows, so leftover bytes in the buffer never pass
  // for rows when the read failed.
  rows.clear();
  if (result == SnapshotResult::kRows) {
    ParseIfTableBuffer(buffer, rows);
  }
  return result;
}

TEST(ReadIfTable, SizeQueryThenTableIntoBufferOfExactlyThatSize) {
  // The indexes are out of order on purpose: the calls below must ask for no sorting, and the rows
  // must come back in the order the table has them.
  const std::vector<IfRow> expected{MakeRow(1), MakeRow(7), MakeRow(3)};
  FakeGetIfTable fake;
  fake.table = BuildIfTableBuffer(expected);
  std::vector<uint8_t> buffer;
  std::vector<IfRow> rows{MakeRow(99)};     // a previous snapshot's rows are replaced
  std::string failure = "GetIfTable: 122";  // a previous snapshot's failure is forgotten

  ASSERT_EQ(ReadRows(fake, buffer, rows, failure), SnapshotResult::kRows);

  EXPECT_EQ(failure, "");
  ASSERT_EQ(fake.calls.size(), 2u);
  // The size query passes no buffer and size 0; otherwise the function could take it for a data
  // call.
  EXPECT_FALSE(fake.calls[0].withBuffer);
  EXPECT_EQ(fake.calls[0].sizeIn, 0u);
  EXPECT_EQ(fake.calls[0].order, 0);
  EXPECT_TRUE(fake.calls[1].withBuffer);
  EXPECT_EQ(fake.calls[1].sizeIn, fake.table.size());
  EXPECT_EQ(fake.calls[1].order, 0);
  // Exactly 4 + 3 * 860 = 2584 bytes, with no spare room at the end.
  EXPECT_EQ(buffer.size(), fake.table.size());
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].dwIndex, expected[i].dwIndex) << "row " << i;
    EXPECT_EQ(rows[i].dwOutOctets, expected[i].dwOutOctets) << "row " << i;
    EXPECT_EQ(rows[i].wszName, expected[i].wszName) << "row " << i;
  }
}

TEST(ReadIfTable, EarlyEnds) {
  struct Case {
    const char* name;
    uint32_t queryResult;
    std::optional<uint32_t> reportedSize;
    std::optional<uint32_t> dataResult;
    SnapshotResult expected;
    size_t expectedCalls;
    const char* expectedFailure;
  };
  // The first two cases show that the not-supported code decides before the size is looked at: 864
  // is the size of a one-row table, yet no data call follows. A size of 0 ends the read after one
  // call, even if the query succeeded. Only lack of room is worth another fill, so 87 stops after
  // the second call.
  const Case cases[] = {
      {"not supported", kErrorNotSupported, std::nullopt, std::nullopt,
       SnapshotResult::kNotSupported, 1, "GetIfTable: 50"},
      {"not supported even with a size", kErrorNotSupported, 864u, std::nullopt,
       SnapshotResult::kNotSupported, 1, "GetIfTable: 50"},
      {"no size, no buffer to pass", kErrorInsufficientBuffer, 0u, std::nullopt,
       SnapshotResult::kFailed, 1, "GetIfTable size query gave no size: 122"},
      {"no size though the query succeeded", 0, 0u, std::nullopt, SnapshotResult::kFailed, 1,
       "GetIfTable size query gave no size: 0"},
      {"data call fails otherwise: no second attempt", kErrorInsufficientBuffer, std::nullopt, 87u,
       SnapshotResult::kFailed, 2, "GetIfTable: 87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGetIfTable fake;
    fake.table = BuildIfTableBuffer(std::vector<IfRow>{MakeRow(1)});
    fake.queryResult = c.queryResult;
    fake.reportedSize = c.reportedSize;
    fake.dataResult = c.dataResult;
    std::vector<uint8_t> buffer;
    std::vector<IfRow> rows{MakeRow(5)};
    std::string failure;

    EXPECT_EQ(ReadRows(fake, buffer, rows, failure), c.expected);
    EXPECT_EQ(fake.calls.size(), c.expectedCalls);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(failure, c.expectedFailure);
  }
}

TEST(ReadIfTable, TableThatGrowsWhileReadIsFetchedAgainWithTheSizeTheFailedCallGave) {
  struct Case {
    const char* name;
    int linksAddedBeforeFills;
    SnapshotResult expected;
    size_t expectedFills;
  };
  // With n links added, fills 1 to n each find the table one row larger than their buffer and
  // fail, and fill n + 1 reads it, provided kSnapshotAttempts allows that many. At n equal to the
  // limit no fill is left to succeed.
  const Case cases[] = {
      {"a link came before the fill: the second fill reads it", 1, SnapshotResult::kRows, 2},
      {"links came before three fills: the fourth reads them", kSnapshotAttempts - 1,
       SnapshotResult::kRows, kSnapshotAttempts},
      {"links came before every fill: no rows", kSnapshotAttempts, SnapshotResult::kFailed,
       kSnapshotAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGetIfTable fake;
    fake.table = BuildIfTableBuffer(std::vector<IfRow>{MakeRow(1), MakeRow(2)});
    fake.linksAddedBeforeFills = c.linksAddedBeforeFills;
    std::vector<uint8_t> buffer;
    std::vector<IfRow> rows;
    std::string failure;

    EXPECT_EQ(ReadRows(fake, buffer, rows, failure), c.expected);

    // One size query in all: a repeated fill takes its size from the failed one and does not ask
    // again.
    ASSERT_EQ(fake.calls.size(), 1 + c.expectedFills);
    // Each fill after the first has room for exactly the rows the failed fill before it saw.
    for (size_t fill = 1; fill <= c.expectedFills; ++fill) {
      // calls[0] is the query, so calls[fill] is the fill of that number. Fill 1 has room for the
      // 2 rows the query saw, 1724 bytes; fill 2 has room for 3 rows, 2584 bytes.
      const size_t rowsSeenBefore = 2 + (fill - 1);
      EXPECT_TRUE(fake.calls[fill].withBuffer) << "fill " << fill;
      EXPECT_EQ(fake.calls[fill].sizeIn, kIfTableHeaderSize + rowsSeenBefore * kIfRowSize)
          << "fill " << fill;
    }
    if (c.expected == SnapshotResult::kRows) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(rows.size(), 2u + static_cast<size_t>(c.linksAddedBeforeFills));
      EXPECT_EQ(buffer.size(), fake.table.size());
    } else {
      // The code of the last fill, which still found too little room.
      EXPECT_EQ(failure, "GetIfTable: 122");
      EXPECT_TRUE(rows.empty());
    }
  }
}

TEST(ReadIfTable, FailedFillThatGivesNoSizeIsNotTriedAgain) {
  FakeGetIfTable fake;
  fake.table = BuildIfTableBuffer(std::vector<IfRow>{MakeRow(1), MakeRow(2)});
  fake.linksAddedBeforeFills = 1;
  bool queried = false;
  // Wraps the fake, which by itself reports the needed size on every fill that lacks room, and
  // wipes that size from the second call on. The query has to be let through because it returns
  // the same code: without the flag its size would be wiped too and the read would end before any
  // fill.
  const GetIfTableCall noSizeOnFailure = [&](void* table, uint32_t* size, int32_t order) {
    const uint32_t result = fake.AsCall()(table, size, order);
    if (queried && result == kErrorInsufficientBuffer) {
      *size = 0;
    }
    queried = true;
    return result;
  };
  std::vector<uint8_t> buffer;
  std::string failure;

  EXPECT_EQ(ReadIfTable(noSizeOnFailure, buffer, failure), SnapshotResult::kFailed);
  // The query and one fill. With size 0 there is nothing to allocate for a third call, and the
  // message names the fill's code rather than a query without a size.
  EXPECT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(failure, "GetIfTable: 122");
}

TEST(ReadIfTable, ReusedBufferIsReadOnlyUpToTheCurrentSize) {
  std::vector<uint8_t> buffer;
  std::vector<IfRow> rows;
  std::string failure;
  FakeGetIfTable large;
  large.table = BuildIfTableBuffer(std::vector<IfRow>{MakeRow(1), MakeRow(2), MakeRow(3)});
  ASSERT_EQ(ReadRows(large, buffer, rows, failure), SnapshotResult::kRows);
  ASSERT_EQ(rows.size(), 3u);

  // A one-row table whose count claims three: the stale rows of the larger table still lie in
  // the reused storage behind it and must not be read.
  FakeGetIfTable small;
  small.table = BuildIfTableBuffer(std::vector<IfRow>{MakeRow(9)});
  const uint32_t claimedCount = 3;
  // The count is the first four bytes of the table. Its size stays 864 bytes, so only (864 - 4) /
  // 860 = 1 row may be read although three are claimed.
  std::memcpy(small.table.data(), &claimedCount, sizeof claimedCount);
  ASSERT_EQ(ReadRows(small, buffer, rows, failure), SnapshotResult::kRows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].dwIndex, 9u);

  // Back to the larger table with the same buffer: having shrunk for the small one, it must grow
  // again to take all three rows.
  ASSERT_EQ(ReadRows(large, buffer, rows, failure), SnapshotResult::kRows);
  EXPECT_EQ(rows.size(), 3u);
}

}  // namespace
}  // namespace tidewatch::stats
