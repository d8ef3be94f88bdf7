#include "stats/table_buffer.h"

#include <algorithm>
#include <cstring>

namespace tidewatch::stats {

namespace {

// Where the parts of one MIB_IFROW record lie.
constexpr size_t kName = 0;
constexpr size_t kPhysAddr = 532;
constexpr size_t kDescr = 604;
static_assert(kDescr + 256 == kIfRowSize);

// The 32-bit fields, little-endian, each at its published offset.
struct Field {
  size_t offset;
  uint32_t IfRow::* member;
};
constexpr Field kFields[] = {
    {512, &IfRow::dwIndex},         {516, &IfRow::dwType},
    {520, &IfRow::dwMtu},           {524, &IfRow::dwSpeed},
    {528, &IfRow::dwPhysAddrLen},   {540, &IfRow::dwAdminStatus},
    {544, &IfRow::dwOperStatus},    {548, &IfRow::dwLastChange},
    {552, &IfRow::dwInOctets},      {556, &IfRow::dwInUcastPkts},
    {560, &IfRow::dwInNUcastPkts},  {564, &IfRow::dwInDiscards},
    {568, &IfRow::dwInErrors},      {572, &IfRow::dwInUnknownProtos},
    {576, &IfRow::dwOutOctets},     {580, &IfRow::dwOutUcastPkts},
    {584, &IfRow::dwOutNUcastPkts}, {588, &IfRow::dwOutDiscards},
    {592, &IfRow::dwOutErrors},     {596, &IfRow::dwOutQLen},
    {600, &IfRow::dwDescrLen},
};

// Assembled byte by byte: the buffer has no alignment guarantee and the host's byte order is
// not assumed.
uint32_t ReadU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void WriteU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

void ParseRow(const uint8_t* row, IfRow& out) {
  for (size_t i = 0; i < out.wszName.size(); ++i) {
    const uint8_t* unit = row + kName + 2 * i;
    out.wszName[i] = static_cast<char16_t>(unit[0] | unit[1] << 8);
  }
  for (const Field& field : kFields) {
    out.*field.member = ReadU32(row + field.offset);
  }
  std::memcpy(out.bPhysAddr.data(), row + kPhysAddr, out.bPhysAddr.size());
  std::memcpy(out.bDescr.data(), row + kDescr, out.bDescr.size());
}

void WriteRow(const IfRow& in, uint8_t* row) {
  for (size_t i = 0; i < in.wszName.size(); ++i) {
    row[kName + 2 * i] = static_cast<uint8_t>(in.wszName[i]);
    row[kName + 2 * i + 1] = static_cast<uint8_t>(in.wszName[i] >> 8);
  }
  for (const Field& field : kFields) {
    WriteU32(row + field.offset, in.*field.member);
  }
  std::memcpy(row + kPhysAddr, in.bPhysAddr.data(), in.bPhysAddr.size());
  std::memcpy(row + kDescr, in.bDescr.data(), in.bDescr.size());
}

// The rows that `buffer` holds. A count the buffer cannot back is trusted only as far as the
// buffer goes.
size_t RowCount(std::span<const uint8_t> buffer) {
  if (buffer.size() < kIfTableHeaderSize) {
    return 0;
  }
  const auto claimed = static_cast<int32_t>(ReadU32(buffer.data()));
  const size_t wholeRows = (buffer.size() - kIfTableHeaderSize) / kIfRowSize;
  return claimed < 0 ? 0 : std::min(static_cast<size_t>(claimed), wholeRows);
}

}  // namespace

void ParseIfTableBuffer(std::span<const uint8_t> buffer, std::vector<IfRow>& rows) {
  // Resizing keeps the vector's storage, so a caller that parses into the same rows on every
  // snapshot allocates only when the table grows.
  rows.resize(RowCount(buffer));
  if (rows.empty()) {
    return;  // the buffer may be too short for even the count
  }
  const uint8_t* row = buffer.data() + kIfTableHeaderSize;
  for (IfRow& out : rows) {
    ParseRow(row, out);
    row += kIfRowSize;
  }
}

void VisitIfTableBuffer(std::span<const uint8_t> buffer, const std::optional<TableClock>& clock,
                        IfRowVisitor& visitor) {
  const size_t count = RowCount(buffer);
  visitor.BeginRows(clock, count);
  IfRow out;
  for (size_t i = 0; i < count; ++i) {
    ParseRow(buffer.data() + kIfTableHeaderSize + i * kIfRowSize, out);
    visitor.Row(out);
  }
}

std::vector<uint8_t> BuildIfTableBuffer(std::span<const IfRow> rows) {
  std::vector<uint8_t> buffer(kIfTableHeaderSize + kIfRowSize * rows.size());
  WriteU32(buffer.data(), static_cast<uint32_t>(rows.size()));
  uint8_t* row = buffer.data() + kIfTableHeaderSize;
  for (const IfRow& in : rows) {
    WriteRow(in, row);
    row += kIfRowSize;
  }
  return buffer;
}

}  // namespace tidewatch::stats
