/*
 * Opens a non-blocking Unix socket to the message bus, logs in, says Hello and then carries
 * messages both ways. Received bytes gather in inbox_, SplitInbox cuts whole messages from them
 * into incoming_, and Call or TakeIncoming removes them there. Open and Call wait, up to a
 * deadline, through WriteAll and ReadSome; ReadAvailable, Send and Flush do not wait, and what
 * Send cannot write stays in outbox_. Failures are reported by the return value, and nothing here
 * reconnects.
 */
#include "window/qt/bus_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace tidewatch::window::qt {
namespace {

int MillisecondsLeft(BusDeadline deadline) {
  // Rounded up, so 0.4 ms left polls for 1 ms rather than giving up early. A passed deadline
  // becomes 0, because poll takes a negative timeout as waiting forever.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits for the events on the socket until the deadline; false at the deadline or on a failure.
bool WaitFor(int socket, short events, BusDeadline deadline) {
  for (;;) {
    pollfd watched{socket, events, 0};
    // The time left is worked out anew on each turn, so signals that interrupt poll do not push
    // the deadline back.
    const int ready = ::poll(&watched, 1, MillisecondsLeft(deadline));
    if (ready > 0) {
      return true;  // an error or a hang-up shows in the read or write that follows
    }
    if (ready == 0 || errno != EINTR) {
      return false;
    }
  }
}

BusConnection::Outcome ConnectTo(int socket, const BusSocketAddress& address) {
  sockaddr_un socketAddress{};
  socketAddress.sun_family = AF_UNIX;
  const size_t offset = address.abstract ? 1 : 0;  // an abstract name starts with a NUL
  // Keeps room for one NUL: where sun_path has 108 bytes, as on Linux, a path may have 107 and an
  // abstract name 106.
  if (address.name.size() + offset >= sizeof(socketAddress.sun_path)) {
    return BusConnection::Outcome::kNoBus;
  }
  std::memcpy(socketAddress.sun_path + offset, address.name.data(), address.name.size());
  // The length of an abstract name must be exact, since the kernel counts trailing NULs as part of
  // it; a path counts its terminator. Beyond the offset of sun_path, "/run/bus" gives 9 and
  // abstract "bus" gives 4.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             address.name.size() + (address.abstract ? 0 : 1));
  while (::connect(socket, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
    if (errno == EINTR) {
      continue;
    }
    // A full queue of connections not yet accepted: a listener that is not listening.
    return errno == EAGAIN ? BusConnection::Outcome::kNoAnswer : BusConnection::Outcome::kNoBus;
  }
  return BusConnection::Outcome::kConnected;
}

}  // namespace

BusConnection::Opened BusConnection::Open(const std::vector<BusSocketAddress>& sockets,
                                          BusDeadline deadline) {
  Opened opened;
  for (const BusSocketAddress& address : sockets) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) {
      return opened;
    }
    std::unique_ptr<BusConnection> connection(new BusConnection(socket));
    opened.outcome = ConnectTo(socket, address);
    if (opened.outcome == Outcome::kNoBus) {
      continue;  // the next address may be the one that listens
    }
    if (opened.outcome == Outcome::kConnected) {
      BusMessage hello;
      hello.path = "/org/freedesktop/DBus";
      hello.interface = "org.freedesktop.DBus";
      hello.member = "Hello";
      hello.destination = "org.freedesktop.DBus";
      std::optional<BusMessage> reply;
      opened.outcome = connection->Authenticate(deadline);
      if (opened.outcome != Outcome::kConnected) {
        return opened;
      }
      if (!(reply = connection->Call(std::move(hello), deadline))) {
        opened.outcome = Outcome::kNoAnswer;
      } else if (reply->type != BusMessageType::kMethodReturn) {
        opened.outcome = Outcome::kNoBus;
      } else {
        opened.connection = std::move(connection);
      }
    }
    // Once a listener is there its outcome is final, also a refusal or no answer; later addresses
    // are not tried.
    return opened;
  }
  return opened;
}

BusConnection::~BusConnection() {
  ::close(socket_);
}

