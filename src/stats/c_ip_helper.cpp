#include "stats/c_ip_helper.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "stats/code_page.h"
#include "stats/not_supported.h"
#include "stats/skip_on_failure.h"

namespace tidewatch::stats {

namespace {

// Both ends of the OLE Automation date: 1 January 100 and the last moment of 31 December 9999.
constexpr double kOleDateMin = -657434.0;
constexpr double kOleDateMax = 2958465.99999;
constexpr size_t kMaxAddressBytes = 8;

// Each step of a read stands alone: one that fails leaves its value as it was and the read goes
// on with the next (SkipOnFailure).

int32_t Signed(uint32_t value) {
  return static_cast<int32_t>(value);
}

// The totals wrap like the platform's own counters rather than stalling at the signed limit.
int32_t AddWrapping(int32_t total, uint32_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(total) + value);
}

// A text step that fails leaves its property at the empty text; emptying a text never fails.
// Returns whether the text was stored.
template <typename MakeText>
bool SetText(CInterface& record, void (CInterface::*set)(std::u16string_view), MakeText&& text) {
  bool stored = false;
  SkipOnFailure([&] {
    (record.*set)(text());
    stored = true;
  });
  if (!stored) {
    (record.*set)({});
  }
  return stored;
}

// Texts are made in scratch storage and copied into the record, which keeps its own storage
// from one read to the next.
using DescriptionBuffer = std::array<char16_t, 256>;
using AddressBuffer = std::array<char16_t, 3 * kMaxAddressBytes>;

// `decoded` holds the text when it had to go through the code page.
std::u16string_view Description(const IfRow& row, DescriptionBuffer& buffer,
                                std::u16string& decoded) {
  const int32_t length = Signed(row.dwDescrLen);
  if (length < 0) {
    return {};
  }
  const size_t wanted = std::min(static_cast<size_t>(length), row.bDescr.size());
  // ASCII bytes are one character each in every code page, so when the characters asked for
  // are all ASCII they are the first bytes themselves and the rest need not be decoded.
  const auto asciiEnd = std::find_if(row.bDescr.begin(), row.bDescr.begin() + wanted,
                                     [](uint8_t byte) { return byte >= 0x80; });
  if (asciiEnd == row.bDescr.begin() + wanted) {
    std::copy(row.bDescr.begin(), asciiEnd, buffer.begin());
    return {buffer.data(), wanted};
  }
  decoded = DecodeSystemCodePage(row.bDescr);
  return std::u16string_view(decoded).substr(0, static_cast<size_t>(length));
}

std::u16string_view AdapterAddress(const IfRow& row, AddressBuffer& buffer) {
  static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  const size_t length = std::min(static_cast<size_t>(row.dwPhysAddrLen), kMaxAddressBytes);
  size_t size = 0;
  for (size_t j = 0; j < length; ++j) {
    const uint8_t byte = row.bPhysAddr[j];
    if (byte == 0) {
      buffer[size++] = u'0';
      buffer[size++] = u'0';
    } else {
      if (byte >= 0x10) {
        buffer[size++] = kHexDigits[byte >> 4];
      }
      buffer[size++] = kHexDigits[byte & 0xF];
    }
    buffer[size++] = u'-';
  }
  return {buffer.data(), size - 1};  // without the last "-"
}

}  // namespace

CIpHelper::CIpHelper(std::shared_ptr<NotSupportedNotifier> notifier)
    : CIpHelper(MakePlatformTableSource(), std::move(notifier)) {}

CIpHelper::CIpHelper(std::unique_ptr<IfTableSource> source,
                     std::shared_ptr<NotSupportedNotifier> notifier)
    : source_(std::move(source)), notifier_(std::move(notifier)) {}

void CIpHelper::SetInterfaces(std::shared_ptr<CInterfaces> vData) {
  current_ = std::move(vData);
  filledFrom_.reset();  // records no read of this reader filled
}

std::shared_ptr<CInterfaces> CIpHelper::Interfaces() {
  TakeBackCurrent();
  FillInterfaces();
  return current_;
}

// A collection that only the reader holds can be seen by no one, nor can those of its records
// that only the collection holds: they are filled again in place, which spares making and
// freeing every record on every read. Whatever a caller still holds stays as it is; the read
// puts a new record in its place.
void CIpHelper::TakeBackCurrent() {
  filled_ = 0;
  if (!current_ || current_.use_count() != 1) {
    current_ = nullptr;
    current_ = std::make_shared<CInterfaces>();
  }
}

void CIpHelper::FillInterfaces() {
  bytesReceived_ = 0;
  bytesSent_ = 0;
  clock_.reset();
  reading_.reset();
  textsAsBefore_ = false;
  everyTextStored_ = true;
  // Known again only once this read has filled every record.
  const std::optional<uint64_t> filledFrom = std::exchange(filledFrom_, std::nullopt);
  filledFromBefore_ = filledFrom;

  SnapshotResult result = SnapshotResult::kFailed;
  SkipOnFailure([&] {
    if (source_) {
      result = source_->Snapshot(*this);
    }
  });
  std::vector<std::shared_ptr<CInterface>>& records = current_->items_;
  if (result == SnapshotResult::kRows) {
    records.resize(std::min(filled_, records.size()));  // what a larger table left over goes
    if (everyTextStored_) {
      filledFrom_ = reading_;
    }
    return;
  }
  // Rows handed out before the snapshot failed make no table: the read gives none.
  records.clear();
  bytesReceived_ = 0;
  bytesSent_ = 0;
  if (result == SnapshotResult::kNotSupported) {
    ShowNotSupportedOnce();
  }
}

