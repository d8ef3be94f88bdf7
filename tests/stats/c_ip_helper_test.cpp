/*
 * Checks how CIpHelper turns a snapshot of the interface table into a collection of records and
 * two byte totals. Scripted sources supply the rows, a clock or a failure, and a recording
 * notifier counts the messages shown, so apart from the code page no test depends on the machine
 * it runs on. Each call of Interfaces() takes one snapshot and replaces both the collection and
 * the totals, which BytesReceived and BytesSent then report without reading again. The later tests
 * cover the conversion of single fields: address, description, name and time of last change.
 */
#include "stats/c_ip_helper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "fake_table_source.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tidewatch::stats {
namespace {

using testing::FakeSnapshot;
using testing::FakeTableSource;
using testing::RecordingNotifier;
using testing::RowWithOctets;
using testing::SetDescription;
using testing::SetName;

// Counter values whose sums cross 2^31 or 2^32, where the signed reading of a total turns negative
// or wraps.
constexpr uint32_t k2Pow29 = 1u << 29;
constexpr uint32_t k2Pow30 = 1u << 30;
constexpr uint32_t k2Pow31 = 1u << 31;

// The reader has no notifier, so this suits only tests that expect no message.
CIpHelper ReaderOf(std::vector<IfRow> rows) {
  return CIpHelper(FakeTableSource::Rows(std::move(rows)), nullptr);
}

// One row with the given field filled, read once; the reader's first record.
std::shared_ptr<CInterface> ReadOneRow(const IfRow& row) {
  CIpHelper reader = ReaderOf({row});
  const auto collection = reader.Interfaces();
  // EXPECT and not ASSERT, because the fatal form returns without a value and so cannot be used in
  // a function that returns one. The record outlives the local reader through its shared pointer.
  EXPECT_EQ(collection->Count(), 1);
  return collection->Item(1);
}

TEST(CIpHelperTest, TotalsAreZeroBeforeAnyRead) {
  // The row carries 5 and 6, so zeros below prove that constructing the reader does not read the
  // table.
  const CIpHelper reader = ReaderOf({RowWithOctets(5, 6)});
  EXPECT_EQ(reader.BytesReceived(), 0);
  EXPECT_EQ(reader.BytesSent(), 0);
}

TEST(CIpHelperTest, EmptyTableGivesEmptyCollectionAndZeroTotals) {
  CIpHelper reader = ReaderOf({});
  const auto collection = reader.Interfaces();
  // Fatal on failure, because the next line dereferences the pointer.
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->Count(), 0);
  EXPECT_EQ(reader.BytesReceived(), 0);
  EXPECT_EQ(reader.BytesSent(), 0);
}

TEST(CIpHelperTest, EveryRowBecomesOneRecordInRowOrderAndCountsOnce) {
  // With 700 rows the sums are 1000 * 245350 = 245350000 received and 7 * 245350 = 1717450 sent.
  // Both stay below 2^31, so the 64-bit sums kept here can be compared with the totals without any
  // wrapping.
  constexpr uint32_t kRows = 700;
  std::vector<IfRow> rows;
  int64_t received = 0;
  int64_t sent = 0;
  for (uint32_t i = 1; i <= kRows; ++i) {
    IfRow row = RowWithOctets(i * 1000, i * 7);
    row.dwIndex = i;
    row.dwType = i % 2 ? 6 : 24;  // loopback rows count like any other
    // Runs through the states 0, 1 and 2, so a reader that skipped rows by their status would come
    // out short.
    row.dwOperStatus = i % 3;
    received += i * 1000;
    sent += i * 7;
    rows.push_back(row);
  }
  CIpHelper reader = ReaderOf(rows);

  const auto collection = reader.Interfaces();

  ASSERT_EQ(collection->Count(), static_cast<int32_t>(kRows));
  int32_t position = 1;
  for (const auto& record : *collection) {
    // Positions in the collection count from 1, indexes into the vector from 0.
    const IfRow& row = rows[static_cast<size_t>(position - 1)];
    ASSERT_EQ(record, collection->Item(position));
    EXPECT_EQ(record->InterfaceIndex(), static_cast<int32_t>(row.dwIndex));
    EXPECT_EQ(record->OctetsReceived(), static_cast<int32_t>(row.dwInOctets));
    EXPECT_EQ(record->OctetsSent(), static_cast<int32_t>(row.dwOutOctets));
    EXPECT_EQ(record->InterfaceType(), static_cast<int32_t>(row.dwType));
    ++position;
  }
  EXPECT_EQ(reader.BytesReceived(), received);
  EXPECT_EQ(reader.BytesSent(), sent);
}

