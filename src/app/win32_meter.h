// The meter's start sequence on Win32, shared by the program and the tests' variants of it.
#pragma once

#include <windows.h>

#include "app/reader_maker.h"

namespace tidewatch::app {

// Brings back the meter that already runs this program in the session, if one does, and
// returns 0. Otherwise builds the monitor window hidden, runs its load handler with readers
// from makeReader, shows it and runs the message loop until the exit glyph ends the program;
// returns the status the loop ended with, or 1 where the system refuses the window.
int RunWin32Meter(HINSTANCE instance, const ReaderMaker& makeReader);

}  // namespace tidewatch::app
