#include "window/qt/single_meter.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tidewatch::window::qt {
namespace {

// RequestName's flag that turns a name already held into an answer rather than a place in the
// queue for it, and its answers.
constexpr uint32_t kDoNotQueue = 4;
constexpr uint32_t kPrimaryOwner = 1;
constexpr uint32_t kExists = 3;

// A holder that ends while it is asked gives the name up, and a later claim takes it.
constexpr int kClaims = 3;

BusMessage ToTheBus(std::string_view member, BusBody body) {
  BusMessage call;
  call.path = "/org/freedesktop/DBus";
  call.interface = "org.freedesktop.DBus";
  call.member = member;
  call.destination = "org.freedesktop.DBus";
  call.signature = std::move(body.signature);
  call.body = std::move(body.bytes);
  return call;
}

BusMessage Activation() {
  BusMessage call;
  call.flags = kNoAutoStart;  // only a running meter is asked, none is started for it
  call.path = MeterObjectPath();
  call.interface = "org.freedesktop.Application";
  call.member = "Activate";
  call.destination = kDesktopId;
  BusBody platformData = EmptyDictionaryBody();
  call.signature = std::move(platformData.signature);
  call.body = std::move(platformData.bytes);
  return call;
}

bool HolderGone(const BusMessage& reply) {
  return reply.errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
         reply.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
         reply.errorName == "org.freedesktop.DBus.Error.NoReply";  // it ended while asked
}

BusDeadline After(std::chrono::milliseconds bound) {
  return std::chrono::steady_clock::now() + bound;
}

}  // namespace

std::string MeterObjectPath() {
  std::string path = "/" + std::string(kDesktopId);
  std::replace(path.begin(), path.end(), '.', '/');
  return path;
}

SessionStart StartInSession(std::string_view busAddress, const SessionBounds& bounds) {
  using Outcome = SessionStart::Outcome;
  SessionStart start;
  BusConnection::Opened opened = BusConnection::Open(LocalSocketsOf(busAddress), After(bounds.bus));
  if (opened.outcome != BusConnection::Outcome::kConnected) {
    start.outcome =
        opened.outcome == BusConnection::Outcome::kNoAnswer ? Outcome::kBusSilent : Outcome::kNoBus;
    return start;
  }
  BusConnection& bus = *opened.connection;
  for (int claim = 0; claim < kClaims; ++claim) {
    const std::optional<BusMessage> answer = bus.Call(
        ToTheBus("RequestName", NameAndFlagsBody(kDesktopId, kDoNotQueue)), After(bounds.bus));
    if (!answer) {
      start.outcome = Outcome::kBusSilent;
      return start;
    }
    const std::optional<uint32_t> claimed = FirstUint32(*answer);
    if (claimed == kPrimaryOwner) {
      start.outcome = Outcome::kFirst;
      start.heldName = std::move(opened.connection);
      return start;
    }
    if (claimed != kExists) {
      break;  // the bus would not give the name out
    }
    const std::optional<BusMessage> activated = bus.Call(Activation(), After(bounds.holder));
    if (activated && activated->type == BusMessageType::kMethodReturn) {
      start.outcome = Outcome::kBroughtBack;
      return start;
    }
    if (!activated || !HolderGone(*activated)) {
      break;
    }
  }
  start.outcome = Outcome::kHolderSilent;
  return start;
}

}  // namespace tidewatch::window::qt
