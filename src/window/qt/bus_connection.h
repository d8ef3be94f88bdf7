// A connection to the session bus that never waits past the deadline it is given: the bus's
// daemon may be stopped, and then it accepts a connection and never answers on it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/qt/bus_address.h"
#include "window/qt/bus_message.h"

namespace tidewatch::window::qt {

using BusDeadline = std::chrono::steady_clock::time_point;

class BusConnection {
 public:
  enum class Outcome {
    kConnected,
    kNoBus,     // nothing listens there, or it refused us: a client fails there at once
    kNoAnswer,  // something took the connection and said nothing in time
  };
  struct Opened {
    Outcome outcome = Outcome::kNoBus;
    std::unique_ptr<BusConnection> connection;
  };
  // Connects to the first of the sockets that takes a connection, authenticates and greets the
  // bus, all before the deadline.
  static Opened Open(const std::vector<BusSocketAddress>& sockets, BusDeadline deadline);

  ~BusConnection();
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  int Descriptor() const { return socket_; }

  // Sends a method call, its serial given here, and waits until the deadline for its reply
  // (a method return or an error); nothing when none came in time or the connection failed.
  // Other messages that arrive meanwhile are kept for TakeIncoming.
  std::optional<BusMessage> Call(BusMessage call, BusDeadline deadline);

  // Without waiting: what the socket holds now goes into the incoming messages. False once the
  // bus has closed the connection, it failed, or the bus sent what no message starts with.
  bool ReadAvailable();
  // The messages read so far, oldest first; those whose header could not be read are dropped.
  std::vector<BusMessage> TakeIncoming();

  // Queues a message (its serial given here) and writes what the socket takes now, without
  // waiting; Flush writes more once the socket takes it. False once writing failed.
  bool Send(BusMessage message);
  bool Flush();
  bool HasUnsent() const { return !outbox_.empty(); }

 private:
  explicit BusConnection(int socket) : socket_(socket) {}
  Outcome Authenticate(BusDeadline deadline);
  bool WriteAll(std::string_view bytes, BusDeadline deadline);
  // Waits for the socket to be readable and reads once; false on a failure or the deadline.
  bool ReadSome(BusDeadline deadline);
  // Whole messages at the front of the inbox move to the incoming list.
  bool SplitInbox();

  int socket_;
  uint32_t lastSerial_ = 0;
  std::string inbox_;
  std::string outbox_;
  std::vector<BusMessage> incoming_;
};

}  // namespace tidewatch::window::qt
