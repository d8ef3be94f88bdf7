// One meter per program in a session: a second start of the same program brings the running
// meter back rather than opening a second window over it. The running meter is found by what
// it is, a window of the meter's class whose process runs this very program file, as the
// installer finds it; a meter started from another folder is another program and runs beside.
#pragma once

#include <windows.h>

#include <string>

namespace tidewatch::app {

// The full path of the program file a process runs, as the system reports it; empty when the
// process cannot be asked.
std::wstring ProgramPathOf(HANDLE process);

// Whether two program paths name the same file as Windows compares names: without regard to
// case.
bool SameProgramPath(const std::wstring& first, const std::wstring& second);

// A top-level window of `windowClass` that a process other than this one shows while running
// the program at `programPath`; nullptr when there is none.
HWND FindRunningMeter(const wchar_t* windowClass, const std::wstring& programPath);

// Asks the running meter to come back (restored where it was if minimized, and in front) with
// a posted message, which waits on nothing: a hung meter must not hang the start that found it.
void BringBack(HWND meter);

// Held from before the search for a running meter until this start's window is shown, so that
// two starts at the same moment do not both find none. Named after the program's path, within
// the session; a start that cannot make it goes on unguarded.
class StartUpLock {
 public:
  explicit StartUpLock(const std::wstring& programPath);
  ~StartUpLock();
  StartUpLock(const StartUpLock&) = delete;
  StartUpLock& operator=(const StartUpLock&) = delete;

  void Release();

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

// The session-wide name of the start-up lock of a program path: the same for every spelling
// of it that SameProgramPath takes as the same.
std::wstring StartUpLockName(const std::wstring& programPath);

}  // namespace tidewatch::app
