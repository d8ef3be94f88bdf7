// An IP Helper that has no interface table, as on a system without one: GetIfTable answers
// ERROR_NOT_SUPPORTED. Put in the system folder and preferred to Wine's own library, it makes
// the meter show its not-supported message, which the tests then read and answer; put beside
// the programs, it must go unloaded.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI GetIfTable(void*, PULONG, BOOL) {
  return ERROR_NOT_SUPPORTED;
}
