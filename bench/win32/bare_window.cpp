// The reference for the Windows window benchmark: the least a plain Win32 window of the meter's
// kind can cost. It has as many STATIC labels as the meter and the same two timers, and its
// ticks only rewrite label texts, so whatever the meter spends beyond this is its own work.
// Started with --reads it is the floor of any meter instead: the same window that also reads
// the interface table on every refresh as the meter does, a size query and a fill of
// GetIfTable, and throws the table away.
#include <windows.h>

#include <array>
#include <chrono>
#include <cwchar>
#include <vector>

#include "stats/meter_periods.h"

namespace {

constexpr int kLabelCount = 20;
constexpr int kColumns = 4;
constexpr UINT_PTR kTotalsTimer = 1;
constexpr UINT_PTR kRatesTimer = 2;

constexpr UINT Milliseconds(std::chrono::milliseconds period) {
  return static_cast<UINT>(period.count());
}

std::array<HWND, kLabelCount> labels{};
int totals_tick = 0;
int rates_tick = 0;

using GetIfTableFunction = DWORD(WINAPI*)(void* table, PULONG size, BOOL order);
GetIfTableFunction get_if_table = nullptr;
std::vector<unsigned char> table;

// Found at run time, as the meter finds it, so that the bare window without --reads does not
// even load the library.
GetIfTableFunction FindGetIfTable() {
  HMODULE library = LoadLibraryW(L"IPHlpApi");
  if (library == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<GetIfTableFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "GetIfTable")));
}

void ReadTable() {
  ULONG size = 0;
  get_if_table(nullptr, &size, FALSE);
  table.resize(size);
  if (size != 0) {
    get_if_table(table.data(), &size, FALSE);
  }
}

// Distinct texts on every tick, so that each tick really repaints its labels.
void SetNumber(int label, const wchar_t* format, double value) {
  wchar_t text[32];
  std::swprintf(text, std::size(text), format, value);
  SetWindowTextW(labels[static_cast<size_t>(label)], text);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (wparam == kTotalsTimer) {
        ++totals_tick;
        if (get_if_table != nullptr) {
          ReadTable();
        }
        SetNumber(1, L"%.0f", 1000000.0 + totals_tick);
        SetNumber(5, L"%.0f", 2000000.0 + totals_tick);
      } else if (wparam == kRatesTimer) {
        ++rates_tick;
        for (int label : {9, 11, 13, 15}) {
          SetNumber(label, L"%.1f", rates_tick * 0.1);
        }
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show) {
  const bool reads = std::wcsstr(commandLine, L"--reads") != nullptr;
  if (reads && (get_if_table = FindGetIfTable()) == nullptr) {
    return 1;
  }
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"TidewatchBareWindow";
  RegisterClassW(&windowClass);

  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName,
                                L"tidewatch-bare-window", WS_POPUP | WS_DLGFRAME, reads ? 220 : 0,
                                0, 210, 79, nullptr, nullptr, instance, nullptr);
  for (int i = 0; i < kLabelCount; ++i) {
    labels[static_cast<size_t>(i)] =
        CreateWindowExW(WS_EX_TRANSPARENT, L"STATIC", L"0", WS_CHILD | WS_VISIBLE | SS_RIGHT,
                        (i % kColumns) * 52, (i / kColumns) * 15, 50, 15, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), instance, nullptr);
  }
  SetTimer(window, kTotalsTimer, Milliseconds(tidewatch::stats::kRefreshPeriod), nullptr);
  SetTimer(window, kRatesTimer, Milliseconds(tidewatch::stats::kMeterPeriod), nullptr);
  ShowWindow(window, show);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
