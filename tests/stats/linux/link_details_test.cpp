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

TEST(LinkDetails, SpeedIsAskedAgainWhenTheLinkChangesOrTheAnswerAges) {
  ScriptedKernel kernel;
  kernel.speeds = {{"eth0", 100}};
  LinkDetails details(kernel);
  LinkAttributes link;
  link.index = 2;
  link.arpType = ARPHRD_ETHER;
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  link.operState = IF_OPER_UP;
  link.carrierChanges = 4;
  link.nameLength = 4;
  std::copy_n("eth0", 4, link.name.begin());

  const LinkDetails::Clock::time_point start{};
  auto at = start;
  const auto lookup = [&] {
    details.BeginSnapshot(at);
    const LinkFacts facts = details.Lookup(link);
    details.EndSnapshot();
    return facts.speed;
  };
  EXPECT_EQ(lookup(), 100'000'000u);
  EXPECT_EQ(details.SpeedQueries(), 1u);

  kernel.speeds["eth0"] = 1000;  // renegotiated: the carrier went down and up
  EXPECT_EQ(lookup(), 100'000'000u);
  link.carrierChanges += 2;
  EXPECT_EQ(lookup(), 1'000'000'000u);
  EXPECT_EQ(details.SpeedQueries(), 2u);

  kernel.speeds["eth0"] = 2500;  // changed silently: seen once the answer is old enough
  at += LinkDetails::kSpeedLifetime / 2;
  EXPECT_EQ(lookup(), 1'000'000'000u);
  at += LinkDetails::kSpeedLifetime + 8 * LinkDetails::kLifetimeStagger;
  EXPECT_EQ(lookup(), 2'500'000'000u);

  link.flags = IFF_UP;  // carrier lost: no speed, and no question asked
  const uint64_t queries = details.SpeedQueries();
  EXPECT_EQ(lookup(), 0u);
  EXPECT_EQ(details.SpeedQueries(), queries);

  // A link that is gone is forgotten; a new link with its index is asked afresh.
  details.BeginSnapshot(at);
  details.EndSnapshot();
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  EXPECT_EQ(lookup(), 2'500'000'000u);
  EXPECT_EQ(details.SpeedQueries(), queries + 1);
}

TEST(LinkDetails, NotSupportedIsKeptLikeASpeedButOutlivesTheLifetime) {
  ScriptedKernel kernel;  // no speeds: every driver answers EOPNOTSUPP
  LinkDetails details(kernel);
  LinkAttributes link;
  link.index = 3;
  link.arpType = ARPHRD_NONE;
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  link.nameLength = 4;
  std::copy_n("ifb0", 4, link.name.begin());
  auto at = LinkDetails::Clock::time_point{};
  const auto lookup = [&] {
    details.BeginSnapshot(at);
    const uint32_t speed = details.Lookup(link).speed;
    details.EndSnapshot();
    return speed;
  };
  EXPECT_EQ(lookup(), 0u);
  at += 10 * LinkDetails::kSpeedLifetime;
  EXPECT_EQ(lookup(), 0u);
  EXPECT_EQ(details.SpeedQueries(), 1u);  // a driver without speeds does not grow one

  link.carrierChanges += 2;  // the link changed: asked again
  kernel.speeds["ifb0"] = 10;
  EXPECT_EQ(lookup(), 10'000'000u);
  EXPECT_EQ(details.SpeedQueries(), 2u);
}

TEST(LinkDetails, WirelessLookupOncePerIndexAndName) {
  ScriptedKernel kernel;
  kernel.wirelessPaths = {"/sys/class/net/wlan0/wireless"};
  LinkDetails details(kernel);
  LinkAttributes link;
  link.index = 5;
  link.arpType = ARPHRD_ETHER;
  const auto rename = [&link](const std::string& name) {
    link.nameLength = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), link.name.begin());
  };
  const auto lookup = [&] {
    details.BeginSnapshot({});
    const bool wireless = details.Lookup(link).wireless;
    details.EndSnapshot();
    return wireless;
  };
  rename("wlan0");
  EXPECT_TRUE(lookup());
  EXPECT_TRUE(lookup());
  EXPECT_EQ(details.WirelessLookups(), 1u);
  rename("eth1");
  EXPECT_FALSE(lookup());
  EXPECT_EQ(details.WirelessLookups(), 2u);
  rename("..");  // never sent into the file system
  EXPECT_FALSE(lookup());
  EXPECT_EQ(details.WirelessLookups(), 2u);
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
