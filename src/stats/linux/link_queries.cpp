#include "stats/linux/link_queries.h"

#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/sockios.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "stats/linux/link_row.h"

namespace tidewatch::stats::netlink {

namespace {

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

LinkQueries::~LinkQueries() {
  if (ioctlFd_ >= 0) {
    calls_.Close(ioctlFd_);
  }
}

LinkAnswer LinkQueries::Answer(const LinkQuestion& question) {
  LinkAnswer answer;
  answer.question = question;
  if (question.askWireless) {
    answer.wireless = IsWireless(question.Name());
  }
  if (question.askSpeed) {
    answer.speedAnswer = QuerySpeed(question.Name(), answer.speed);
  }
  return answer;
}

bool LinkQueries::IsWireless(std::string_view name) {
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

SpeedAnswer LinkQueries::QuerySpeed(std::string_view name, uint32_t& speed) {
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
  std::copy(name.begin(), name.end(), request.ifr_name);
  uint32_t megabits = 0;
  if (QueryLinkSettings(request, megabits) || QueryLegacySettings(request, megabits)) {
    speed = SpeedFromMegabits(megabits);
    return SpeedAnswer::kSpeed;
  }
  // Any other failure (the link just went away, a driver busy) is answered as no speed for
  // the usual lifetime.
  return errno == EOPNOTSUPP ? SpeedAnswer::kNotSupported : SpeedAnswer::kSpeed;
}

bool LinkQueries::QueryLinkSettings(ifreq& request, uint32_t& megabits) {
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
bool LinkQueries::QueryLegacySettings(ifreq& request, uint32_t& megabits) {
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
