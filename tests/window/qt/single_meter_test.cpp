// One meter per session, against a real bus daemon: the first start holds the name, a second
// one has the holder bring its window back, and no start waits past its bounds on a bus or a
// holder that does not answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "fake_bus.h"
#include "session_bus_daemon.h"
#include "window/qt/bus_connection.h"
#include "window/qt/meter_activation.h"
#include "window/qt/single_meter.h"

namespace tidewatch::window::qt {
namespace {

using Outcome = SessionStart::Outcome;
using std::chrono::milliseconds;

// Bounds for answers that never come; the answers that do come get the meter's own.
constexpr SessionBounds kShortBounds{milliseconds(300), milliseconds(300)};

// Runs `start` on a thread of its own while this thread's event loop serves the holder, and
// returns what it returned.
template <typename Start>
auto WhileServing(Start start) {
  std::future<decltype(start())> result = std::async(std::launch::async, start);
  // Far past every bound: a start that hangs fails here rather than stalling the run.
  const QDeadlineTimer giveUp(30000);
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         !giveUp.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(giveUp.hasExpired()) << "the start never ended";
  return result.get();
}

class SingleMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus.Address().empty()) {
      GTEST_SKIP() << "dbus-daemon (Debian's dbus-daemon) did not start";
    }
  }

  testing::SessionBusDaemon bus;
};

TEST_F(SingleMeterTest, TheSecondStartBringsTheFirstBack) {
  SessionStart first = StartInSession(bus.Address());
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  int broughtBack = 0;
  MeterActivation activation(std::move(first.heldName), [&] { ++broughtBack; });

  const SessionStart second = WhileServing([&] { return StartInSession(bus.Address()); });
  EXPECT_EQ(second.outcome, Outcome::kBroughtBack);
  EXPECT_EQ(second.heldName, nullptr);
  EXPECT_EQ(broughtBack, 1);
  // And again: the holder goes on serving after an answer.
  EXPECT_EQ(WhileServing([&] { return StartInSession(bus.Address()).outcome; }),
            Outcome::kBroughtBack);
  EXPECT_EQ(broughtBack, 2);
}

TEST_F(SingleMeterTest, AHolderThatDoesNotAnswerLeavesTheStartOnItsOwn) {
  const SessionStart first = StartInSession(bus.Address());
  ASSERT_EQ(first.outcome, Outcome::kFirst);  // held, but nothing serves it
  EXPECT_EQ(StartInSession(bus.Address(), kShortBounds).outcome, Outcome::kHolderSilent);
}

TEST_F(SingleMeterTest, ANameGivenUpIsTakenByTheNextStart) {
  SessionStart first = StartInSession(bus.Address());
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  first.heldName.reset();  // the first meter ended
  EXPECT_EQ(StartInSession(bus.Address(), kShortBounds).outcome, Outcome::kFirst);
}

TEST_F(SingleMeterTest, AStoppedBusIsSilentAndTheStartEnds) {
  bus.Stop();
  EXPECT_EQ(StartInSession(bus.Address(), kShortBounds).outcome, Outcome::kBusSilent);
  bus.Continue();
  EXPECT_EQ(StartInSession(bus.Address()).outcome, Outcome::kFirst);
}

// The daemon may stop at any moment: between the greeting and the answer to the claim, too.
TEST(SingleMeterFakeBusTest, ABusSilentAfterTheGreetingIsSilent) {
  const testing::FakeBus bus(testing::FakeBus::Manner::kGreetsOnly);
  EXPECT_EQ(StartInSession(bus.AddressText(), SessionBounds{milliseconds(1000), milliseconds(300)})
                .outcome,
            Outcome::kBusSilent);
}

TEST_F(SingleMeterTest, NoBusWhereNothingListens) {
  for (const char* address :
       {"", "disabled:", "unix:abstract=tw-test-nothing-listens", "unix:path=/nonexistent/bus"}) {
    EXPECT_EQ(StartInSession(address, kShortBounds).outcome, Outcome::kNoBus) << address;
  }
}

TEST_F(SingleMeterTest, TheHolderAnswersPingAndRefusesWhatItDoesNotServe) {
  SessionStart first = StartInSession(bus.Address());
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  int broughtBack = 0;
  MeterActivation activation(std::move(first.heldName), [&] { ++broughtBack; });

  const auto call = [&](const char* interface, const char* member, const std::string& path) {
    return WhileServing([&]() -> std::optional<BusMessage> {
      const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
      BusConnection::Opened other = BusConnection::Open(LocalSocketsOf(bus.Address()), deadline);
      if (!other.connection) {
        return std::nullopt;
      }
      BusMessage message;
      message.path = path;
      message.interface = interface;
      message.member = member;
      message.destination = kDesktopId;
      return other.connection->Call(message, deadline);
    });
  };
  const std::optional<BusMessage> ping = call("org.freedesktop.DBus.Peer", "Ping", "/");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->type, BusMessageType::kMethodReturn);
  struct Refused {
    const char* interface;
    const char* member;
    std::string path;
  };
  const Refused refused[] = {
      {"org.freedesktop.Application", "Open", MeterObjectPath()},
      {"org.freedesktop.Application", "Activate", "/elsewhere"},
      {"org.example.Other", "Activate", MeterObjectPath()},
  };
  for (const Refused& r : refused) {
    const std::optional<BusMessage> answer = call(r.interface, r.member, r.path);
    ASSERT_TRUE(answer) << r.member << " on " << r.path;
    EXPECT_EQ(answer->type, BusMessageType::kError) << r.member << " on " << r.path;
    EXPECT_EQ(answer->errorName, "org.freedesktop.DBus.Error.UnknownMethod");
  }
  EXPECT_EQ(broughtBack, 0);
}

TEST_F(SingleMeterTest, ABusThatEndsLeavesTheHolderRunning) {
  SessionStart first = StartInSession(bus.Address());
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  int broughtBack = 0;
  MeterActivation activation(std::move(first.heldName), [&] { ++broughtBack; });
  ASSERT_TRUE(activation.Serving());
  bus.End();
  // The closed connection is noticed and let go, rather than read again and again; nothing is
  // brought back for it.
  const QDeadlineTimer giveUp(30000);
  while (activation.Serving() && !giveUp.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(activation.Serving());
  EXPECT_EQ(broughtBack, 0);
}

}  // namespace
}  // namespace tidewatch::window::qt
