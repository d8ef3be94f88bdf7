// One meter per session: the first meter started in a session holds the program's name on the
// session bus; a later start asks the holder to bring its window back, and ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "window/qt/bus_connection.h"

namespace tidewatch::window::qt {

// The menu entry's name, which the meter's window and its name on the bus go by.
inline constexpr std::string_view kDesktopId = "io.github.tidewatch.Tidewatch";
// Where the holder answers for the program: the desktop id as an object path.
std::string MeterObjectPath();

// How long a start waits for the bus's daemon to answer, and for a holder of the name to answer
// its activation; a healthy daemon answers within milliseconds.
struct SessionBounds {
  std::chrono::milliseconds bus{1000};
  std::chrono::milliseconds holder{2000};
};

struct SessionStart {
  enum class Outcome {
    kFirst,        // this start holds the name and serves it
    kBroughtBack,  // a meter of the session holds it and has brought its window back
    kNoBus,        // no session bus listens: the meter starts as it would without one
    kBusSilent,    // the bus took the connection and does not answer
    // The holder did not answer in time, or the bus would not give the name out: this start
    // runs as a meter of its own.
    kHolderSilent,
  } outcome = Outcome::kNoBus;
  std::unique_ptr<BusConnection> heldName;  // kFirst's connection, which holds the name
};

// Claims the name on the session bus at the address, or has its holder bring the running meter
// back; never waits past the bounds, whatever the bus does.
SessionStart StartInSession(std::string_view busAddress, const SessionBounds& bounds = {});

}  // namespace tidewatch::window::qt
