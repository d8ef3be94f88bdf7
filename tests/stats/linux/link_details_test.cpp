#include "stats/linux/link_details.h"

#include <gtest/gtest.h>
#include <linux/if.h>
#include <linux/if_arp.h>

#include <chrono>
#include <string>
#include <vector>

#include "scripted_kernel.h"

namespace tidewatch::stats::netlink::testing {
namespace {

// One snapshot of one link at `at`, waiting for the answers as long as they take.
LinkFacts SnapshotOf(LinkDetails& details, const LinkAttributes& link,
                     LinkDetails::Clock::time_point at = {}) {
  details.BeginSnapshot(at);
  details.Note(link);
  details.Refresh(LinkDetails::Clock::now() + kNeverLate);
  const LinkFacts facts = details.Facts(0);
  details.EndSnapshot();
  return facts;
}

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
    EXPECT_EQ(SnapshotOf(details, link).wireless, c.wireless) << c.name;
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
  const auto lookup = [&] { return SnapshotOf(details, link, at).speed; };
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
  const auto lookup = [&] { return SnapshotOf(details, link, at).speed; };
  EXPECT_EQ(lookup(), 0u);
  at += 10 * LinkDetails::kSpeedLifetime;
  EXPECT_EQ(lookup(), 0u);
  EXPECT_EQ(details.SpeedQueries(), 1u);  // a driver without speeds does not grow one

  link.carrierChanges += 2;  // the link changed: asked again
  kernel.speeds["ifb0"] = 10;
  EXPECT_EQ(lookup(), 10'000'000u);
  EXPECT_EQ(details.SpeedQueries(), 2u);
}

// A link that is up with a carrier, of a kind that is never wireless: only its speed is asked.
LinkAttributes UpSoftwareLink(uint32_t index, const std::string& name) {
  LinkAttributes link;
  link.index = index;
  link.arpType = ARPHRD_ETHER;
  link.neverWireless = true;
  link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
  link.operState = IF_OPER_UP;
  link.nameLength = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), link.name.begin());
  return link;
}

// The first snapshot of a large table asks about every link; the buffers that carried those
// questions and answers do not keep room for them all once the later, small batches are all
// that is asked. Room for a small batch is kept, so that it is not made again every snapshot.
TEST(LinkDetails, RoomForTheFirstLargeBatchIsNotKeptButRoomForSmallOnesIs) {
  constexpr int kLinks = 1000;
  ScriptedKernel kernel;
  std::vector<LinkAttributes> links(kLinks);
  for (int i = 0; i < kLinks; ++i) {
    const std::string name = "veth" + std::to_string(i);
    kernel.speeds[name] = 1000;  // Mbit/s
    links[i] = UpSoftwareLink(static_cast<uint32_t>(10 + i), name);
  }
  LinkDetails details(kernel);
  const auto snapshot = [&](LinkDetails::Clock::time_point at) {
    details.BeginSnapshot(at);
    for (const LinkAttributes& link : links) {
      details.Note(link);
    }
    details.Refresh(LinkDetails::Clock::now() + kNeverLate);
    for (int i = 0; i < kLinks; ++i) {
      ASSERT_EQ(details.Facts(static_cast<size_t>(i)).speed, 1'000'000'000u) << i;
    }
    details.EndSnapshot();
  };

  snapshot({});
  ASSERT_EQ(details.SpeedQueries(), static_cast<uint64_t>(kLinks));
  EXPECT_LE(details.BatchRoom(), 5 * kKeptBatchRoom) << "room for the whole table was kept";

  // A few links change: only they are asked, and the room for them stays.
  for (int i = 0; i < 40; ++i) {
    ++links[static_cast<size_t>(i)].carrierChanges;
  }
  snapshot({});
  EXPECT_EQ(details.SpeedQueries(), static_cast<uint64_t>(kLinks + 40));
  EXPECT_GE(details.BatchRoom(), 40u) << "the room for a small batch was given back";
}

// Rows normally come in ifindex order; in any other order, and with links arriving and
// leaving between snapshots, each row still gets its own link's facts.
TEST(LinkDetails, EachRowGetsItsOwnLinksFactsInAnyOrder) {
  ScriptedKernel kernel;
  LinkDetails details(kernel);
  const auto linkOf = [&kernel](uint32_t index) {
    const std::string name = "eth" + std::to_string(index);
    kernel.speeds[name] = index * 10;  // Mbit/s: each link's own
    return UpSoftwareLink(index, name);
  };
  const std::vector<std::vector<uint32_t>> snapshots = {
      {2, 5, 9}, {9, 2, 5}, {5, 3, 9, 1}, {7, 6, 5, 4, 3}, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 1}};
  for (const std::vector<uint32_t>& rows : snapshots) {
    details.BeginSnapshot({});
    for (uint32_t index : rows) {
      details.Note(linkOf(index));
    }
    details.Refresh(LinkDetails::Clock::now() + kNeverLate);
    for (size_t position = 0; position < rows.size(); ++position) {
      EXPECT_EQ(details.Facts(position).speed, rows[position] * 10'000'000u)
          << "row " << position << " of " << ::testing::PrintToString(rows);
    }
    details.EndSnapshot();
  }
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
  const auto lookup = [&] { return SnapshotOf(details, link).wireless; };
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

// The kernel holds the speed queries back, as its rtnl lock does while another program holds
// it. A snapshot waits for its answers only up to its deadline and hands out the latest known
// speed meanwhile, none for a link never answered; nothing more is asked while a query is
// out; the late answer serves the snapshot after it without being asked again.
class HeldSpeedQueries : public ::testing::Test {
 protected:
  static constexpr std::chrono::milliseconds kShortWait{20};

  HeldSpeedQueries() {
    kernel.speeds = {{"eth0", 100}, {"eth1", 2500}};
    link.index = 2;
    link.arpType = ARPHRD_ETHER;
    link.neverWireless = true;  // no sysfs questions beside the speed
    link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
    link.operState = IF_OPER_UP;
    Rename("eth0");
  }

  void Rename(const std::string& name) {
    link.nameLength = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), link.name.begin());
  }
  uint32_t Snapshot(std::chrono::milliseconds wait) {
    details.BeginSnapshot(at);
    details.Note(link);
    details.Refresh(LinkDetails::Clock::now() + wait);
    const uint32_t speed = details.Facts(0).speed;
    details.EndSnapshot();
    return speed;
  }
  void Release() {
    kernel.ReleaseSpeedQueries();
    WaitWhileAsking(details);
  }

  ScriptedKernel kernel;
  LinkDetails details{kernel};
  LinkAttributes link;
  LinkDetails::Clock::time_point at{};
};