TEST(CIpHelperTest, EveryFieldLandsInItsProperty) {
  IfRow row;
  // The numeric fields get the values 1 to 18, no two alike, so two fields swapped in the
  // conversion cannot cancel out.
  row.dwIndex = 1;
  row.dwType = 2;
  row.dwMtu = 3;
  row.dwSpeed = 4;
  row.dwAdminStatus = 5;
  row.dwOperStatus = 6;
  row.dwInOctets = 7;
  row.dwInUcastPkts = 8;
  row.dwInNUcastPkts = 9;
  row.dwInDiscards = 10;
  row.dwInErrors = 11;
  row.dwInUnknownProtos = 12;
  row.dwOutOctets = 13;
  row.dwOutUcastPkts = 14;
  row.dwOutNUcastPkts = 15;
  row.dwOutDiscards = 16;
  row.dwOutErrors = 17;
  row.dwOutQLen = 18;
  row.dwPhysAddrLen = 2;
  row.bPhysAddr = {0xAB, 0x01};
  SetName(row, u"eth0");
  SetDescription(row, "Intel");

  const auto record = ReadOneRow(row);

  EXPECT_EQ(record->InterfaceIndex(), 1);
  EXPECT_EQ(record->InterfaceType(), 2);
  EXPECT_EQ(record->MaximumTransmissionUnit(), 3);
  EXPECT_EQ(record->Speed(), 4);
  EXPECT_EQ(record->AdminStatus(), 5);
  EXPECT_EQ(record->OperationalStatus(), 6);
  EXPECT_EQ(record->OctetsReceived(), 7);
  EXPECT_EQ(record->UnicastPacketsReceived(), 8);
  EXPECT_EQ(record->NonunicastPacketsReceived(), 9);
  EXPECT_EQ(record->DiscardedIncomingPackets(), 10);
  EXPECT_EQ(record->IncomingErrors(), 11);
  EXPECT_EQ(record->UnknownProtocolPackets(), 12);
  EXPECT_EQ(record->OctetsSent(), 13);
  EXPECT_EQ(record->UnicastPacketsSent(), 14);
  EXPECT_EQ(record->NonunicastPacketsSent(), 15);
  EXPECT_EQ(record->DiscardedOutgoingPackets(), 16);
  EXPECT_EQ(record->OutgoingErrors(), 17);
  EXPECT_EQ(record->OutputQueueLength(), 18);
  EXPECT_EQ(record->AdapterAddress(), u"AB-1");
  EXPECT_EQ(record->InterfaceDescription(), u"Intel");
  EXPECT_EQ(record->LastChange(), 0.0);
}

TEST(CIpHelperTest, CountersTakeTheirSignedReading) {
  // The same 32 bits are read as signed: 2^31 becomes INT32_MIN, 2^32 - 1 becomes -1, and 2^31 + 5
  // becomes INT32_MIN + 5. With a single row the totals must equal the row's own counters.
  IfRow row = RowWithOctets(k2Pow31, 0xFFFFFFFFu);
  row.dwSpeed = 0xFFFFFFFFu;
  row.dwIndex = k2Pow31 + 5;
  CIpHelper reader = ReaderOf({row});

  const auto record = reader.Interfaces()->Item(1);

  EXPECT_EQ(record->OctetsReceived(), INT32_MIN);
  EXPECT_EQ(record->OctetsSent(), -1);
  EXPECT_EQ(record->Speed(), -1);
  EXPECT_EQ(record->InterfaceIndex(), INT32_MIN + 5);
  EXPECT_EQ(reader.BytesReceived(), INT32_MIN);
  EXPECT_EQ(reader.BytesSent(), -1);
}

