/*
 * Checks the conversion between the GetIfTable buffer, a 4-byte row count followed by rows of 860
 * bytes, and IfRow values. HandBuiltTable writes the bytes from fixed offsets and simple formulas,
 * and ExpectHandBuiltRow works out the same formulas from the row number, so the two have to
 * change together. The count is written separately from the rows present, which lets a test claim
 * more rows than the bytes hold. Parsing, building and visiting are then compared on such buffers.
 */
#include "stats/table_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tidewatch::stats {
namespace {

// Ties a byte offset to the member that must receive it, so one list drives both the writing of
// the bytes and the check of the parsed row.
struct Field {
  const char* name;
  size_t offset;
  uint32_t IfRow::* member;
};

// The offsets start at 512 because the name before them takes 256 units of two bytes. The jump
// from 528 to 540 leaves room for the 8 address bytes at 532.
const std::vector<Field> kFields = {
    {"dwIndex", 512, &IfRow::dwIndex},
    {"dwType", 516, &IfRow::dwType},
    {"dwMtu", 520, &IfRow::dwMtu},
    {"dwSpeed", 524, &IfRow::dwSpeed},
    {"dwPhysAddrLen", 528, &IfRow::dwPhysAddrLen},
    {"dwAdminStatus", 540, &IfRow::dwAdminStatus},
    {"dwOperStatus", 544, &IfRow::dwOperStatus},
    {"dwLastChange", 548, &IfRow::dwLastChange},
    {"dwInOctets", 552, &IfRow::dwInOctets},
    {"dwInUcastPkts", 556, &IfRow::dwInUcastPkts},
    {"dwInNUcastPkts", 560, &IfRow::dwInNUcastPkts},
    {"dwInDiscards", 564, &IfRow::dwInDiscards},
    {"dwInErrors", 568, &IfRow::dwInErrors},
    {"dwInUnknownProtos", 572, &IfRow::dwInUnknownProtos},
    {"dwOutOctets", 576, &IfRow::dwOutOctets},
    {"dwOutUcastPkts", 580, &IfRow::dwOutUcastPkts},
    {"dwOutNUcastPkts", 584, &IfRow::dwOutNUcastPkts},
    {"dwOutDiscards", 588, &IfRow::dwOutDiscards},
    {"dwOutErrors", 592, &IfRow::dwOutErrors},
    {"dwOutQLen", 596, &IfRow::dwOutQLen},
    {"dwDescrLen", 600, &IfRow::dwDescrLen},
};
constexpr size_t kPhysAddrOffset = 532;
// The description's 256 bytes end the row: 604 + 256 = 860.
constexpr size_t kDescrOffset = 604;

// Lowest byte first whatever the host's own order: 0x12345678 is stored as 78 56 34 12.
void PutU32(std::vector<uint8_t>& buffer, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) {
    buffer[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// A distinct value for every field of every row, with the high bit set and four different
// bytes, so a wrong offset, a wrong byte order or a sign mix-up each give a wrong value.
uint32_t FieldValue(size_t row, size_t offset) {
  // For row 1 and offset 552 (0x228) this gives 0x80102283. Offsets stay below bit 20 after the
  // shift, so they cannot run into the row number.
  return 0x80000000u | static_cast<uint32_t>(row << 20) | static_cast<uint32_t>(offset << 4) | 3;
}

// Written byte by byte at the published offsets, independently of the parser.
std::vector<uint8_t> HandBuiltTable(uint32_t claimedRows, size_t rowsPresent,
                                    size_t extraBytes = 0) {
  std::vector<uint8_t> buffer(4 + 860 * rowsPresent + extraBytes, 0);
  PutU32(buffer, 0, claimedRows);
  for (size_t r = 0; r < rowsPresent; ++r) {
    const size_t base = 4 + 860 * r;
    for (size_t unit = 0; unit < 256; ++unit) {
      // Row 1 runs from 0x4400 to 0x44FF, apart from row 0's 0x4100 to 0x41FF. No unit is zero, so
      // a parser that stopped at a terminator would gain nothing: all 256 units have to arrive.
      const auto value = static_cast<uint16_t>(0x4100 + r * 0x300 + unit);
      buffer[base + 2 * unit] = static_cast<uint8_t>(value);
      buffer[base + 2 * unit + 1] = static_cast<uint8_t>(value >> 8);
    }
    for (const Field& field : kFields) {
      PutU32(buffer, base + field.offset, FieldValue(r, field.offset));
    }
    for (size_t i = 0; i < 8; ++i) {
      // Fits a byte up to row 7, where the last value is 0xFF. The check compares without a cast,
      // so a table of more rows needs another formula.
      buffer[base + kPhysAddrOffset + i] = static_cast<uint8_t>(0xC0 + 8 * r + i);
    }
    for (size_t i = 0; i < 256; ++i) {
      buffer[base + kDescrOffset + i] = static_cast<uint8_t>(i * 7 + r);
    }
  }
  // Bytes past the whole rows are not zero, so a parser that reads them shows it.
  std::fill(buffer.end() - static_cast<std::ptrdiff_t>(extraBytes), buffer.end(), 0xEE);
  return buffer;
}

// The long arrays use ASSERT, which leaves this helper at the first mismatch instead of reporting
// up to 256 of them; the fields use EXPECT, so each wrong one is named.
void ExpectHandBuiltRow(const IfRow& row, size_t r) {
  for (size_t unit = 0; unit < 256; ++unit) {
    ASSERT_EQ(row.wszName[unit], static_cast<char16_t>(0x4100 + r * 0x300 + unit))
        << "row " << r << " name unit " << unit;
  }
  for (const Field& field : kFields) {
    EXPECT_EQ(row.*field.member, FieldValue(r, field.offset)) << "row " << r << " " << field.name;
  }
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(row.bPhysAddr[i], 0xC0 + 8 * r + i) << "row " << r << " bPhysAddr " << i;
  }
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(row.bDescr[i], static_cast<uint8_t>(i * 7 + r)) << "row " << r << " bDescr " << i;
  }
}

TEST(TableBufferTest, EveryFieldIsReadFromItsPublishedOffset) {
  const auto buffer = HandBuiltTable(3, 3);
  std::vector<IfRow> rows;
  ParseIfTableBuffer(buffer, rows);
  ASSERT_EQ(rows.size(), 3u);
  for (size_t r = 0; r < rows.size(); ++r) {
    ExpectHandBuiltRow(rows[r], r);
  }
}

TEST(TableBufferTest, BuildIsTheExactInverseOfParse) {
  const auto buffer = HandBuiltTable(3, 3);
  std::vector<IfRow> rows;
  ParseIfTableBuffer(buffer, rows);
  EXPECT_EQ(BuildIfTableBuffer(rows), buffer);
  // A table without rows is still a count of zero, not an empty buffer.
  EXPECT_EQ(BuildIfTableBuffer({}), std::vector<uint8_t>(4, 0));
}

TEST(TableBufferTest, ReadsOnlyRowsThatLieWhollyInsideTheBuffer) {
  struct Case {
    const char* what;
    uint32_t claimed;
    size_t rowsPresent;
    size_t extraBytes;
    size_t expectedRows;
  };
  // The count is taken as signed, so 0xFFFFFFFF means -1 and gives nothing, while 0x7FFFFFFF is
  // cut to the two rows present. Times 860 it would not fit 32 bits, so a bounds check done in
  // that width would wrap. The 859 extra bytes are one short of another row.
  const std::vector<Case> cases = {
      {"count 0", 0, 2, 0, 0},
      {"count as delivered", 2, 2, 0, 2},
      {"count below the rows present", 1, 2, 0, 1},
      {"count one beyond the buffer", 3, 2, 0, 2},
      {"count 40000, two rows", 40000, 2, 0, 2},
      {"count 2^31 - 1, two rows", 0x7FFFFFFFu, 2, 0, 2},
      {"negative count", 0xFFFFFFFFu, 2, 0, 0},
      {"most negative count", 0x80000000u, 2, 0, 0},
      {"partial trailing row", 2, 1, 859, 1},
      {"count alone", 5, 0, 0, 0},
      {"count and a partial row", 1, 0, 100, 0},
  };
  for (const auto& c : cases) {
    const auto buffer = HandBuiltTable(c.claimed, c.rowsPresent, c.extraBytes);
    std::vector<IfRow> rows;
    ParseIfTableBuffer(buffer, rows);
    ASSERT_EQ(rows.size(), c.expectedRows) << c.what;
    for (size_t r = 0; r < rows.size(); ++r) {
      ExpectHandBuiltRow(rows[r], r);
    }
    // Row by row, through the one row the parser reuses, the same rows and the clock given.
    IfTable visited{std::vector<IfRow>(2), std::nullopt};
    IfTableCollector collector(visited);
    // The table starts with two rows and no clock: the old rows must go even when the count is 0,
    // and the clock can only come from this call.
    VisitIfTableBuffer(buffer, TableClock{45000.5, 77}, collector);
    ASSERT_EQ(visited.rows.size(), c.expectedRows) << c.what;
    EXPECT_EQ(BuildIfTableBuffer(visited.rows), BuildIfTableBuffer(rows)) << c.what;
    ASSERT_TRUE(visited.clock.has_value());
    EXPECT_EQ(visited.clock->uptimeHundredths, 77u);
  }
}

TEST(TableBufferTest, BufferWithoutAWholeCountGivesNoRows) {
  // The bytes are 0x01 rather than 0, so a count pieced together from fewer than four of them
  // would not be zero. The two rows already there must be dropped too.
  for (const size_t size : {0, 1, 3}) {
    const std::vector<uint8_t> buffer(size, 0x01);
    std::vector<IfRow> rows(2);
    ParseIfTableBuffer(std::span<const uint8_t>(buffer.data(), size), rows);
    EXPECT_TRUE(rows.empty()) << size << " bytes";
  }
}

TEST(TableBufferTest, ReplacesEveryFieldOfReusedRows) {
  IfRow stale;
  stale.dwInOctets = 1;
  stale.wszName.fill(u'S');
  stale.bDescr.fill(0x55);
  std::vector<IfRow> rows(5, stale);

  // Five stale rows shrink to one, and that one must keep nothing of the old name, description or
  // counters.
  ParseIfTableBuffer(HandBuiltTable(1, 1), rows);

  ASSERT_EQ(rows.size(), 1u);
  ExpectHandBuiltRow(rows[0], 0);
}

}  // namespace
}  // namespace tidewatch::stats
