#include "table_buffer.h"

#include <algorithm>
#include <cstring>

namespace tidewatch::stats {

namespace {

// Offsets inside one MIB_IFROW record.
constexpr size_t kName = 0;
constexpr size_t kIndex = 512;
constexpr size_t kType = 516;
constexpr size_t kMtu = 520;
constexpr size_t kSpeed = 524;
constexpr size_t kPhysAddrLen = 528;
constexpr size_t kPhysAddr = 532;
constexpr size_t kAdminStatus = 540;
constexpr size_t kOperStatus = 544;
constexpr size_t kLastChange = 548;
constexpr size_t kInOctets = 552;
constexpr size_t kInUcastPkts = 556;
constexpr size_t kInNUcastPkts = 560;
constexpr size_t kInDiscards = 564;
constexpr size_t kInErrors = 568;
constexpr size_t kInUnknownProtos = 572;
constexpr size_t kOutOctets = 576;
constexpr size_t kOutUcastPkts = 580;
constexpr size_t kOutNUcastPkts = 584;
constexpr size_t kOutDiscards = 588;
constexpr size_t kOutErrors = 592;
constexpr size_t kOutQLen = 596;
constexpr size_t kDescrLen = 600;
constexpr size_t kDescr = 604;
static_assert(kDescr + 256 == kIfRowSize);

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
  out.dwIndex = ReadU32(row + kIndex);
  out.dwType = ReadU32(row + kType);
  out.dwMtu = ReadU32(row + kMtu);
  out.dwSpeed = ReadU32(row + kSpeed);
  out.dwPhysAddrLen = ReadU32(row + kPhysAddrLen);
  std::memcpy(out.bPhysAddr.data(), row + kPhysAddr, out.bPhysAddr.size());
  out.dwAdminStatus = ReadU32(row + kAdminStatus);
  out.dwOperStatus = ReadU32(row + kOperStatus);
  out.dwLastChange = ReadU32(row + kLastChange);
  out.dwInOctets = ReadU32(row + kInOctets);
  out.dwInUcastPkts = ReadU32(row + kInUcastPkts);
  out.dwInNUcastPkts = ReadU32(row + kInNUcastPkts);
  out.dwInDiscards = ReadU32(row + kInDiscards);
  out.dwInErrors = ReadU32(row + kInErrors);
  out.dwInUnknownProtos = ReadU32(row + kInUnknownProtos);
  out.dwOutOctets = ReadU32(row + kOutOctets);
  out.dwOutUcastPkts = ReadU32(row + kOutUcastPkts);
  out.dwOutNUcastPkts = ReadU32(row + kOutNUcastPkts);
  out.dwOutDiscards = ReadU32(row + kOutDiscards);
  out.dwOutErrors = ReadU32(row + kOutErrors);
  out.dwOutQLen = ReadU32(row + kOutQLen);
  out.dwDescrLen = ReadU32(row + kDescrLen);
  std::memcpy(out.bDescr.data(), row + kDescr, out.bDescr.size());
}

void WriteRow(const IfRow& in, uint8_t* row) {
  for (size_t i = 0; i < in.wszName.size(); ++i) {
    row[kName + 2 * i] = static_cast<uint8_t>(in.wszName[i]);
    row[kName + 2 * i + 1] = static_cast<uint8_t>(in.wszName[i] >> 8);
  }
  WriteU32(row + kIndex, in.dwIndex);
  WriteU32(row + kType, in.dwType);
  WriteU32(row + kMtu, in.dwMtu);
  WriteU32(row + kSpeed, in.dwSpeed);
  WriteU32(row + kPhysAddrLen, in.dwPhysAddrLen);
  std::memcpy(row + kPhysAddr, in.bPhysAddr.data(), in.bPhysAddr.size());
  WriteU32(row + kAdminStatus, in.dwAdminStatus);
  WriteU32(row + kOperStatus, in.dwOperStatus);
  WriteU32(row + kLastChange, in.dwLastChange);
  WriteU32(row + kInOctets, in.dwInOctets);
  WriteU32(row + kInUcastPkts, in.dwInUcastPkts);
  WriteU32(row + kInNUcastPkts, in.dwInNUcastPkts);
  WriteU32(row + kInDiscards, in.dwInDiscards);
  WriteU32(row + kInErrors, in.dwInErrors);
  WriteU32(row + kInUnknownProtos, in.dwInUnknownProtos);
  WriteU32(row + kOutOctets, in.dwOutOctets);
  WriteU32(row + kOutUcastPkts, in.dwOutUcastPkts);
  WriteU32(row + kOutNUcastPkts, in.dwOutNUcastPkts);
  WriteU32(row + kOutDiscards, in.dwOutDiscards);
  WriteU32(row + kOutErrors, in.dwOutErrors);
  WriteU32(row + kOutQLen, in.dwOutQLen);
  WriteU32(row + kDescrLen, in.dwDescrLen);
  std::memcpy(row + kDescr, in.bDescr.data(), in.bDescr.size());
}

}  // namespace

void ParseIfTableBuffer(std::span<const uint8_t> buffer, std::vector<IfRow>& rows) {
  if (buffer.size() < kIfTableHeaderSize) {
    rows.clear();
    return;
  }
  const auto claimed = static_cast<int32_t>(ReadU32(buffer.data()));
  const size_t whole_rows = (buffer.size() - kIfTableHeaderSize) / kIfRowSize;
  // A count the buffer cannot back is trusted only as far as the buffer goes.
  const size_t count = claimed < 0 ? 0 : std::min(static_cast<size_t>(claimed), whole_rows);
  // Resizing keeps the vector's storage, so a reader that parses into the same rows on every
  // snapshot allocates only when the table grows.
  rows.resize(count);
  const uint8_t* row = buffer.data() + kIfTableHeaderSize;
  for (IfRow& out : rows) {
    ParseRow(row, out);
    row += kIfRowSize;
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