void CIpHelper::BeginRows(const std::optional<TableClock>& clock, size_t count) {
  clock_ = clock;
  SkipOnFailure([&] { current_->Reserve(count); });
}

void CIpHelper::SnapshotLineage(uint64_t number, std::optional<uint64_t> sameTextsAs) {
  reading_ = number;
  textsAsBefore_ = sameTextsAs && sameTextsAs == filledFromBefore_;
}

void CIpHelper::Row(const IfRow& row) {
  // A row counts in the totals even when no record could be made for it.
  bytesReceived_ = AddWrapping(bytesReceived_, row.dwInOctets);
  bytesSent_ = AddWrapping(bytesSent_, row.dwOutOctets);
  std::vector<std::shared_ptr<CInterface>>& records = current_->items_;
  if (filled_ < records.size() && records[filled_].use_count() == 1) {
    // The record of this row's position in the read it was filled by.
    FillRecord(row, *records[filled_++], !textsAsBefore_);
    return;
  }
  std::shared_ptr<CInterface> record;
  SkipOnFailure([&] { record = std::make_shared<CInterface>(); });
  if (!record) {
    if (filled_ < records.size()) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(filled_));
    }
    everyTextStored_ = false;  // the records after it moved up a position
    return;
  }
  FillRecord(row, *record, true);
  if (filled_ < records.size()) {
    records[filled_++] = std::move(record);  // the caller keeps the one it holds
  } else {
    bool added = false;
    SkipOnFailure([&] {
      current_->Add(record);
      ++filled_;
      added = true;
    });
    // Without it, every later record stands a position before its row.
    everyTextStored_ = everyTextStored_ && added;
  }
}

// Every property is set, the texts too when their step gives nothing: a record filled again
// keeps nothing of its previous row.
void CIpHelper::FillRecord(const IfRow& row, CInterface& record, bool withTexts) {
  DescriptionBuffer description;
  std::u16string decoded;
  AddressBuffer address;
  // A record whose texts a caller set after a read filled them is filled whole.
  withTexts = withTexts || record.textSetSinceRead_;
  bool stored = true;
  if (withTexts) {
    stored = SetText(record, &CInterface::SetInterfaceDescription,
                     [&] { return Description(row, description, decoded); });
    stored = SetText(record, &CInterface::SetAdapterAddress,
                     [&] {
                       return Signed(row.dwPhysAddrLen) > 0 ? AdapterAddress(row, address)
                                                            : std::u16string_view();
                     }) &&
             stored;
  }
  record.SetAdminStatus(Signed(row.dwAdminStatus));
  record.SetInterfaceIndex(Signed(row.dwIndex));
  record.SetDiscardedIncomingPackets(Signed(row.dwInDiscards));
  record.SetIncomingErrors(Signed(row.dwInErrors));
  record.SetNonunicastPacketsReceived(Signed(row.dwInNUcastPkts));
  record.SetOctetsReceived(Signed(row.dwInOctets));
  record.SetUnicastPacketsReceived(Signed(row.dwInUcastPkts));
  record.SetUnknownProtocolPackets(Signed(row.dwInUnknownProtos));
  record.SetLastChange(LastChange(row));
  record.SetMaximumTransmissionUnit(Signed(row.dwMtu));
  record.SetOperationalStatus(Signed(row.dwOperStatus));
  record.SetDiscardedOutgoingPackets(Signed(row.dwOutDiscards));
  record.SetOutgoingErrors(Signed(row.dwOutErrors));
  record.SetNonunicastPacketsSent(Signed(row.dwOutNUcastPkts));
  record.SetOctetsSent(Signed(row.dwOutOctets));
  record.SetOutputQueueLength(Signed(row.dwOutQLen));
  record.SetUnicastPacketsSent(Signed(row.dwOutUcastPkts));
  record.SetSpeed(Signed(row.dwSpeed));
  record.SetInterfaceType(Signed(row.dwType));
  if (withTexts) {
    stored = SetText(record, &CInterface::SetInterfaceName,
                     [&] { return std::u16string_view(row.wszName.data(), row.wszName.size()); }) &&
             stored;
    record.textSetSinceRead_ = false;
  }
  everyTextStored_ = everyTextStored_ && stored;
}

double CIpHelper::LastChange(const IfRow& row) const {
  if (!clock_) {
    return 0;
  }
  // The uptime clock wraps at 2^32 hundredths (about 497 days); the unsigned difference is the
  // age of the change across one wrap.
  const uint32_t age = clock_->uptimeHundredths - row.dwLastChange;
  const double date = clock_->nowOleDate - static_cast<double>(age) / 100.0 / 86400.0;
  // Written so that NaN fails too.
  if (!(date >= kOleDateMin && date <= kOleDateMax)) {
    return 0;
  }
  return date;
}

void CIpHelper::ShowNotSupportedOnce() {
  // The message box runs its own event loop, where a timer tick can start another read that
  // meets the same condition: that read ends quietly instead of stacking a second box.
  if (!notifier_ || notSupportedShowing_) {
    return;
  }
  notSupportedShowing_ = true;
  SkipOnFailure([&] { notifier_->ShowNotSupported(); });
  notSupportedShowing_ = false;
}

}  // namespace tidewatch::stats