TEST(CIpHelperTest, TotalsWrapModuloTwoToThe32InRowOrder) {
  struct Case {
    std::vector<uint32_t> inOctets;
    int32_t expected;
  };
  // In the first case the sum is 1610612736 + 1073741824 = 2684354560; that is above 2^31 - 1, so
  // it reads as 2684354560 - 4294967296 = -1610612736.
  const std::vector<Case> cases = {
      {{k2Pow30 + k2Pow29, k2Pow30}, -1610612736},
      {{0x7FFFFFFFu, 1}, INT32_MIN},
      {{100, 0xFFFFFFFFu}, 99},  // a counter of 2^32 - 1 lowers the total by one
      {{k2Pow31, k2Pow31}, 0},
      {{k2Pow31 + 10, 20}, INT32_MIN + 30},
  };
  for (const auto& c : cases) {
    std::vector<IfRow> rows;
    for (const uint32_t octets : c.inOctets) {
      // Each row sends one byte, so the sent total must equal the number of rows however the
      // received total wraps.
      rows.push_back(RowWithOctets(octets, 1));
    }
    CIpHelper reader = ReaderOf(rows);
    reader.Interfaces();
    EXPECT_EQ(reader.BytesReceived(), c.expected) << "first row " << c.inOctets[0];
    EXPECT_EQ(reader.BytesSent(), static_cast<int32_t>(c.inOctets.size()));
  }
}

TEST(CIpHelperTest, SecondReadLeavesTheFirstCollectionAloneAndRecomputesTotals) {
  auto source = std::make_unique<FakeTableSource>(std::vector<FakeSnapshot>{
      {SnapshotResult::kRows, {{RowWithOctets(10, 20), RowWithOctets(1, 2)}, {}}},
      {SnapshotResult::kRows, {{RowWithOctets(300, 400)}, {}}},
  });
  CIpHelper reader(std::move(source), nullptr);

  const auto first = reader.Interfaces();
  // Holding the first record keeps its address in use, so the later check that the second read
  // made a different record cannot be fooled by reused memory.
  const auto firstRecord = first->Item(1);
  EXPECT_EQ(reader.BytesReceived(), 11);
  const auto second = reader.Interfaces();

  EXPECT_NE(first, second);
  ASSERT_EQ(first->Count(), 2);
  EXPECT_EQ(first->Item(1), firstRecord);
  EXPECT_EQ(firstRecord->OctetsReceived(), 10);
  ASSERT_EQ(second->Count(), 1);
  EXPECT_NE(second->Item(1), firstRecord);  // each read makes new records
  // 300 and not 311: the totals start again from zero at each read and do not build on the 10 + 1
  // of the first.
  EXPECT_EQ(reader.BytesReceived(), 300);
  EXPECT_EQ(reader.BytesSent(), 400);
  // The reader keeps only the latest collection.
  EXPECT_EQ(first.use_count(), 1);
}

TEST(CIpHelperTest, SetInterfacesIsReplacedByTheNextRead) {
  CIpHelper reader = ReaderOf({RowWithOctets(1, 1)});
  auto stored = std::make_shared<CInterfaces>();
  reader.SetInterfaces(stored);
  // One owner is this test, the other the reader. Storing a collection does not touch the totals,
  // which still stand at 0.
  EXPECT_EQ(stored.use_count(), 2);
  EXPECT_EQ(reader.BytesReceived(), 0);

  const auto read = reader.Interfaces();

  EXPECT_NE(read, stored);
  EXPECT_EQ(stored.use_count(), 1);
  // The read must build a collection of its own; had it filled the stored one, the row would show
  // up here.
  EXPECT_EQ(stored->Count(), 0);
  EXPECT_EQ(read->Count(), 1);
}

TEST(CIpHelperTest, NotSupportedShowsTheMessageOnEveryReadAndReadsNothing) {
  auto notifier = std::make_shared<RecordingNotifier>();
  CIpHelper reader(FakeTableSource::Always(SnapshotResult::kNotSupported), notifier);

  for (int read = 1; read <= 3; ++read) {
    const auto collection = reader.Interfaces();
    EXPECT_EQ(collection->Count(), 0);
    EXPECT_EQ(reader.BytesReceived(), 0);
    EXPECT_EQ(reader.BytesSent(), 0);
    // One more message for each read: once the previous message is closed, nothing suppresses the
    // next.
    EXPECT_EQ(notifier->shown, read);
  }
}

TEST(CIpHelperTest, NotSupportedWithoutNotifierIsQuiet) {
  CIpHelper reader(FakeTableSource::Always(SnapshotResult::kNotSupported), nullptr);
  EXPECT_EQ(reader.Interfaces()->Count(), 0);
}

