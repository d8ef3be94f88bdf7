// Prints the speed that the system gives each interface through GetIfTable2, one line an
// interface: "<index> <transmit bits/s> <receive bits/s>". The Wine comparison checks the
// interface table's dwSpeed against it: what Wine reports for a link differs by Wine version,
// and GetIfTable2 is a second way to ask the same system.
#include <winsock2.h>
#include <ws2ipdef.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include <cstdio>

int main() {
  MIB_IF_TABLE2* table = nullptr;
  const DWORD status = GetIfTable2(&table);
  if (status != NO_ERROR) {
    std::fprintf(stderr, "GetIfTable2 failed: %lu\n", status);
    return 1;
  }
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IF_ROW2& row = table->Table[i];
    std::printf("%lu %llu %llu\n", row.InterfaceIndex, row.TransmitLinkSpeed, row.ReceiveLinkSpeed);
  }
  FreeMibTable(table);
  return 0;
}
