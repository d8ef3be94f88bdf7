// The interface table of Windows, from IP Helper's GetIfTable.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stats/table_buffer.h"
#include "stats/table_source.h"
#include "stats/windows/if_table_read.h"
#include "stats/windows/ole_date.h"

namespace tidewatch::stats {
namespace {

// Declared here rather than taken from iphlpapi.h: the table is parsed from bytes, so nothing
// else of that header is needed, and the function is looked up at run time anyway.
using GetIfTableFunction = DWORD(WINAPI*)(void* pIfTable, PULONG pdwSize, BOOL bOrder);

// Looked up at run time, not linked, so that a system without IP Helper still starts and
// merely reads an empty table. The library stays loaded for the life of the process. It comes
// from the system folder only: IP Helper is not among the libraries that Windows always takes
// from there, and a plain search would start in the program's own folder, where a program
// downloaded into a folder of downloads could find a stranger's iphlpapi.dll beside it.
GetIfTableCall BindGetIfTable(std::string& failure) {
  HMODULE library = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    failure = "LoadLibrary iphlpapi.dll: " + std::to_string(GetLastError());
    return {};
  }
  FARPROC address = GetProcAddress(library, "GetIfTable");
  if (address == nullptr) {
    failure = "GetProcAddress GetIfTable: " + std::to_string(GetLastError());
    return {};
  }
  // Through void(*)(), the one function pointer type that converts to any other unwarned.
  auto getIfTable = reinterpret_cast<GetIfTableFunction>(reinterpret_cast<void (*)()>(address));
  return [getIfTable](void* table, uint32_t* size, int32_t order) -> uint32_t {
    ULONG platformSize = *size;
    const DWORD result = getIfTable(table, &platformSize, order != 0 ? TRUE : FALSE);
    *size = platformSize;
    return result;
  };
}

// dwLastChange counts hundredths of a second since the system started, on the clock that
// GetTickCount64 reads, and wraps at 2^32 as the row's field does. Wine reports 0 for every
// interface, so there the last change comes out as the moment the system started.
TableClock ReadClock() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  const ULONGLONG ticks = GetTickCount64();
  using namespace std::chrono;
  const year_month_day today{year{local.wYear}, month{local.wMonth}, day{local.wDay}};
  const milliseconds timeOfDay = hours{local.wHour} + minutes{local.wMinute} +
                                 seconds{local.wSecond} + milliseconds{local.wMilliseconds};
  return TableClock{OleDateFromCivil(today, timeOfDay), static_cast<uint32_t>(ticks / 10)};
}

class IpHelperTableSource final : public IfTableSource {
 public:
  SnapshotResult Snapshot(IfRowVisitor& visitor) override {
    if (!bound_) {
      getIfTable_ = BindGetIfTable(bindFailure_);
      bound_ = true;
    }
    if (!getIfTable_) {
      failure_ = bindFailure_;
      return SnapshotResult::kFailed;
    }
    const SnapshotResult result = ReadIfTable(getIfTable_, buffer_, failure_);
    if (result == SnapshotResult::kRows) {
      VisitIfTableBuffer(buffer_, ReadClock(), visitor);
    }
    return result;
  }

  std::string LastFailure() const override { return failure_; }

 private:
  bool bound_ = false;
  std::string bindFailure_;
  std::string failure_;
  GetIfTableCall getIfTable_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<IfTableSource> MakePlatformTableSource() {
  return std::make_unique<IpHelperTableSource>();
}

}  // namespace tidewatch::stats
