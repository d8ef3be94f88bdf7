// Facts about links that the link dump does not carry: whether an Ethernet-typed link is
// wireless (sysfs) and its speed (ethtool). Both cost system calls per link, so both are
// remembered between snapshots, and sysfs is not asked about a link whose kind the dump names
// as one that is never wireless (veth, ifb, bridge, ...: the many links of a container host):
// - wireless-ness per ifindex and name, for as long as a link with that index and name
//   exists (a link never turns wireless; a new link or a renamed one is looked at afresh);
// - the speed per link, until its carrier state, its up/down state, its operational state or
//   its count of carrier changes moves (a renegotiated speed always comes with a carrier
//   change), and at the latest after kSpeedLifetime (for the few drivers that change a
//   speed silently, e.g. a bond gaining a member). Lifetimes are staggered over the links so
//   that a large table does not ask for every speed in the same snapshot. A driver that
//   cannot tell a speed at all (EOPNOTSUPP: ifb, many virtual links) is not asked again
//   until the link changes: that answer has no lifetime.
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "stats/linux/link_reply_parser.h"
#include "stats/linux/link_row.h"
#include "stats/linux/system_calls.h"

// The kernel's request type, declared here rather than included: <net/if.h> and the <linux/if.h>
// that the ethtool queries need cannot be included together.
struct ifreq;  // NOLINT(readability-identifier-naming)

namespace tidewatch::stats::netlink {

class LinkDetails {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kSpeedLifetime{5000};
  static constexpr std::chrono::milliseconds kLifetimeStagger{250};  // times ifindex % 8

  explicit LinkDetails(SystemCalls& calls) : calls_(calls) {}
  ~LinkDetails();
  LinkDetails(const LinkDetails&) = delete;
  LinkDetails& operator=(const LinkDetails&) = delete;

  // Brackets one snapshot: links not looked up in between are forgotten at its end.
  void BeginSnapshot(Clock::time_point now);
  LinkFacts Lookup(const LinkAttributes& link);
  void EndSnapshot();

  // How many ethtool queries and sysfs lookups have been made; for tests and measurements.
  uint64_t SpeedQueries() const { return speedQueries_; }
  uint64_t WirelessLookups() const { return wirelessLookups_; }

 private:
  struct Entry {
    uint64_t generation = 0;
    uint8_t nameLength = 0;
    std::array<uint8_t, LinkAttributes::kMaxName> name{};
    bool wireless = false;
    bool hasSpeed = false;        // whether `speed` answers for the state below
    bool speedSupported = false;  // false: the driver has no speed to tell
    uint32_t speed = 0;
    uint32_t speedFlags = 0;
    uint8_t speedOperState = 0;
    uint32_t speedCarrierChanges = 0;
    Clock::time_point speedExpiry;
  };

  bool IsWireless(const LinkAttributes& link);
  enum class SpeedAnswer { kSpeed, kNotSupported, kNone };
  SpeedAnswer QuerySpeed(const LinkAttributes& link, uint32_t& speed);
  bool QueryLinkSettings(::ifreq& request, uint32_t& megabits);
  bool QueryLegacySettings(::ifreq& request, uint32_t& megabits);

  SystemCalls& calls_;
  std::unordered_map<uint32_t, Entry> entries_;
  uint64_t generation_ = 0;
  Clock::time_point now_;
  int ioctlFd_ = -1;
  int8_t linkModeWords_ = 0;  // learnt from the kernel at the first ETHTOOL_GLINKSETTINGS
  uint64_t speedQueries_ = 0;
  uint64_t wirelessLookups_ = 0;
};

}  // namespace tidewatch::stats::netlink
