// The running meter's side of a second start: on the connection that holds the program's name
// on the session bus, an activation brings the window back. Served from the event loop; the
// window's thread never waits on the bus.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "window/qt/bus_connection.h"

namespace tidewatch::window::qt {

class MeterActivation : public QObject {
 public:
  MeterActivation(std::unique_ptr<BusConnection> heldName, std::function<void()> bringBack);

  // Whether it still holds the name: false without a connection, or once the bus closed it.
  bool Serving() const { return bus_ != nullptr; }

 private:
  void Read();
  void Answer(const BusMessage& call);
  // A connection that failed or closed is let go: the meter runs on without the name.
  void LetGo();

  std::unique_ptr<BusConnection> bus_;
  std::function<void()> bringBack_;
  std::unique_ptr<QSocketNotifier> readable_;
  std::unique_ptr<QSocketNotifier> writable_;
};

}  // namespace tidewatch::window::qt
