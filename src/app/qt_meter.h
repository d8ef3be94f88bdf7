// The meter's start sequence on Qt, shared by the program and the tests' variants of it.
#pragma once

#include <memory>

#include "app/reader_maker.h"
#include "window/qt/bus_connection.h"

namespace tidewatch::app {

// Builds the monitor window, runs its load handler with readers from makeReader, shows it and
// runs the event loop until the exit glyph ends the program; returns the loop's status. A
// display to run on must have been chosen. A connection that holds the program's name on the
// session bus is served: an activation on it brings the window back.
int RunQtMeter(int argc, char** argv, const ReaderMaker& makeReader,
               std::unique_ptr<window::qt::BusConnection> heldName = nullptr);

}  // namespace tidewatch::app
