// tidewatch-ifdump: reads the interface table once through the program's own reader and
// prints every record and both totals, so that the reader can be checked against the
// system's own tools.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "stats/c_interface.h"
#include "stats/c_interfaces.h"
#include "stats/c_ip_helper.h"
#include "stats/not_supported.h"
#include "stats/table_source.h"
#include "stats/utf8.h"

namespace {

using tidewatch::stats::CInterface;

// UTF-8 of `text` without its trailing NULs; other control characters are written as \uXXXX
// so that every record stays one line per property. A surrogate without its partner has no
// UTF-8 form and gives U+FFFD.
std::string PrintableText(const std::u16string& text) {
  size_t length = text.size();
  while (length > 0 && text[length - 1] == u'\0') {
    --length;
  }
  const std::u16string_view shown(text.data(), length);
  std::string out;
  out.reserve(length);
  for (size_t at = 0; at < shown.size();) {
    const char32_t codePoint = tidewatch::stats::NextCodePoint(shown, at);
    if (codePoint < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(codePoint));
      out += escape;
    } else {
      tidewatch::stats::AppendUtf8(out, codePoint);
    }
  }
  return out;
}

void PrintText(const char* property, const std::u16string& value) {
  std::printf("%s=%s\n", property, PrintableText(value).c_str());
}

void PrintInteger(const char* property, int32_t value) {
  std::printf("%s=%ld\n", property, static_cast<long>(value));
}

void PrintRecord(const CInterface& rec) {
  PrintText("InterfaceName", rec.InterfaceName());
  PrintInteger("InterfaceIndex", rec.InterfaceIndex());
  PrintInteger("InterfaceType", rec.InterfaceType());
  PrintInteger("Speed", rec.Speed());
  PrintText("AdapterAddress", rec.AdapterAddress());
  PrintInteger("AdminStatus", rec.AdminStatus());
  PrintInteger("OperationalStatus", rec.OperationalStatus());
  std::printf("LastChange=%.10g\n", rec.LastChange());
  PrintInteger("OctetsReceived", rec.OctetsReceived());
  PrintInteger("UnicastPacketsReceived", rec.UnicastPacketsReceived());
  PrintInteger("MaximumTransmissionUnit", rec.MaximumTransmissionUnit());
  PrintInteger("NonunicastPacketsReceived", rec.NonunicastPacketsReceived());
  PrintInteger("DiscardedIncomingPackets", rec.DiscardedIncomingPackets());
  PrintInteger("IncomingErrors", rec.IncomingErrors());
  PrintInteger("UnknownProtocolPackets", rec.UnknownProtocolPackets());
  PrintInteger("OctetsSent", rec.OctetsSent());
  PrintInteger("UnicastPacketsSent", rec.UnicastPacketsSent());
  PrintInteger("NonunicastPacketsSent", rec.NonunicastPacketsSent());
  PrintInteger("DiscardedOutgoingPackets", rec.DiscardedOutgoingPackets());
  PrintInteger("OutgoingErrors", rec.OutgoingErrors());
  PrintInteger("OutputQueueLength", rec.OutputQueueLength());
  PrintText("InterfaceDescription", rec.InterfaceDescription());
}

class ConsoleNotifier final : public tidewatch::stats::NotSupportedNotifier {
 public:
  void ShowNotSupported() override {
    std::fputs("IP Helper is not supported by this system.\n", stderr);
  }
};

// The platform's source, with the outcome of its latest snapshot kept: the reader turns a
// failed read into an empty table, which this program must tell apart from a table without
// rows.
class WatchedSource final : public tidewatch::stats::IfTableSource {
 public:
  explicit WatchedSource(std::unique_ptr<IfTableSource> source) : source_(std::move(source)) {}
  tidewatch::stats::SnapshotResult Snapshot(tidewatch::stats::IfRowVisitor& visitor) override {
    last_ = source_->Snapshot(visitor);
    return last_;
  }
  std::string LastFailure() const override { return source_->LastFailure(); }
  tidewatch::stats::SnapshotResult Last() const { return last_; }

 private:
  std::unique_ptr<IfTableSource> source_;
  tidewatch::stats::SnapshotResult last_ = tidewatch::stats::SnapshotResult::kFailed;
};

constexpr int kExitReadFailed = 1;
constexpr int kExitNotSupported = 2;

}  // namespace

int main() {
  // The character set of the console, for the text the C library writes; numbers keep the
  // C form, so the output reads the same under every locale.
  std::setlocale(LC_CTYPE, "");
  auto watched = std::make_unique<WatchedSource>(tidewatch::stats::MakePlatformTableSource());
  const WatchedSource& source = *watched;
  tidewatch::stats::CIpHelper helper(std::move(watched), std::make_shared<ConsoleNotifier>());
  const std::shared_ptr<tidewatch::stats::CInterfaces> records = helper.Interfaces();
  int32_t number = 0;
  for (const std::shared_ptr<CInterface>& rec : *records) {
    std::printf("record %ld\n", static_cast<long>(++number));
    PrintRecord(*rec);
    std::printf("\n");
  }
  std::printf("Count=%ld\n", static_cast<long>(records->Count()));
  std::printf("BytesReceived=%ld\n", static_cast<long>(helper.BytesReceived()));
  std::printf("BytesSent=%ld\n", static_cast<long>(helper.BytesSent()));
  switch (source.Last()) {
    case tidewatch::stats::SnapshotResult::kRows:
      return 0;
    case tidewatch::stats::SnapshotResult::kNotSupported:
      return kExitNotSupported;
    case tidewatch::stats::SnapshotResult::kFailed:
      break;
  }
  const std::string reason = source.LastFailure();
  std::fprintf(stderr, "tidewatch-ifdump: the interface table could not be read: %s\n",
               reason.empty() ? "no reason given" : reason.c_str());
  return kExitReadFailed;
}