TEST(CIpHelperTest, ReadsStartedWhileTheMessageIsOpenShowNoSecondMessage) {
  auto notifier = std::make_shared<RecordingNotifier>();
  CIpHelper reader(FakeTableSource::Always(SnapshotResult::kNotSupported), notifier);
  int nestedReads = 0;
  // The callback runs inside the outer read, while its message is open. The three nested reads
  // must come back empty without showing another, so both `shown` and `maxOpen` end at 1.
  notifier->onShow = [&] {
    // Timer ticks handled by the message box's own event loop.
    for (int tick = 0; tick < 3; ++tick) {
      ++nestedReads;
      EXPECT_EQ(reader.Interfaces()->Count(), 0);
    }
  };

  EXPECT_EQ(reader.Interfaces()->Count(), 0);
  EXPECT_EQ(nestedReads, 3);
  EXPECT_EQ(notifier->shown, 1);
  EXPECT_EQ(notifier->maxOpen, 1);

  // Once it is closed, the next read may show it again.
  notifier->onShow = nullptr;
  reader.Interfaces();
  EXPECT_EQ(notifier->shown, 2);
}

TEST(CIpHelperTest, ReadThatSucceedsWhileTheMessageIsOpenDecidesWhatTheReaderHolds) {
  auto notifier = std::make_shared<RecordingNotifier>();
  auto source = std::make_unique<FakeTableSource>(std::vector<FakeSnapshot>{
      {SnapshotResult::kNotSupported, {}},
      {SnapshotResult::kRows, {{RowWithOctets(40, 50)}, {}}},
  });
  CIpHelper reader(std::move(source), notifier);
  // The outer read takes the unsupported reply and opens the message; the nested read then takes
  // the row with 40 and 50. When the message closes, the outer call must return that newer
  // collection and not put its own empty one in place.
  notifier->onShow = [&] { reader.Interfaces(); };

  const auto collection = reader.Interfaces();

  // The collection and the totals describe the same, latest complete read.
  EXPECT_EQ(collection->Count(), 1);
  EXPECT_EQ(reader.BytesReceived(), 40);
  EXPECT_EQ(reader.BytesSent(), 50);
}

TEST(CIpHelperTest, FailedReadAfterAGoodOneGivesEmptyAndZeros) {
  // The counter is shared with the source, so the test can still read it after the source has
  // moved into the reader.
  auto snapshots = std::make_shared<int>(0);
  auto notifier = std::make_shared<RecordingNotifier>();
  auto source = std::make_unique<FakeTableSource>(
      std::vector<FakeSnapshot>{
          {SnapshotResult::kRows, {{RowWithOctets(10, 20)}, {}}},
          {SnapshotResult::kFailed, {}},
      },
      snapshots);
  CIpHelper reader(std::move(source), notifier);

  EXPECT_EQ(reader.Interfaces()->Count(), 1);
  EXPECT_EQ(reader.BytesReceived(), 10);
  const auto afterFailure = reader.Interfaces();

  EXPECT_EQ(afterFailure->Count(), 0);
  EXPECT_EQ(reader.BytesReceived(), 0);
  EXPECT_EQ(reader.BytesSent(), 0);
  // A failed read stays silent even with a notifier at hand; only the unsupported reply shows the
  // message.
  EXPECT_EQ(notifier->shown, 0);
  EXPECT_EQ(*snapshots, 2);  // one snapshot per read, no retry
}

