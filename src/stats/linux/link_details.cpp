#include "stats/linux/link_details.h"

#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/sockios.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

namespace tidewatch::stats::netlink {

namespace {

constexpr uint32_t kSpeedRelevantFlags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;

bool SameName(const std::array<uint8_t, LinkAttributes::kMaxName>& cached, uint8_t cachedLength,
              const LinkAttributes& link) {
  return cachedLength == link.nameLength &&
         std::equal(link.name.begin(), link.name.begin() + link.nameLength, cached.begin());
}

// The kernel's ethtool_link_settings is followed by three bitmaps of link modes whose size
// the kernel states; 127 words each is the most its signed-byte count can ask for.
struct LinkSettingsBuffer {
  alignas(ethtool_link_settings) uint8_t bytes[sizeof(ethtool_link_settings) + 3 * 127 * 4];
};

bool AskLinkSettings(SystemCalls& calls, int fd, ifreq& request, LinkSettingsBuffer& buffer,
                     int8_t words, ethtool_link_settings& settings) {
  settings = ethtool_link_settings{};
  settings.cmd = ETHTOOL_GLINKSETTINGS;
  settings.link_mode_masks_nwords = words;
  std::memcpy(buffer.bytes, &settings, sizeof settings);
  request.ifr_data = reinterpret_cast<char*>(buffer.bytes);
  const int result = RetryOnInterrupt([&] { return calls.Ioctl(fd, SIOCETHTOOL, &request); });
  const int error = errno;
  std::memcpy(&settings, buffer.bytes, sizeof settings);
  errno = error;
  return result == 0;
}

}  // namespace

LinkDetails::~LinkDetails() {
  if (ioctlFd_ >= 0) {
    calls_.Close(ioctlFd_);
  }
}

void LinkDetails::BeginSnapshot(Clock::time_point now) {
  ++generation_;
  now_ = now;
}

void LinkDetails::EndSnapshot() {
  std::erase_if(entries_,
                [this](const auto& item) { return item.second.generation != generation_; });
}

LinkFacts LinkDetails::Lookup(const LinkAttributes& link) {
  const bool mayBeWireless = link.arpType == ARPHRD_ETHER && !link.neverWireless;
  if (!mayBeWireless && !CanHaveSpeed(link)) {
    return {};  // nothing to ask, so nothing to remember; an entry it had goes at the end
  }
  Entry& entry = entries_[link.index];
  if (entry.generation == 0 || !SameName(entry.name, entry.nameLength, link)) {
    entry = Entry{};
    entry.name = link.name;
    entry.nameLength = link.nameLength;
    entry.wireless = mayBeWireless && IsWireless(link);
  }
  entry.generation = generation_;

  LinkFacts facts;
  facts.wireless = entry.wireless;
  if (!CanHaveSpeed(link)) {
    entry.hasSpeed = false;
    return facts;
  }
  const uint32_t flags = link.flags & kSpeedRelevantFlags;
  const bool stillValid = entry.hasSpeed && entry.speedFlags == flags &&
                          entry.speedOperState == link.operState &&
                          entry.speedCarrierChanges == link.carrierChanges &&
                          (!entry.speedSupported || now_ < entry.speedExpiry);
  if (!stillValid) {
    const SpeedAnswer answer = QuerySpeed(link, entry.speed);
    entry.hasSpeed = answer != SpeedAnswer::kNone;
    entry.speedSupported = answer == SpeedAnswer::kSpeed;
    entry.speedFlags = flags;
    entry.speedOperState = link.operState;
    entry.speedCarrierChanges = link.carrierChanges;
    entry.speedExpiry = now_ + kSpeedLifetime + kLifetimeStagger * (link.index % 8);
  }
  facts.speed = entry.speed;
  return facts;
}

bool LinkDetails::IsWireless(const LinkAttributes& link) {
  const std::string_view name(reinterpret_cast<const char*>(link.name.data()), link.nameLength);
  // The kernel refuses such names; a reply that carries one is not sent into the file system.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return false;
  }
  ++wirelessLookups_;
  char path[64];
  const auto pathOf = [&](std::string_view leaf) {
    char* end = std::copy(std::begin("/sys/class/net/"), std::end("/sys/class/net/") - 1, path);
    end = std::copy(name.begin(), name.end(), end);
    *end++ = '/';
    end = std::copy(leaf.begin(), leaf.end(), end);
    *end = '\0';
    return path;
  };
  if (calls_.PathExists(pathOf("wireless")) || calls_.PathExists(pathOf("phy80211"))) {
    return true;
  }
  char uevent[1024];
  const ssize_t got = calls_.ReadFile(pathOf("uevent"), uevent, sizeof uevent);
  if (got <= 0) {
    return false;
  }
  const std::string_view text(uevent, static_cast<size_t>(got));
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (text.substr(at, end - at) == "DEVTYPE=wlan") {
      return true;
    }
    at = end + 1;
  }
  return false;
}

