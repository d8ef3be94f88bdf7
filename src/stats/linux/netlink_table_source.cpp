#include "stats/linux/netlink_table_source.h"

#include "stats/linux/link_row.h"

namespace tidewatch::stats {

namespace netlink {

SnapshotResult NetlinkTableSource::Snapshot(IfTable& table) {
  // The kernel keeps no time of a link's last change, so there is no clock to relate it to.
  table.clock.reset();
  switch (socket_.DumpLinks(links_)) {
    case DumpResult::kComplete:
      break;
    case DumpResult::kNotSupported:
      table.rows.clear();
      return SnapshotResult::kNotSupported;
    case DumpResult::kFailed:
      table.rows.clear();
      return SnapshotResult::kFailed;
  }
  table.rows.resize(links_.size());
  details_.BeginSnapshot(LinkDetails::Clock::now());
  for (size_t i = 0; i < links_.size(); ++i) {
    FillRow(links_[i], details_.Lookup(links_[i]), table.rows[i]);
  }
  details_.EndSnapshot();
  return SnapshotResult::kRows;
}

}  // namespace netlink

std::unique_ptr<IfTableSource> MakePlatformTableSource() {
  return std::make_unique<netlink::NetlinkTableSource>();
}

}  // namespace tidewatch::stats
