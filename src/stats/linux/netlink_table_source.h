// The interface table of Linux. Each read takes the counters of every link from one
// RTM_GETSTATS dump (64-bit link counters only, which the kernel builds far faster than a full
// link dump) and the links' other attributes from a cache. The cache is filled by a link dump
// that leaves the counters out, and kept up to date by the kernel's link notifications, which
// are applied before the counters are read. A read is complete only when no notification
// arrived while the counters were read and the counters name exactly the cached links;
// otherwise it is read again, and a cache in doubt (notifications lost, or one the source
// cannot use) is filled afresh.
//
// One change comes with no notification: the kernel announces a new alias only for a link
// that is up. So while a link is down the cache is also filled afresh every
// kReadsBetweenLinkDumps reads (kLinkDumpPeriod at the meter's refresh period), and that many
// for each kLinksPerRefillPeriod links of a larger table, whose link dump costs in proportion:
// the alias of a link that is down may be that old. While every link is up, nothing calls
// for it.
//
// The counters dump waits on the kernel's rtnl lock, which another program can hold for long
// (tearing down a namespace of thousands of links holds it for half a second). So it runs on a
// thread of its own, and a read waits for it only up to kCountersBound: past that, the read
// takes the counters from /proc/net/dev instead, which the kernel writes without the lock
// (a link dump waits as long as the counters dump), naming each link by its cached name. The
// late dump's answer is thrown away; until it has ended, every read takes /proc/net/dev. That
// file lists fewer counters: while the lock is held elsewhere, a row's dwInUnknownProtos is 0
// and its dwInDiscards includes the receive misses.
//
// The speed query (ethtool) waits on the same lock; it runs on a thread of its own too
// (LinkDetails), and the read waits for its answers only for what is left of the same bound:
// past that, the rows carry the latest known speeds and wireless-ness, and the answers serve
// a later read.
//
// A kernel older than 4.7 has no RTM_GETSTATS and refuses it (EOPNOTSUPP). The first refusal
// switches the source, for good, to one full link dump per read, whose link messages carry
// the counters; the cache is then filled afresh from each of them, and no notifications are
// needed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "stats/linux/counters_dumper.h"
#include "stats/linux/dump_request.h"
#include "stats/linux/link_cache.h"
#include "stats/linux/link_details.h"
#include "stats/linux/link_reply_parser.h"
#include "stats/linux/link_row.h"
#include "stats/linux/netlink_socket.h"
#include "stats/linux/proc_counters.h"
#include "stats/linux/read_failure.h"
#include "stats/linux/stats_reply_parser.h"
#include "stats/linux/system_calls.h"
#include "stats/meter_periods.h"
#include "stats/table_source.h"

namespace tidewatch::stats::netlink {

class NetlinkTableSource final : public IfTableSource {
 public:
  static constexpr int kAttempts = kSnapshotAttempts;
  static constexpr std::chrono::seconds kLinkDumpPeriod{30};
  static constexpr int kReadsBetweenLinkDumps = static_cast<int>(kLinkDumpPeriod / kRefreshPeriod);
  static constexpr size_t kLinksPerRefillPeriod = 1000;
  // The longest a read waits: for the counters dump, and with what is left of it for the link
  // details' answers.
  static constexpr std::chrono::milliseconds kCountersBound{50};
  // A read that waits for a late dump must still end well within its refresh period, which the
  // window's other work of the tick shares.
  static_assert(kCountersBound * 10 <= kRefreshPeriod);

  explicit NetlinkTableSource(SystemCalls& calls = KernelSystemCalls(),
                              std::chrono::milliseconds countersBound = kCountersBound);

  // Hands out rows only once the read is complete: a failure of any kind gives kFailed and no
  // rows; a system without rtnetlink gives kNotSupported.
  SnapshotResult Snapshot(IfRowVisitor& visitor) override;
  std::string LastFailure() const override { return Describe(failure_); }

  const LinkDetails& Details() const { return details_; }
  // How often the cache was filled by a link dump; for tests and measurements.
  uint64_t LinkDumps() const { return linkDumps_; }
  // How many reads took /proc/net/dev because the counters dump was late.
  uint64_t LateCounters() const { return lateCounters_; }
  const ProcCounters& FileCounters() const { return procCounters_; }
  const CountersDumper& Dumper() const { return countersDumper_; }
  const NetlinkSocket& Requests() const { return requests_; }

 private:
  enum class Attempt { kConsistent, kChanged, kFailed };
  enum class Applied { kRejected, kSame, kChanged };
  enum class Dump {
    kLinks,              // every link, without counters: fills the cache
    kLinksWithCounters,  // every link with its counters, for a kernel without RTM_GETSTATS
  };

  SnapshotResult Read();
  Attempt TryRead();
  Attempt TryReadFromFullDump();
  Attempt DumpCounters();
  Attempt ReadCountersFromProc();
  Attempt Resync();
  // Sends the request for `what` and takes its reply into links_ or counters_ (or both).
  Attempt RunDump(Dump what);
  static Attempt AttemptOf(DumpResult dumped);
  // kConsistent when counters_ name exactly the cached links; otherwise the cache is in doubt.
  Attempt CheckMatch();
  // Applies every notification waiting; returns whether the cache changed. Any doubt closes
  // the notification socket, which makes the next attempt fill the cache afresh.
  bool ApplyNotifications();
  Applied ApplyNotification(uint16_t type, std::span<const uint8_t> body);
  void HandOutRows(IfRowVisitor& visitor, LinkDetails::Clock::time_point deadline);
  void Reset();
  bool RefillDue() const;

  SystemCalls& calls_;
  NetlinkSocket requests_;
  NetlinkSocket notifications_;
  CountersDumper countersDumper_;
  ProcCounters procCounters_;  // for reads while the dump is late
  LinkCache cache_;
  LinkDetails details_;
  // The longest a read waits, for the counters dump and the link details together.
  const std::chrono::milliseconds waitBound_;
  // Kept between reads so that their storage is reused.
  std::vector<LinkAttributes> links_;
  std::vector<LinkCounters> counters_;
  LinkAttributes scratch_;
  IfRow row_;
  RowTextsWritten rowTexts_;  // of row_
  ReadFailure failure_;
  uint64_t linkDumps_ = 0;
  uint64_t lateCounters_ = 0;
  int readsSinceLinkDump_ = 0;
  size_t linksDown_ = 0;  // in the latest table handed out
  // The latest table handed out: its number, and the cache's version when its rows came in
  // the cache's own order (their texts are then those of the cache's links, position by
  // position).
  uint64_t handedOut_ = 0;
  std::optional<uint64_t> handedOutInOrderOf_;
  bool kernelHasStatsDump_ = true;  // until it refuses RTM_GETSTATS
};

}  // namespace tidewatch::stats::netlink
