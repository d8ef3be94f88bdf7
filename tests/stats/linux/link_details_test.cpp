#include "stats/linux/link_details.h"

#include <gtest/gtest.h>
#include <linux/if.h>
#include <linux/if_arp.h>

#include <string>

#include "scripted_kernel.h"

namespace tidewatch::stats::netlink::testing {
namespace {

// sysfs is asked only about the links that may be wireless: an Ethernet-typed link of a
// device, or of the one kind of software link that emulates a station. The answer stands.
TEST(LinkDetails, SysfsIsAskedOnlyAboutLinksThatMayBeWireless) {
  constexpr uint32_t kUp = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  struct Case {
    std::string name;
    uint16_t arpType;
    uint32_t flags;
    bool neverWireless;
    bool lookedUp;
    bool wireless;
  };
  const Case cases[] = {
      {"wlan0", ARPHRD_ETHER, 0, false, true, true},
      {"eth0", ARPHRD_ETHER, kUp, false, true, false},
      {"veth7", ARPHRD_ETHER, 0, true, false, false},
      {"veth8", ARPHRD_ETHER, kUp, true, false, false},
      // A software link that sysfs would call wireless is not asked: its kind never is.
      {"wlan1", ARPHRD_ETHER, 0, true, false, false},
      {"wlan1", ARPHRD_ETHER, kUp, true, false, false},
      {"wlan2", ARPHRD_ETHER, kUp, false, true, true},
      {"lo", ARPHRD_LOOPBACK, kUp, false, false, false},
  };
  for (const Case& c : cases) {
    ScriptedKernel kernel;
    kernel.wirelessPaths = {"/sys/class/net/wlan0/wireless", "/sys/class/net/wlan1/phy80211",
                            "/sys/class/net/wlan2/phy80211"};
    LinkDetails details(kernel);
    LinkAttributes link;
    link.index = 3;
    link.arpType = c.arpType;
    link.flags = c.flags;
    link.neverWireless = c.neverWireless;
    link.nameLength = static_cast<uint8_t>(c.name.size());
    std::copy(c.name.begin(), c.name.end(), link.name.begin());
    details.BeginSnapshot({});
    EXPECT_EQ(details.Lookup(link).wireless, c.wireless) << c.name;
    details.EndSnapshot();
    EXPECT_EQ(details.WirelessLookups(), c.lookedUp ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
