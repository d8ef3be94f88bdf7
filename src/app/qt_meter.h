// The meter's start sequence on Qt, shared by the program and the tests' variants of it.
#pragma once

#include "app/reader_maker.h"

namespace tidewatch::app {

// Builds the monitor window, runs its load handler with readers from makeReader, shows it and
// runs the event loop until the exit glyph ends the program; returns the loop's status. A
// display to run on must have been chosen.
int RunQtMeter(int argc, char** argv, const ReaderMaker& makeReader);

}  // namespace tidewatch::app
