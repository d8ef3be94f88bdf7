#include "app/win32_running_meter.h"

#include <cstdint>
#include <cwchar>

#include "window/win32/monitor_window.h"

namespace tidewatch::app {
namespace {

// A second start waits this long for the first to show its window, then looks for it anyway:
// a first start held up in its load-error box, or by a slow table, must not keep a second one
// waiting unseen.
constexpr DWORD kStartUpWaitMs = 5000;
// The longest path a program file can have.
constexpr DWORD kLongestPath = 32768;

}  // namespace

std::wstring ProgramPathOf(HANDLE process) {
  std::wstring path(kLongestPath, L'\0');
  DWORD length = kLongestPath;
  if (QueryFullProcessImageNameW(process, 0, path.data(), &length) == FALSE) {
    return {};
  }
  path.resize(length);
  return path;
}

bool SameProgramPath(const std::wstring& first, const std::wstring& second) {
  return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

HWND FindRunningMeter(const wchar_t* windowClass, const std::wstring& programPath) {
  if (programPath.empty()) {
    return nullptr;  // nothing to know the meter by
  }
  const DWORD ownProcess = GetCurrentProcessId();
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, windowClass, nullptr)) != nullptr) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == ownProcess) {
      continue;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) {
      continue;  // gone, or not ours to ask: not known to be this program
    }
    const std::wstring path = ProgramPathOf(process);
    CloseHandle(process);
    if (!path.empty() && SameProgramPath(path, programPath)) {
      return window;
    }
  }
  return nullptr;
}

void BringBack(HWND meter) {
  DWORD processId = 0;
  GetWindowThreadProcessId(meter, &processId);
  // The user has just started this process, which may therefore hand the front on.
  AllowSetForegroundWindow(processId);
  PostMessageW(meter, window::win32::MonitorWindow::BringBackMessage(), 0, 0);
}

std::wstring StartUpLockName(const std::wstring& programPath) {
  std::wstring upper = programPath;
  if (!upper.empty()) {
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  }
  // A kernel object's name is short and holds no backslash past the namespace's, so the path
  // is named by its 64-bit FNV-1a hash. Two paths of the same hash only wait for each other.
  uint64_t hash = 14695981039346656037ULL;
  for (const wchar_t unit : upper) {
    hash = (hash ^ static_cast<uint16_t>(unit)) * 1099511628211ULL;
  }
  wchar_t digits[17] = {};
  std::swprintf(digits, std::size(digits), L"%016llx", static_cast<unsigned long long>(hash));
  return std::wstring(L"Local\\TidewatchStartUp-") + digits;
}

StartUpLock::StartUpLock(const std::wstring& programPath)
    : mutex_(CreateMutexW(nullptr, FALSE, StartUpLockName(programPath).c_str())) {
  if (mutex_ != nullptr) {
    // Abandoned by a start that died: this one holds it now all the same.
    const DWORD waited = WaitForSingleObject(mutex_, kStartUpWaitMs);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
}

StartUpLock::~StartUpLock() {
  Release();
  if (mutex_ != nullptr) {
    CloseHandle(mutex_);
  }
}

void StartUpLock::Release() {
  if (held_) {
    ReleaseMutex(mutex_);
    held_ = false;
  }
}

}  // namespace tidewatch::app
