// Facts about links that the link dump does not carry: whether an Ethernet-typed link is
// wireless (sysfs) and its speed (ethtool). Both cost system calls per link, and the speed
// query waits on the kernel's rtnl lock, so both are asked on a thread of their own
// (LinkQueryThread) and remembered between snapshots; a snapshot waits for the answers it
// needs only up to a deadline and hands out the latest known facts. When nothing stalls, the
// answers come within the snapshot, as fresh as if they were asked on the reader's thread.
// sysfs is not asked about a link whose kind the dump names as one that is never wireless
// (veth, ifb, bridge, ...: the many links of a container host). What is remembered:
// - wireless-ness per ifindex and name, for as long as a link with that index and name
//   exists (a link never turns wireless; a new link or a renamed one is looked at afresh,
//   and counts as not wireless until the answer comes);
// - the speed per link, until its carrier state, its up/down state, its operational state or
//   its count of carrier changes moves (a renegotiated speed always comes with a carrier
//   change), and at the latest after kSpeedLifetime (for the few drivers that change a
//   speed silently, e.g. a bond gaining a member). Lifetimes are staggered over the links so
//   that a large table does not ask for every speed in the same snapshot. A driver that
//   cannot tell a speed at all (EOPNOTSUPP: ifb, many virtual links) is not asked again
//   until the link changes: that answer has no lifetime. Until a link's first answer comes,
//   its speed is 0 (unknown); a speed asked again hands out the one before meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "stats/linux/link_query_thread.h"
#include "stats/linux/link_reply_parser.h"
#include "stats/linux/link_row.h"
#include "stats/linux/system_calls.h"

namespace tidewatch::stats::netlink {

class LinkDetails {
 public:
  using Clock = LinkQueryThread::Clock;
  static constexpr std::chrono::milliseconds kSpeedLifetime{5000};
  static constexpr std::chrono::milliseconds kLifetimeStagger{250};  // times ifindex % 8

  explicit LinkDetails(SystemCalls& calls) : thread_(calls) {}

  // One snapshot: BeginSnapshot, Note for every link in row order, Refresh, then Facts for
  // any of them, and EndSnapshot, at which links not noted are forgotten.
  void BeginSnapshot(Clock::time_point now);
  void Note(const LinkAttributes& link);
  // Asks what the noted links need and waits for the answers until `deadline` at the latest.
  void Refresh(Clock::time_point deadline);
  // The latest known facts of the link noted at `position` (from 0) in this snapshot.
  LinkFacts Facts(size_t position) const;
  void EndSnapshot();

  // How many ethtool queries and sysfs lookups have been made; for tests and measurements.
  uint64_t SpeedQueries() const { return thread_.Queries().SpeedQueries(); }
  uint64_t WirelessLookups() const { return thread_.Queries().WirelessLookups(); }
  // Whether questions are being answered, those of a snapshot that did not wait for them too;
  // for tests.
  bool Busy() const { return thread_.Busy(); }
  // The questions and answers all buffers have room for, between snapshots; for tests.
  size_t BatchRoom() const {
    return questions_.capacity() + answers_.capacity() + thread_.BatchRoom();
  }

 private:
  struct Entry {
    uint32_t index = 0;
    uint32_t generation = 0;
    uint8_t nameLength = 0;
    std::array<uint8_t, LinkAttributes::kMaxName> name{};
    bool wirelessKnown = false;
    bool wireless = false;
    bool mayHaveSpeed = false;    // up with a carrier in this snapshot
    bool hasSpeed = false;        // whether `speed` answers for the state below
    bool speedSupported = false;  // false: the driver has no speed to tell
    uint8_t speedOperState = 0;
    uint32_t speed = 0;
    uint32_t speedFlags = 0;
    uint32_t speedCarrierChanges = 0;
    Clock::time_point speedExpiry;
  };
  static constexpr uint32_t kNothingNoted = UINT32_MAX;

  // The entry of `index`, or where it would go.
  std::vector<Entry>::iterator Find(uint32_t index);
  void Apply(const LinkAnswer& answer);

  LinkQueryThread thread_;
  // By ifindex: an entry costs its own size alone, where a hash map's node cost it twice over.
  // Rows come in ifindex order, so a snapshot finds each link's entry next to the last one's.
  std::vector<Entry> entries_;
  // The positions in entries_ of this snapshot's links in row order; kNothingNoted for a
  // link with nothing to ask. Entries go only at EndSnapshot.
  std::vector<uint32_t> noted_;
  size_t nextEntry_ = 0;  // where the next row's entry is looked for first
  // Kept between snapshots so that their storage is reused.
  std::vector<LinkQuestion> questions_;
  std::vector<LinkAnswer> answers_;
  uint32_t generation_ = 0;
  Clock::time_point now_;
};

}  // namespace tidewatch::stats::netlink
