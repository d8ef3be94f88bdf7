/*
 * Serves method calls on a message bus connection from the Qt event loop. The read notifier leads
 * to Read(), which passes each call to Answer(); that runs the callback for an activation and
 * sends a reply where one is wanted. The write notifier is on only while output is left unsent. A
 * closed connection or a failed send ends in LetGo(), after which bus_ is null and nothing more is
 * served.
 */
#include "window/qt/meter_activation.h"

#include <utility>

#include "window/qt/bus_message.h"
#include "window/qt/single_meter.h"

namespace tidewatch::window::qt {
namespace {

BusMessage ReplyTo(const BusMessage& call, BusMessageType type) {
  BusMessage reply;
  reply.type = type;
  reply.flags = kNoReplyExpected;
  reply.replySerial = call.serial;
  reply.destination = call.sender;
  return reply;
}

}  // namespace

MeterActivation::MeterActivation(std::unique_ptr<BusConnection> heldName,
                                 std::function<void()> bringBack)
    : bus_(std::move(heldName)), bringBack_(std::move(bringBack)) {
  if (!bus_) {
    return;
  }
  readable_ = std::make_unique<QSocketNotifier>(bus_->Descriptor(), QSocketNotifier::Read);
  writable_ = std::make_unique<QSocketNotifier>(bus_->Descriptor(), QSocketNotifier::Write);
  // A socket is writable nearly all the time, so an enabled notifier would keep waking the event
  // loop with nothing to send.
  writable_->setEnabled(false);
  connect(readable_.get(), &QSocketNotifier::activated, this, [this] { Read(); });
  connect(writable_.get(), &QSocketNotifier::activated, this, [this] {
    if (!bus_->Flush()) {
      LetGo();
    } else {
      writable_->setEnabled(bus_->HasUnsent());
    }
  });
  // What came with the answer to the claim, before the event loop ran.
  QMetaObject::invokeMethod(this, [this] { Read(); }, Qt::QueuedConnection);
}

void MeterActivation::Read() {
  if (!bus_) {
    return;
  }
  const bool open = bus_->ReadAvailable();
  for (const BusMessage& message : bus_->TakeIncoming()) {
    if (message.type == BusMessageType::kMethodCall) {
      Answer(message);
    }
    // A failed reply inside Answer() lets the connection go, and the rest of the batch is dropped.
    if (!bus_) {
      return;
    }
  }
  // Tested only after the loop, so that calls received before the connection closed are still
  // handled.
  if (!open) {
    LetGo();
    return;
  }
  writable_->setEnabled(bus_->HasUnsent());
}

void MeterActivation::Answer(const BusMessage& call) {
  // The interface is optional in a D-Bus method call, so an activation without one is accepted.
  const bool activation =
      call.member == "Activate" && call.path == MeterObjectPath() &&
      (call.interface.empty() || call.interface == "org.freedesktop.Application");
  const bool ping = call.member == "Ping" && call.interface == "org.freedesktop.DBus.Peer";
  if (activation) {
    bringBack_();
  }
  if ((call.flags & kNoReplyExpected) != 0) {
    return;
  }
  BusMessage reply = ReplyTo(call, BusMessageType::kMethodReturn);
  if (!activation && !ping) {
    reply = ReplyTo(call, BusMessageType::kError);
    reply.errorName = "org.freedesktop.DBus.Error.UnknownMethod";
    BusBody text = StringBody("The meter answers only to org.freedesktop.Application.Activate");
    reply.signature = std::move(text.signature);
    reply.body = std::move(text.bytes);
  }
  if (!bus_->Send(std::move(reply))) {
    LetGo();
  }
}

void MeterActivation::LetGo() {
  // Called from the notifiers' own signals, which must not delete them on the spot.
  for (std::unique_ptr<QSocketNotifier>* notifier : {&readable_, &writable_}) {
    (*notifier)->setEnabled(false);
    // release() leaves both pointers null, so this must run only once per connection.
    notifier->release()->deleteLater();
  }
  bus_.reset();
}

}  // namespace tidewatch::window::qt
