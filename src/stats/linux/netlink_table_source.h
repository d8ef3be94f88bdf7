// The interface table of Linux, from one rtnetlink link dump per snapshot.
#pragma once

#include <vector>

#include "stats/linux/link_details.h"
#include "stats/linux/link_reply_parser.h"
#include "stats/linux/netlink_socket.h"
#include "stats/linux/system_calls.h"
#include "stats/table_source.h"

namespace tidewatch::stats::netlink {

class NetlinkTableSource final : public IfTableSource {
 public:
  explicit NetlinkTableSource(SystemCalls& calls = KernelSystemCalls())
      : socket_(calls), details_(calls) {}

  // A failure of any kind gives kFailed and leaves `table` empty; a system without
  // rtnetlink gives kNotSupported.
  SnapshotResult Snapshot(IfTable& table) override;

  const LinkDetails& details() const { return details_; }

 private:
  NetlinkSocket socket_;
  LinkDetails details_;
  std::vector<LinkAttributes> links_;  // kept between snapshots so that its storage is reused
};

}  // namespace tidewatch::stats::netlink