// A source whose snapshot throws what it is given, then replies with one row.
class ThrowingSource : public IfTableSource {
 public:
  explicit ThrowingSource(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
  SnapshotResult Snapshot(IfRowVisitor& visitor) override {
    if (thrower_) {
      // The exchange clears thrower_ before the call. Clearing it afterwards would not happen, as
      // the call leaves by an exception, and the source would then throw on the next snapshot too.
      std::exchange(thrower_, nullptr)();
    }
    VisitRows(IfTable{{RowWithOctets(7, 8)}, {}}, visitor);
    return SnapshotResult::kRows;
  }

 private:
  std::function<void()> thrower_;
};

// What the toolkit may throw to end the program: not a failure of the read.
struct ProgramEnds {};

TEST(CIpHelperTest, AFailureInsideTheReadGivesTheEmptyReadButTheProgramsEndPassesThrough) {
  CIpHelper failing(std::make_unique<ThrowingSource>([] { throw std::bad_alloc(); }), nullptr);
  EXPECT_EQ(failing.Interfaces()->Count(), 0);
  EXPECT_EQ(failing.BytesReceived(), 0);
  EXPECT_EQ(failing.Interfaces()->Count(), 1) << "the next read works";
  EXPECT_EQ(failing.BytesSent(), 8);

  CIpHelper ending(std::make_unique<ThrowingSource>([] { throw ProgramEnds{}; }), nullptr);
  EXPECT_THROW(ending.Interfaces(), ProgramEnds);

  auto notifier = std::make_shared<RecordingNotifier>();
  // Here the exception comes out of the message and not out of the snapshot; it must reach the
  // caller all the same.
  notifier->onShow = [] { throw ProgramEnds{}; };
  CIpHelper endedInMessage(FakeTableSource::Always(SnapshotResult::kNotSupported), notifier);
  EXPECT_THROW(endedInMessage.Interfaces(), ProgramEnds);
}

TEST(CIpHelperTest, AdapterAddressText) {
  struct Case {
    uint32_t length;
    std::array<uint8_t, 8> bytes;
    std::u16string expected;
  };
  // Bytes are written in hexadecimal without a leading zero, so 0x0A gives "A" and 0x01 gives "1",
  // but a zero byte gives "00". Lengths above 8, such as 9 or 40000, stop at the 8 bytes the row
  // has.
  const std::vector<Case> cases = {
      {0, {0x12, 0x34}, u""},
      {4, {0x00, 0x0A, 0xFF, 0x01}, u"00-A-FF-1"},
      {6, {0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x5C}, u"00-C-29-3A-4B-5C"},
      {1, {0x10}, u"10"},
      {1, {0x0F}, u"F"},
      {8, {1, 2, 3, 4, 5, 6, 7, 0xF0}, u"1-2-3-4-5-6-7-F0"},
      {9, {1, 2, 3, 4, 5, 6, 7, 8}, u"1-2-3-4-5-6-7-8"},
      {40000, {0, 0, 0, 0, 0, 0, 0, 0}, u"00-00-00-00-00-00-00-00"},
      {0x80000000u, {1, 2}, u""},  // negative in the signed reading
      {0xFFFFFFFFu, {1, 2}, u""},
  };
  for (const auto& c : cases) {
    IfRow row;
    row.dwPhysAddrLen = c.length;
    row.bPhysAddr = c.bytes;
    EXPECT_EQ(ReadOneRow(row)->AdapterAddress(), c.expected) << "length " << c.length;
  }
}

TEST(CIpHelperTest, DescriptionTakesTheFirstDwDescrLenCharacters) {
  // Fills all 256 bytes with text, so a length beyond the field has no NUL to stop at: "Intel" is
  // followed by 256 - 5 = 251 times 'd'.
  std::string allBytes(256, 'd');
  allBytes.replace(0, 5, "Intel");
  struct Case {
    uint32_t length;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {0, u""},
      {5, u"Intel"},
      {7, u"Inteldd"},
      {256, u"Intel" + std::u16string(251, u'd')},
      {300, u"Intel" + std::u16string(251, u'd')},  // more than there is: the whole text
      {0x7FFFFFFFu, u"Intel" + std::u16string(251, u'd')},
      {0xFFFFFFFFu, u""},  // negative
      {0x80000000u, u""},
  };
  for (const auto& c : cases) {
    IfRow row;
    SetDescription(row, allBytes);
    // Set after SetDescription, so that the length of the case is the one that counts.
    row.dwDescrLen = c.length;
    EXPECT_EQ(ReadOneRow(row)->InterfaceDescription(), c.expected) << "length " << c.length;
  }
}

TEST(CIpHelperTest, DescriptionKeepsNulCharacters) {
  IfRow row;
  // The explicit size of 4 keeps the NUL and the 'x' behind it. The length of 8 set below then
  // takes in 4 bytes of padding as well.
  SetDescription(row, std::string("lo\0x", 4));
  row.dwDescrLen = 8;  // past the bytes written: the NUL padding counts too
  EXPECT_EQ(ReadOneRow(row)->InterfaceDescription(), std::u16string(u"lo\0x\0\0\0\0", 8));
}

TEST(CIpHelperTest, DescriptionBeyondAsciiGoesThroughTheCodePage) {
  IfRow row;
  SetDescription(row, "ab\xE9\xC3\xA9z-and-more");
  // Counts characters after the conversion, not bytes. In UTF-8 the four characters a, b, U+FFFD
  // and U+00E9 use up five bytes; cutting at four bytes would split the pair C3 A9.
  row.dwDescrLen = 4;
#ifdef _WIN32
  // The expected text holds only for code page 1252, so on a system with another one the test is
  // skipped.
  if (GetACP() != 1252) {
    GTEST_SKIP() << "ANSI code page is " << GetACP() << ", not 1252";
  }
  // Code page 1252: one character a byte.
  const std::u16string expected = u"ab\u00E9\u00C3";
#else
  // UTF-8 whatever the locale: a lone E9 is a bad byte, C3 A9 is one character.
  const std::u16string expected = u"ab\uFFFD\u00E9";
#endif
  EXPECT_EQ(ReadOneRow(row)->InterfaceDescription(), expected);
}

TEST(CIpHelperTest, NameKeepsAll256UnitsWithTrailingNuls) {
  IfRow row;
  SetName(row, u"\\DEVICE\\TCPIP_{A}");
  // A mark in the last unit, behind a run of NULs: a name cut at its first NUL would have 17 units
  // and lose it.
  row.wszName[255] = u'Z';

  const std::u16string name = ReadOneRow(row)->InterfaceName();

  ASSERT_EQ(name.size(), 256u);
  EXPECT_EQ(name.substr(0, 17), u"\\DEVICE\\TCPIP_{A}");
  EXPECT_EQ(name[17], u'\0');
  EXPECT_EQ(name[255], u'Z');
}

TEST(CIpHelperTest, LastChangeIsZeroWithoutAClock) {
  IfRow row;
  // The field is filled, but the row comes without a clock to count back from, so the date must
  // stay 0.
  row.dwLastChange = 123456;
  EXPECT_EQ(ReadOneRow(row)->LastChange(), 0.0);
}

TEST(CIpHelperTest, LastChangeCountsBackFromTheSnapshotClock) {
  constexpr double kNow = 45000.5;  // 2023-03-15 12:00
  struct Case {
    double now;
    uint32_t uptime;
    uint32_t lastChange;
    double expected;
  };
  // Uptime and last change are in hundredths of a second, so 8640000 is one day. In the wrap case
  // the change is at 2^32 - 100 and the uptime is 100; the difference modulo 2^32 is 200, or 2
  // seconds. In the fifth case -657433.5 less one day is -657434.5, below the lowest date, which
  // gives 0.
  const std::vector<Case> cases = {
      {kNow, 8640000, 8640000, kNow},                     // changed at the moment of the snapshot
      {kNow, 8640000, 0, kNow - 1.0},                     // at boot, one day ago
      {kNow, 100, 0xFFFFFFFFu - 99, kNow - 2.0 / 86400},  // across the wrap of the clock
      {-657433.0, 8640000, 0, -657434.0},                 // 1 January 100 itself
      {-657433.5, 8640000, 0, 0.0},                       // before 1 January 100: out of range
      {2958466.5, 10, 10, 0.0},                           // after 9999: out of range
      {2958465.5, 10, 10, 2958465.5},
  };
  for (const auto& c : cases) {
    IfRow row;
    row.dwLastChange = c.lastChange;
    // The clock pairs the date with the uptime at the same moment; the date of a change is the
    // first less the time passed since the change.
    IfTable table{{row}, TableClock{c.now, c.uptime}};
    CIpHelper reader(std::make_unique<FakeTableSource>(
                         std::vector<FakeSnapshot>{{SnapshotResult::kRows, table}}),
                     nullptr);
    // Allows for the last bits of rounding, since an interval such as 2 / 86400 of a day has no
    // exact binary form.
    EXPECT_DOUBLE_EQ(reader.Interfaces()->Item(1)->LastChange(), c.expected)
        << "now " << c.now << " uptime " << c.uptime << " change " << c.lastChange;
  }
}

}  // namespace
}  // namespace tidewatch::stats
