// What the source asks the kernel about a link outside the link dump: whether an
// Ethernet-typed link is wireless (sysfs) and its speed (ethtool). The ethtool request waits
// on the kernel's rtnl lock, which another program can hold for a second and more, so these
// questions are asked on a thread of their own (LinkQueryThread), never on the reader's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "stats/linux/link_reply_parser.h"
#include "stats/linux/system_calls.h"

// The kernel's request type, declared here rather than included: <net/if.h> and the <linux/if.h>
// that the ethtool queries need cannot be included together.
struct ifreq;  // NOLINT(readability-identifier-naming)

namespace tidewatch::stats::netlink {

// The questions about one link, and the state of the link they were asked for.
struct LinkQuestion {
  uint32_t index = 0;
  uint8_t nameLength = 0;
  std::array<uint8_t, LinkAttributes::kMaxName> name{};
  bool askWireless = false;
  bool askSpeed = false;
  // A speed answers for these: a renegotiated speed always comes with a carrier change.
  uint32_t speedFlags = 0;
  uint8_t operState = 0;
  uint32_t carrierChanges = 0;

  std::string_view Name() const { return {reinterpret_cast<const char*>(name.data()), nameLength}; }
};

enum class SpeedAnswer {
  kSpeed,         // the driver told a speed, or failed for a passing reason (0 then)
  kNotSupported,  // the driver has no speed to tell (EOPNOTSUPP: ifb, many virtual links)
  kNone,          // nothing could be asked: no socket to ask through
};

struct LinkAnswer {
  LinkQuestion question;
  bool wireless = false;
  SpeedAnswer speedAnswer = SpeedAnswer::kNone;
  uint32_t speed = 0;  // bit/s
};

class LinkQueries {
 public:
  explicit LinkQueries(SystemCalls& calls) : calls_(calls) {}
  ~LinkQueries();
  LinkQueries(const LinkQueries&) = delete;
  LinkQueries& operator=(const LinkQueries&) = delete;

  LinkAnswer Answer(const LinkQuestion& question);

  // How many ethtool queries and sysfs lookups have been made; for tests and measurements,
  // from any thread.
  uint64_t SpeedQueries() const { return speedQueries_; }
  uint64_t WirelessLookups() const { return wirelessLookups_; }

 private:
  bool IsWireless(std::string_view name);
  SpeedAnswer QuerySpeed(std::string_view name, uint32_t& speed);
  bool QueryLinkSettings(::ifreq& request, uint32_t& megabits);
  bool QueryLegacySettings(::ifreq& request, uint32_t& megabits);

  SystemCalls& calls_;
  int ioctlFd_ = -1;
  int8_t linkModeWords_ = 0;  // learnt from the kernel at the first ETHTOOL_GLINKSETTINGS
  std::atomic<uint64_t> speedQueries_ = 0;
  std::atomic<uint64_t> wirelessLookups_ = 0;
};

}  // namespace tidewatch::stats::netlink