BusConnection::Outcome BusConnection::Authenticate(BusDeadline deadline) {
  // The credentials byte, then the user's id as the kernel knows it, in hex of its decimal.
  std::string request("\0AUTH EXTERNAL ", 15);
  // User 1000 is sent as 31303030: the digit 1 is the byte 0x31, whose halves give 3 and 1.
  for (const char digit : std::to_string(::getuid())) {
    constexpr char kHex[] = "0123456789abcdef";
    request += kHex[static_cast<unsigned char>(digit) >> 4];
    request += kHex[static_cast<unsigned char>(digit) & 0xf];
  }
  request += "\r\n";
  if (!WriteAll(request, deadline)) {
    return Outcome::kNoAnswer;
  }
  constexpr size_t kLongestLine = 512;
  size_t end = std::string::npos;
  while ((end = inbox_.find("\r\n")) == std::string::npos) {
    if (inbox_.size() > kLongestLine || !ReadSome(deadline)) {
      return Outcome::kNoAnswer;
    }
  }
  const bool accepted = inbox_.starts_with("OK ");
  inbox_.erase(0, end + 2);
  if (!accepted) {
    return Outcome::kNoBus;  // as a client of the toolkit would be refused, at once
  }
  return WriteAll("BEGIN\r\n", deadline) ? Outcome::kConnected : Outcome::kNoAnswer;
}

bool BusConnection::WriteAll(std::string_view bytes, BusDeadline deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE, which would end the
    // process by default.
    const ssize_t written = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written >= 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (errno == EAGAIN) {
      if (!WaitFor(socket_, POLLOUT, deadline)) {
        return false;
      }
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool BusConnection::ReadSome(BusDeadline deadline) {
  if (!WaitFor(socket_, POLLIN, deadline)) {
    return false;
  }
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::recv(socket_, chunk, sizeof(chunk), 0);
    if (got > 0) {
      inbox_.append(chunk, static_cast<size_t>(got));
      return true;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;
    }
    if (errno == EAGAIN) {
      return true;  // woken for nothing; the caller looks again
    }
  }
}

bool BusConnection::SplitInbox() {
  for (;;) {
    const DecodedMessage decoded = DecodeMessage(inbox_);
    if (decoded.outcome == DecodedMessage::Outcome::kMalformed) {
      return false;
    }
    if (decoded.outcome == DecodedMessage::Outcome::kIncomplete) {
      return true;
    }
    if (decoded.message) {
      incoming_.push_back(*decoded.message);
    }
    // Erased also when the message was dropped, or the loop would decode the same bytes for ever.
    inbox_.erase(0, decoded.length);
  }
}

// Writes straight to the socket, past outbox_, so it needs HasUnsent to be false: a queued message
// sent in part would otherwise be broken up by this one.
std::optional<BusMessage> BusConnection::Call(BusMessage call, BusDeadline deadline) {
  // Counting up before use makes the first serial 1; a serial of 0 is not valid.
  call.serial = ++lastSerial_;
  const uint32_t serial = call.serial;
  if (!WriteAll(EncodeMessage(call), deadline)) {
    return std::nullopt;
  }
  for (;;) {
    // Runs again after each read, which may bring part of a message or several; those that are not
    // the reply stay in incoming_ in their order.
    if (!SplitInbox()) {
      return std::nullopt;
    }
    const auto reply = std::find_if(incoming_.begin(), incoming_.end(), [&](const auto& m) {
      return m.replySerial == serial &&
             (m.type == BusMessageType::kMethodReturn || m.type == BusMessageType::kError);
    });
    if (reply != incoming_.end()) {
      BusMessage found = std::move(*reply);
      incoming_.erase(reply);
      return found;
    }
    if (!ReadSome(deadline)) {
      return std::nullopt;
    }
  }
}

bool BusConnection::ReadAvailable() {
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::recv(socket_, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (got > 0) {
      inbox_.append(chunk, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got == 0 || errno != EAGAIN) {
      return false;
    }
    return SplitInbox();
  }
}

std::vector<BusMessage> BusConnection::TakeIncoming() {
  return std::exchange(incoming_, {});
}

bool BusConnection::Send(BusMessage message) {
  message.serial = ++lastSerial_;
  // Goes behind what is still unsent, so messages leave in the order of the calls to Send.
  outbox_ += EncodeMessage(message);
  return Flush();
}

bool BusConnection::Flush() {
  while (!outbox_.empty()) {
    const ssize_t written =
        ::send(socket_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written >= 0) {
      outbox_.erase(0, static_cast<size_t>(written));
    } else if (errno == EAGAIN) {
      // A full socket is no failure: the rest waits in outbox_, possibly from the middle of a
      // message, for the next Flush.
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace tidewatch::window::qt