LinkDetails::SpeedAnswer LinkDetails::QuerySpeed(const LinkAttributes& link, uint32_t& speed) {
  speed = 0;
  if (ioctlFd_ < 0) {
    ioctlFd_ = calls_.Socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (ioctlFd_ < 0) {
      ioctlFd_ = calls_.Socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    if (ioctlFd_ < 0) {
      ioctlFd_ = -1;
      return SpeedAnswer::kNone;  // asked again at the next snapshot
    }
  }
  ++speedQueries_;
  ifreq request{};
  std::copy_n(link.name.begin(), link.nameLength, request.ifr_name);
  uint32_t megabits = 0;
  if (QueryLinkSettings(request, megabits) || QueryLegacySettings(request, megabits)) {
    speed = SpeedFromMegabits(megabits);
    return SpeedAnswer::kSpeed;
  }
  // Any other failure (the link just went away, a driver busy) is answered as no speed for
  // the usual lifetime.
  return errno == EOPNOTSUPP ? SpeedAnswer::kNotSupported : SpeedAnswer::kSpeed;
}

bool LinkDetails::QueryLinkSettings(ifreq& request, uint32_t& megabits) {
  LinkSettingsBuffer buffer{};
  ethtool_link_settings settings{};
  if (!AskLinkSettings(calls_, ioctlFd_, request, buffer, linkModeWords_, settings)) {
    return false;
  }
  // A word count the kernel does not expect is answered, without asking the driver, with
  // the count it wants, negated; it stays the same for as long as the kernel runs.
  if (settings.link_mode_masks_nwords <= 0) {
    const int wanted = -settings.link_mode_masks_nwords;
    if (wanted <= 0 || wanted > 127 || wanted == linkModeWords_) {
      errno = EPROTO;
      return false;
    }
    linkModeWords_ = static_cast<int8_t>(wanted);
    if (!AskLinkSettings(calls_, ioctlFd_, request, buffer, linkModeWords_, settings)) {
      return false;
    }
    if (settings.link_mode_masks_nwords != linkModeWords_) {
      errno = EPROTO;
      return false;
    }
  }
  megabits = settings.speed;
  return true;
}

// ETHTOOL_GSET, for kernels older than ETHTOOL_GLINKSETTINGS.
bool LinkDetails::QueryLegacySettings(ifreq& request, uint32_t& megabits) {
  if (linkModeWords_ != 0) {
    return false;  // this kernel knows the newer request; the driver simply has no speed
  }
  ethtool_cmd legacy{};
  legacy.cmd = ETHTOOL_GSET;
  request.ifr_data = reinterpret_cast<char*>(&legacy);
  if (RetryOnInterrupt([&] { return calls_.Ioctl(ioctlFd_, SIOCETHTOOL, &request); }) != 0) {
    return false;
  }
  megabits = ethtool_cmd_speed(&legacy);
  return true;
}

}  // namespace tidewatch::stats::netlink
