// Feeds arbitrary bytes to the table parser as if GetIfTable had delivered them, checks the rows
// against a plain reference reading and the row-by-row reading against the whole one, then reads
// the rows through the table reader.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "fake_table_source.h"
#include "stats/c_ip_helper.h"
#include "stats/table_buffer.h"

namespace {

using tidewatch::stats::BuildIfTableBuffer;
using tidewatch::stats::CIpHelper;
using tidewatch::stats::IfRow;
using tidewatch::stats::kIfRowSize;
using tidewatch::stats::kIfTableHeaderSize;
using tidewatch::stats::ParseIfTableBuffer;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

uint32_t LittleEndianU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

size_t ExpectedRowCount(std::span<const uint8_t> buffer) {
  if (buffer.size() < kIfTableHeaderSize) {
    return 0;
  }
  const int64_t claimed = static_cast<int32_t>(LittleEndianU32(buffer.data()));
  const auto whole = static_cast<int64_t>((buffer.size() - kIfTableHeaderSize) / kIfRowSize);
  return static_cast<size_t>(claimed < 0 ? 0 : (claimed < whole ? claimed : whole));
}

}  // namespace

// A multi-byte character set, so that descriptions take the decoder's slow path too.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> buffer(data, size);
  static std::vector<IfRow> rows;  // reused like the reader reuses its table
  ParseIfTableBuffer(buffer, rows);

  const size_t expected = ExpectedRowCount(buffer);
  Check(rows.size() == expected);
  // Writing the rows back gives the bytes they came from, count aside.
  const std::vector<uint8_t> rebuilt = BuildIfTableBuffer(rows);
  Check(rebuilt.size() == kIfTableHeaderSize + expected * kIfRowSize);
  Check(LittleEndianU32(rebuilt.data()) == expected);
  if (expected > 0) {
    Check(std::memcmp(rebuilt.data() + kIfTableHeaderSize, data + kIfTableHeaderSize,
                      expected * kIfRowSize) == 0);
  }

  // Row by row, as the Windows source hands them out, the same rows.
  tidewatch::stats::IfTable visited;
  tidewatch::stats::IfTableCollector collector(visited);
  tidewatch::stats::VisitIfTableBuffer(buffer, std::nullopt, collector);
  Check(BuildIfTableBuffer(visited.rows) == rebuilt);

  CIpHelper reader(tidewatch::stats::testing::FakeTableSource::Rows(rows), nullptr);
  const auto collection = reader.Interfaces();
  Check(static_cast<size_t>(collection->Count()) == expected);
  uint32_t received = 0;
  size_t i = 0;
  for (const auto& record : *collection) {
    const IfRow& row = rows[i++];
    received += row.dwInOctets;
    Check(record->InterfaceName().size() == 256);
    Check(record->AdapterAddress().size() <= 23);
    const auto length = static_cast<int32_t>(row.dwDescrLen);
    const size_t description = record->InterfaceDescription().size();
    Check(description <= row.bDescr.size());
    Check(description <= static_cast<size_t>(length < 0 ? 0 : length));
  }
  Check(static_cast<uint32_t>(reader.BytesReceived()) == received);
  return 0;
}