TEST_F(HeldSpeedQueries, ANewLinkHasNoSpeedUntilTheAnswerComes) {
  kernel.HoldSpeedQueries();
  const SpeedQueryWatchdog watchdog(kernel);
  EXPECT_EQ(Snapshot(kShortWait), 0u);
  EXPECT_EQ(Snapshot(kShortWait), 0u);
  EXPECT_FALSE(watchdog.Fired()) << "a snapshot waited for the held query";
  EXPECT_TRUE(details.Busy());
  Release();
  EXPECT_EQ(Snapshot(kNeverLate), 100'000'000u);
  EXPECT_EQ(details.SpeedQueries(), 1u);  // the late answer served; nothing asked twice
}

TEST_F(HeldSpeedQueries, AnAgedSpeedIsHandedOutUntilItsSuccessorComes) {
  EXPECT_EQ(Snapshot(kNeverLate), 100'000'000u);
  kernel.speeds["eth0"] = 1000;
  at += LinkDetails::kSpeedLifetime + 8 * LinkDetails::kLifetimeStagger;
  kernel.HoldSpeedQueries();
  const SpeedQueryWatchdog watchdog(kernel);
  EXPECT_EQ(Snapshot(kShortWait), 100'000'000u);
  link.carrierChanges += 2;  // renegotiated meanwhile: still the speed known last
  EXPECT_EQ(Snapshot(kShortWait), 100'000'000u);
  EXPECT_FALSE(watchdog.Fired()) << "a snapshot waited for the held query";
  Release();
  // The late answer was asked before the carrier changed, so it answers for an older state:
  // shown, and asked again.
  EXPECT_EQ(Snapshot(kNeverLate), 1'000'000'000u);
  EXPECT_EQ(details.SpeedQueries(), 3u);
}

TEST_F(HeldSpeedQueries, ALateAnswerForALinkThatLeftIsDropped) {
  kernel.HoldSpeedQueries();
  const SpeedQueryWatchdog watchdog(kernel);
  EXPECT_EQ(Snapshot(kShortWait), 0u);
  Rename("eth1");  // eth0 left and eth1 took its index while eth0's question was out
  EXPECT_EQ(Snapshot(kShortWait), 0u);
  EXPECT_FALSE(watchdog.Fired()) << "a snapshot waited for the held query";
  Release();
  EXPECT_EQ(Snapshot(kNeverLate), 2'500'000'000u);
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
