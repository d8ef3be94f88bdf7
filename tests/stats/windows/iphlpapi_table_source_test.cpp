// The Windows source against the system's own table (under Wine: the Linux kernel's
// interfaces, which Wine serves through GetIfTable).
// Winsock before windows.h, which would otherwise bring in the old Winsock 1 declarations.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <vector>

#include "stats/table_source.h"

namespace tidewatch::stats {
namespace {

constexpr uint32_t kSoftwareLoopback = 24;

bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const IfRow* FindLoopback(const IfTable& table) {
  auto it = std::find_if(table.rows.begin(), table.rows.end(),
                         [](const IfRow& row) { return row.dwType == kSoftwareLoopback; });
  return it == table.rows.end() ? nullptr : &*it;
}

TEST(IpHelperTableSource, SnapshotOfTheSystemTable) {
  auto source = MakePlatformTableSource();
  IfTable table;
  ASSERT_EQ(SnapshotInto(*source, table), SnapshotResult::kRows);
  ASSERT_FALSE(table.rows.empty());
  EXPECT_NE(FindLoopback(table), nullptr) << "no software-loopback row";

  std::set<uint32_t> indices;
  for (const IfRow& row : table.rows) {
    SCOPED_TRACE(testing::Message() << "interface " << row.dwIndex);
    EXPECT_NE(row.dwIndex, 0u);
    indices.insert(row.dwIndex);
    EXPECT_LE(row.dwPhysAddrLen, row.bPhysAddr.size());
    EXPECT_LE(row.dwDescrLen, row.bDescr.size());
    EXPECT_GT(row.dwMtu, 0u);
    EXPECT_TRUE(row.dwAdminStatus == 1 || row.dwAdminStatus == 2) << row.dwAdminStatus;
    EXPECT_LE(row.dwOperStatus, 5u);
    // The name is a NUL-terminated string inside its 256 code units.
    EXPECT_NE(std::find(row.wszName.begin(), row.wszName.end(), u'\0'), row.wszName.end());
  }
  EXPECT_EQ(indices.size(), table.rows.size()) << "interface indices repeat";
}

TEST(IpHelperTableSource, ClockIsReadWithTheTable) {
  auto source = MakePlatformTableSource();
  IfTable table;
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(SnapshotInto(*source, table), SnapshotResult::kRows);
  const ULONGLONG ticksAfter = GetTickCount64();
  ASSERT_TRUE(table.clock.has_value());

  // Local time differs from UTC by at most 14 hours.
  const double utcOleDate = static_cast<double>(before) / 86400.0 + 25569.0;
  EXPECT_NEAR(table.clock->nowOleDate, utcOleDate, 14.0 / 24 + 1.0 / 86400);
  const auto uptimeAfter = static_cast<uint32_t>(ticksAfter / 10);
  EXPECT_LE(uptimeAfter - table.clock->uptimeHundredths, 100u) << "uptime read long before";

  // dwLastChange is on the same clock: no change lies in the future or before the start.
  for (const IfRow& row : table.rows) {
    EXPECT_LE(table.clock->uptimeHundredths - row.dwLastChange, table.clock->uptimeHundredths)
        << "interface " << row.dwIndex << " dwLastChange " << row.dwLastChange;
  }
}

// Sends `count` datagrams of `size` bytes over the loopback interface.
void SendOverLoopback(int count, int size) {
  WSADATA wsa{};
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(receiver, INVALID_SOCKET);
  ASSERT_NE(sender, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int length = sizeof address;
  ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<char> payload(static_cast<size_t>(size), 'x');
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(sendto(sender, payload.data(), size, 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof address),
              size);
  }
  closesocket(sender);
  closesocket(receiver);
  WSACleanup();
}

TEST(IpHelperTableSource, LaterSnapshotSeesLoopbackTraffic) {
  auto source = MakePlatformTableSource();
  IfTable first;
  ASSERT_EQ(SnapshotInto(*source, first), SnapshotResult::kRows);
  const IfRow* loopback = FindLoopback(first);
  ASSERT_NE(loopback, nullptr);
  const uint32_t index = loopback->dwIndex;
  const uint32_t receivedBefore = loopback->dwInOctets;
  const uint32_t sentBefore = loopback->dwOutOctets;

  constexpr int kCount = 20;
  constexpr int kSize = 1000;
  SendOverLoopback(kCount, kSize);

  // The same source again, so its kept buffer is reused.
  IfTable second;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  uint32_t receivedRise = 0;
  uint32_t sentRise = 0;
  do {
    ASSERT_EQ(SnapshotInto(*source, second), SnapshotResult::kRows);
    ASSERT_EQ(second.rows.size(), first.rows.size());
    for (size_t i = 0; i < first.rows.size(); ++i) {
      EXPECT_EQ(second.rows[i].dwIndex, first.rows[i].dwIndex) << "row order changed";
    }
    const IfRow* now = FindLoopback(second);
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->dwIndex, index);
    receivedRise = now->dwInOctets - receivedBefore;
    sentRise = now->dwOutOctets - sentBefore;
    // Windows itself counts nothing on its loopback pseudo-interface; Wine reports the
    // kernel's loopback counters, which count every datagram.
    if (!RunsUnderWine()) {
      return;
    }
  } while ((receivedRise < kCount * kSize || sentRise < kCount * kSize) &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_GE(receivedRise, static_cast<uint32_t>(kCount * kSize));
  EXPECT_GE(sentRise, static_cast<uint32_t>(kCount * kSize));
}

}  // namespace
}  // namespace tidewatch::stats
