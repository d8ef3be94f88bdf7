// A monitor's work area from the struts its panels publish, on desktops of one and of two
// monitors, the primary on the right and taller than the left one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "window/work_area.h"

namespace tidewatch::window {
namespace {

using Edge = EdgeStrut::Edge;

// A 1280 x 1024 monitor at the origin and a 1920 x 1080 primary right of it: 3200 x 1080.
constexpr int kDesktopWidth = 3200;
// The left monitor ends 56 pixels above this height, and bottom struts are measured from the
// desktop's edge. A thickness of 96 therefore takes 96 - 56 = 40 pixels from the left monitor,
// while one of 40 starts at 1040 and misses its bottom at 1024.
constexpr int kDesktopHeight = 1080;
constexpr PixelBox kLeft{0, 0, 1280, 1024};
// Right and bottom are exclusive here, but a strut's last pixel is inclusive: the primary's
// columns run from 1280 to 3199, so a stretch ending at 1279 misses it and one ending at 1280
// touches it.
constexpr PixelBox kPrimary{1280, 0, 3200, 1080};

struct StrutCase {
  const char* what;
  // Each band is edge, thickness, first and last pixel along that edge, in desktop coordinates. A
  // right band of 64 starts at 3200 - 64 = 3136.
  std::vector<EdgeStrut> bands;
  PixelBox left;     // the left monitor's work area
  PixelBox primary;  // the primary's
};

// A band that would swallow a monitor whole is ignored for that monitor only: 1970 from the right
// starts at 1230, which trims the left monitor to 1230 but leaves the primary as it was.
TEST(WorkArea, EachMonitorLosesOnlyTheBandsThatReachIntoIt) {
  const StrutCase cases[] = {
      {"no panel", {}, kLeft, kPrimary},
      {"a 40 px panel at the primary's bottom",
       {{Edge::kBottom, 40, 1280, 3199}},
       kLeft,
       {1280, 0, 3200, 1040}},
      {"a 40 px panel at the shorter left monitor's bottom, 56 px above the desktop's",
       {{Edge::kBottom, 96, 0, 1279}},
       {0, 0, 1280, 984},
       kPrimary},
      {"a bottom band over the whole desktop that ends below the left monitor",
       {{Edge::kBottom, 40, 0, 3199}},
       kLeft,
       {1280, 0, 3200, 1040}},
      {"a top panel on the primary", {{Edge::kTop, 30, 1280, 3199}}, kLeft, {1280, 30, 3200, 1080}},
      {"a dock at the desktop's left edge",
       {{Edge::kLeft, 48, 0, 1023}},
       {48, 0, 1280, 1024},
       kPrimary},
      {"a dock at the desktop's right edge",
       {{Edge::kRight, 64, 0, 1079}},
       kLeft,
       {1280, 0, 3136, 1080}},
      {"a dock at the left monitor's right edge: the primary would vanish under it",
       {{Edge::kRight, 1970, 0, 1023}},
       {0, 0, 1230, 1024},
       kPrimary},
      {"the band's stretch ends a pixel short of the primary",
       {{Edge::kBottom, 40, 0, 1279}},
       {0, 0, 1280, 1024},
       kPrimary},
      {"the band's stretch reaches one pixel into the primary",
       {{Edge::kBottom, 40, 0, 1280}},
       kLeft,
       {1280, 0, 3200, 1040}},
      {"no thickness", {{Edge::kBottom, 0, 0, 3199}}, kLeft, kPrimary},
      {"two panels on the primary, bottom and right",
       {{Edge::kBottom, 40, 1280, 3199}, {Edge::kRight, 64, 0, 1079}},
       kLeft,
       {1280, 0, 3136, 1040}},
  };
  for (const auto& c : cases) {
    // Both monitors get the same bands, so every case also checks the monitor that the panel is
    // not on.
    EXPECT_EQ(MonitorLessStruts(kLeft, kDesktopWidth, kDesktopHeight, c.bands), c.left) << c.what;
    EXPECT_EQ(MonitorLessStruts(kPrimary, kDesktopWidth, kDesktopHeight, c.bands), c.primary)
        << c.what;
  }
}

TEST(WorkArea, StrutPropertiesOfTwelveOrFourNumbers) {
  // Four thicknesses come first, for left, right, top and bottom, then a first and last pair for
  // each in that order. Band i takes its pair from indexes 4 + 2i and 5 + 2i, so the bottom band
  // reads 1280 and 3199 from 10 and 11.
  const std::vector<uint32_t> partial = {1, 2, 3, 40, 10, 11, 12, 13, 14, 15, 1280, 3199};
  const auto bands = StrutsFromProperty(partial, kDesktopWidth, kDesktopHeight);
  // Stops the test on an empty result, which the lines below would dereference.
  ASSERT_TRUE(bands);
  EXPECT_EQ(bands->bands[0].edge, Edge::kLeft);
  EXPECT_EQ(bands->bands[0].thickness, 1);
  EXPECT_EQ(bands->bands[0].first, 10);
  EXPECT_EQ(bands->bands[0].last, 11);
  EXPECT_EQ(bands->bands[1].edge, Edge::kRight);
  EXPECT_EQ(bands->bands[1].first, 12);
  EXPECT_EQ(bands->bands[2].edge, Edge::kTop);
  EXPECT_EQ(bands->bands[2].last, 15);
  EXPECT_EQ(bands->bands[3].edge, Edge::kBottom);
  EXPECT_EQ(bands->bands[3].thickness, 40);
  EXPECT_EQ(bands->bands[3].first, 1280);
  EXPECT_EQ(bands->bands[3].last, 3199);

  // The older property covers whole edges.
  const std::vector<uint32_t> whole = {0, 0, 0, 40};
  const auto wholeBands = StrutsFromProperty(whole, kDesktopWidth, kDesktopHeight);
  ASSERT_TRUE(wholeBands);
  EXPECT_EQ(wholeBands->bands[3].first, 0);
  EXPECT_EQ(wholeBands->bands[3].last, kDesktopWidth - 1);
  EXPECT_EQ(wholeBands->bands[0].last, kDesktopHeight - 1);
  // The three bands of zero thickness take nothing, and the bottom one leaves 1080 - 40 = 1040.
  EXPECT_EQ(MonitorLessStruts(kPrimary, kDesktopWidth, kDesktopHeight, wholeBands->bands),
            (PixelBox{1280, 0, 3200, 1040}));

  // Lengths next to the two accepted ones, and none at all; every entry is a plausible 40, so only
  // the count can cause the refusal.
  for (const size_t count : {0u, 3u, 5u, 11u, 13u}) {
    EXPECT_FALSE(
        StrutsFromProperty(std::vector<uint32_t>(count, 40), kDesktopWidth, kDesktopHeight))
        << count << " numbers";
  }
}

TEST(WorkArea, ANonsenseThicknessLeavesTheMonitorAsItIs) {
  // 0xffffffff from a client that wrote -1: clamped, it covers every monitor whole.
  const std::vector<uint32_t> numbers = {0, 0, 0, 0xffffffffu};
  const auto bands = StrutsFromProperty(numbers, kDesktopWidth, kDesktopHeight);
  // The property is still accepted; the oversized band is dropped later, when it is applied to a
  // monitor.
  ASSERT_TRUE(bands);
  EXPECT_EQ(MonitorLessStruts(kPrimary, kDesktopWidth, kDesktopHeight, bands->bands), kPrimary);
}

}  // namespace
}  // namespace tidewatch::window
