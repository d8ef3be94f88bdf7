// What the tests of the netlink source share: a small link table, a snapshot that keeps
// exactly the rows handed out, the check that rows are the kernel's table, and a source on a
// scripted kernel.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "link_reply_builder.h"
#include "scripted_kernel.h"
#include "stats/linux/link_row.h"
#include "stats/linux/netlink_table_source.h"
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

// A scripted kernel that holds `links`, a source that reads it and the table it last read. A
// counters dump the kernel still holds is let go before the source is taken down: the
// source's destructor waits for its dump's thread, and a test that ended early (a failed
// assertion) would otherwise wait for ever.
struct SourceOnKernel {
  explicit SourceOnKernel(std::vector<TestLink> links = Table(),
                          std::chrono::milliseconds countersBound = kNeverLate)
      : source(kernel, countersBound) {
    kernel.links = std::move(links);
  }
  ~SourceOnKernel() { kernel.ReleaseCountersDumps(); }
  SourceOnKernel(const SourceOnKernel&) = delete;
  SourceOnKernel& operator=(const SourceOnKernel&) = delete;

  SnapshotResult Read() { return TakeSnapshot(source, table); }

  ScriptedKernel kernel;  // first: the source uses it until its end
  NetlinkTableSource source;
  IfTable table;
};

// The fixture of a test with one kernel and one source; a test of many cases makes a
// SourceOnKernel for each.
class NetlinkSource : public ::testing::Test, protected SourceOnKernel {};

}  // namespace tidewatch::stats::netlink::testing
