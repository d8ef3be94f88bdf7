// What the tests of the netlink source share: a small link table, a snapshot that keeps
// exactly the rows handed out, and the check that rows are the kernel's table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_reply_builder.h"
#include "stats/linux/link_row.h"
#include "stats/table_source.h"

namespace tidewatch::stats::netlink::testing {

inline std::vector<TestLink> Table() {
  TestLink lo{.index = 1,
              .arpType = ARPHRD_LOOPBACK,
              .flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_LOWER_UP,
              .name = "lo",
              .address = Bytes(6, 0),
              .mtu = 65536,
              .operState = IF_OPER_UNKNOWN};
  TestLink eth{.index = 2, .name = "eth0"};
  eth.stats64.rx_bytes = 1000;
  eth.stats64.tx_bytes = 2000;
  TestLink wlan{.index = 3, .name = "wlan0", .alias = "Radio"};
  wlan.stats64.rx_bytes = 0x1'0000'0030ull;
  return {lo, eth, wlan};
}

// Exactly the rows the source hands out, whatever the result: a source that handed out rows
// before failing would leave them here.
inline SnapshotResult TakeSnapshot(IfTableSource& source, IfTable& table) {
  table = IfTable{};
  IfTableCollector collector(table);
  return source.Snapshot(collector);
}

inline std::string NameOf(const IfRow& row) {
  std::string name;
  for (char16_t unit : row.wszName) {
    if (unit == 0) {
      break;
    }
    name.push_back(static_cast<char>(unit));
  }
  return name;
}

// The rows must be the kernel's table, link for link, with each link's own counters. None
// of these links is wireless.
inline void ExpectTable(const IfTable& table, const std::vector<TestLink>& links) {
  ASSERT_EQ(table.rows.size(), links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(*links[i].name);
    EXPECT_EQ(table.rows[i].dwIndex, static_cast<uint32_t>(links[i].index));
    EXPECT_EQ(NameOf(table.rows[i]), *links[i].name);
    EXPECT_EQ(table.rows[i].dwType, InterfaceTypeOf(links[i].arpType, false));
    EXPECT_EQ(table.rows[i].dwMtu, links[i].mtu);
    EXPECT_EQ(table.rows[i].dwInOctets, static_cast<uint32_t>(links[i].stats64.rx_bytes));
    EXPECT_EQ(table.rows[i].dwOutOctets, static_cast<uint32_t>(links[i].stats64.tx_bytes));
  }
  EXPECT_FALSE(table.clock.has_value());
}

}  // namespace tidewatch::stats::netlink::testing
