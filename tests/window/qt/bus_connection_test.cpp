// The connection to the session bus: which sockets an address names, and that opening one
// ends by its deadline whatever the other end does. The other end here is a socket of the
// test's own, in the abstract namespace, so nothing is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fake_bus.h"
#include "window/qt/bus_address.h"
#include "window/qt/bus_connection.h"

namespace tidewatch::window::qt {
namespace {

using Outcome = BusConnection::Outcome;
using std::chrono::milliseconds;
using testing::FakeBus;

// Entries are split at semicolons and keep their order; those that name no usable local socket are
// dropped without an error, so tcp followed by unix:path=/b leaves just /b. The flag in the result
// is true for an abstract name. Percent escapes are decoded after the splitting, which is why %2c
// can put a comma inside a path. An entry must give a path or an abstract name, not both.
TEST(BusAddressTest, TheLocalSocketsOfAnAddress) {
  struct Case {
    const char* address;
    std::vector<BusSocketAddress> sockets;
  };
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", {{false, "/run/user/1000/bus"}}},
      {"unix:path=/tmp/dbus-x,guid=0123abcd", {{false, "/tmp/dbus-x"}}},
      {"unix:guid=0123abcd,abstract=/tmp/dbus-y", {{true, "/tmp/dbus-y"}}},
      {"unix:path=/tmp/a%2cb%3bc%25", {{false, "/tmp/a,b;c%"}}},
      {"tcp:host=localhost,port=1;unix:path=/b", {{false, "/b"}}},
      {"unix:path=/a;unix:abstract=b;", {{false, "/a"}, {true, "b"}}},
      // Nothing a client can connect to:
      {"", {}},
      {"disabled:", {}},
      {"unix:", {}},
      {"unix:path=", {}},
      {"unix:tmpdir=/tmp", {}},  // a server's address
      {"unix:path=/a,abstract=b", {}},
      {"unix:path=/a%2", {}},
      {"unix:path=/a%zz", {}},
      {"unix:path", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalSocketsOf(c.address), c.sockets) << c.address;
  }
}

// Environment variables belong to the whole process, so the fixture clears the two that matter
// before a test and puts them back afterwards, whatever the machine running it has set.
class SessionBusAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      // The value is copied because the pointer from getenv may not outlive the unsetenv below. An
      // empty optional records a variable that was not set, so that TearDown unsets it again
      // instead of leaving it empty.
      saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    char folder[] = "tw-bus-address-XXXXXX";  // in the build tree, where the test runs
    ASSERT_NE(mkdtemp(folder), nullptr);
    runtime = std::filesystem::absolute(folder).string();
  }
  // Closing a bound socket leaves its file behind, and rmdir takes only an empty folder, so bus
  // has to go first.
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ::unlink((runtime + "/bus").c_str());
    ::rmdir(runtime.c_str());
  }

  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  std::string runtime;
};

TEST_F(SessionBusAddressTest, TheVariableFirstThenTheRuntimeFoldersSocket) {
  EXPECT_EQ(SessionBusAddress(), "") << "neither";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(SessionBusAddress(), "") << "a runtime folder without a bus";
  const int file = ::open((runtime + "/bus").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::close(file);
  EXPECT_EQ(SessionBusAddress(), "") << "a file called bus is no socket";
  ::unlink((runtime + "/bus").c_str());
  // Binding creates the socket file, and nothing listens on it: the address is expected from the
  // kind of file alone, without a connection.
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (runtime + "/bus").c_str());
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(SessionBusAddress(), "unix:path=" + runtime + "/bus");
  // The runtime folder's socket is still in place here, so this shows that the variable wins, and
  // that its text is returned as it stands.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:abstract=elsewhere", 1);
  EXPECT_EQ(SessionBusAddress(), "unix:abstract=elsewhere");
  ::close(socket);
}

// Silence at any stage, from connecting to Hello, must come out as kNoAnswer once the deadline
// passes, while a refused authentication is an answer and gives kNoBus. A connection is handed
// over with kConnected and with no other outcome.
TEST(BusConnectionTest, OpenEndsByItsDeadlineWhateverTheOtherEndDoes) {
  struct Case {
    const char* name;
    FakeBus::Manner manner;
    Outcome outcome;
  };
  const Case cases[] = {
      {"a full queue of connections", FakeBus::Manner::kNeverAccept, Outcome::kNoAnswer},
      {"taken and never answered", FakeBus::Manner::kSilent, Outcome::kNoAnswer},
      {"authentication refused", FakeBus::Manner::kRejects, Outcome::kNoBus},
      {"no answer to Hello", FakeBus::Manner::kNoGreeting, Outcome::kNoAnswer},
      {"every answer a byte at a time", FakeBus::Manner::kByteByByte, Outcome::kConnected},
  };
  for (const Case& c : cases) {
    FakeBus bus(c.manner);
    // Time enough for the fake to answer a byte at a time on a busy machine; where it does
    // not answer, that the open ends at all is what counts.
    const milliseconds bound(c.outcome == Outcome::kNoAnswer ? 300 : 3000);
    // One fixed point in time bounds the whole opening. A timeout per read would start afresh with
    // every byte that arrives. It is taken after the fake is built, so that setting it up uses
    // none of the time.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const BusConnection::Opened opened = BusConnection::Open(bus.Address(), deadline);
    EXPECT_EQ(opened.outcome, c.outcome) << c.name;
    EXPECT_EQ(opened.connection != nullptr, c.outcome == Outcome::kConnected) << c.name;
  }
}

// A socket that cannot be connected to must not end the search. With two dead ones, an abstract
// name and a path, the outcome is kNoBus, not kNoAnswer; with the fake's socket added behind them,
// Open has to get past both to reach it.
TEST(BusConnectionTest, TheFirstSocketThatListensIsTaken) {
  FakeBus bus(FakeBus::Manner::kByteByByte);
  std::vector<BusSocketAddress> sockets = {{true, "tw-nothing-listens-here"},
                                           {false, "/nonexistent/bus"}};
  EXPECT_EQ(
      BusConnection::Open(sockets, std::chrono::steady_clock::now() + milliseconds(1500)).outcome,
      Outcome::kNoBus);
  sockets.push_back(bus.Address().front());
  EXPECT_EQ(
      BusConnection::Open(sockets, std::chrono::steady_clock::now() + milliseconds(1500)).outcome,
      Outcome::kConnected);
}

}  // namespace
}  // namespace tidewatch::window::qt
