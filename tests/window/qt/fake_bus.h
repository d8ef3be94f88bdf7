// A session bus played by the test: a listening socket in the abstract namespace and what it
// does with the one connection it takes.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "window/qt/bus_connection.h"
#include "window/qt/bus_message.h"

namespace tidewatch::window::qt::testing {

class FakeBus {
 public:
  enum class Manner {
    kNeverAccept,  // listens, with no room for a connection beyond the first
    kSilent,       // takes the connection, reads, never answers
    kRejects,      // refuses the authentication
    kNoGreeting,   // authenticates, never answers Hello
    kByteByByte,   // answers everything, a byte at a time
    kGreetsOnly,   // answers Hello, then nothing more
  };

  explicit FakeBus(Manner manner)
      : name_("tw-fake-bus-" + std::to_string(::getpid()) + "-" + std::to_string(++made_)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name_.data(), name_.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(listener_, 0), 0);
    if (manner == Manner::kNeverAccept) {
      // The one place in the queue, taken.
      filler_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length);
      return;
    }
    server_ = std::thread([this, manner] { Serve(manner); });
  }
  ~FakeBus() {
    if (server_.joinable()) {
      server_.join();  // the client's end closed, so the fake's reads end
    }
    ::close(listener_);
    if (filler_ >= 0) {
      ::close(filler_);
    }
  }

  std::vector<BusSocketAddress> Address() const { return {{true, name_}}; }
  std::string AddressText() const { return "unix:abstract=" + name_; }

 private:
  void Serve(Manner manner) {
    const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::string heard;
    const auto hear = [&](std::string_view until) {
      char byte = 0;
      while (heard.find(until) == std::string::npos && ::recv(peer, &byte, 1, 0) == 1) {
        heard += byte;
      }
      return heard.find(until) != std::string::npos;
    };
    const auto say = [&](std::string_view bytes) {
      for (const char byte : bytes) {
        ::send(peer, &byte, 1, MSG_NOSIGNAL);
        if (manner == Manner::kByteByByte) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
    };
    if (manner != Manner::kSilent && hear("\r\n")) {
      say(manner == Manner::kRejects ? "REJECTED EXTERNAL\r\n" : "OK 0123456789abcdef\r\n");
      heard.clear();
      if ((manner == Manner::kByteByByte || manner == Manner::kGreetsOnly) && hear("BEGIN\r\n")) {
        heard.erase(0, heard.find("BEGIN\r\n") + 7);
        char byte = 0;
        DecodedMessage hello;
        while ((hello = DecodeMessage(heard)).outcome == DecodedMessage::Outcome::kIncomplete &&
               ::recv(peer, &byte, 1, 0) == 1) {
          heard += byte;
        }
        if (hello.message) {
          BusMessage signal;  // something else first, which the client must pass over
          signal.type = BusMessageType::kSignal;
          signal.serial = 1;
          signal.path = "/org/freedesktop/DBus";
          signal.member = "NameAcquired";
          BusMessage reply;
          reply.type = BusMessageType::kMethodReturn;
          reply.serial = 2;
          reply.replySerial = hello.message->serial;
          BusBody name = StringBody(":1.7");
          reply.signature = name.signature;
          reply.body = name.bytes;
          say(EncodeMessage(signal) + EncodeMessage(reply));
        }
      }
    }
    char byte = 0;
    while (::recv(peer, &byte, 1, 0) == 1) {
    }
    ::close(peer);
  }

  static inline std::atomic<int> made_{0};
  std::string name_;
  int listener_ = -1;
  int filler_ = -1;
  std::thread server_;
};

}  // namespace tidewatch::window::qt::testing
