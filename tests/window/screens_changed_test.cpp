// A change of the screens: a window the user has not dragged goes to its start position in the
// new work area; a dragged one goes back there only when its title strip is no longer at least
// half inside one screen's work area; a drag alone never brings it back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

#include "window/form_events.h"
#include "window_harness.h"

namespace tidewatch::window::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 1024 x 768 pixels, and 1920 x 1080 to its right, in twips.
constexpr ScreenArea kSmall{0, 0, 15360, 11520};
constexpr ScreenArea kRightOfSmall{15360, 0, 44160, 16200};

// The title strip lies 45 twips inside the window's outer corner, 3060 x 255 twips.
constexpr float kStripOffset = 45;
constexpr float kHalfStripWidth = 1530;
constexpr float kHalfStripHeight = 127.5f;

struct ScreensCase {
  const char* what;
  std::vector<ScreenArea> workAreas;
  ScreenArea primary;
  float left, top;
  // Where the window is afterwards; the same as before when it stays.
  float newLeft, newTop;
};

// The user's drag of the window from wherever it is to (left, top): a press on the title, one
// move, a release.
void DragTo(WindowHarness& w, float left, float top) {
  const float grabX = 300;
  const float grabY = 90;
  w.window.lblType_MouseDown(kLeftButton, 0, grabX, grabY);
  w.window.lblType_MouseMove(kLeftButton, 0, grabX + (left - w.toolkit.left),
                             grabY + (top - w.toolkit.top));
  w.window.lblType_MouseUp(kLeftButton, 0, 0, 0);
  ASSERT_EQ(w.toolkit.left, left);
  ASSERT_EQ(w.toolkit.top, top);
}

TEST(ScreensChanged, DraggedWindowReturnsToItsStartWhenLessThanHalfTheStripIsInOneWorkArea) {
  const float rightHalfOut = kSmall.right - kHalfStripWidth - kStripOffset;
  const float bottomHalfOut = kSmall.bottom - kHalfStripHeight - kStripOffset;
  const float leftHalfOut = -kHalfStripWidth - kStripOffset;
  const float topHalfOut = -kHalfStripHeight - kStripOffset;
  const ScreensCase cases[] = {
      {"well inside", {kSmall}, kSmall, 9000, 6000, 9000, 6000},
      {"half out on the right", {kSmall}, kSmall, rightHalfOut, 6000, rightHalfOut, 6000},
      {"a twip more out on the right", {kSmall}, kSmall, rightHalfOut + 1, 6000, 12200, 10315},
      {"half out at the bottom", {kSmall}, kSmall, 9000, bottomHalfOut, 9000, bottomHalfOut},
      {"a twip more out at the bottom", {kSmall}, kSmall, 9000, bottomHalfOut + 1, 12200, 10315},
      {"half out on the left", {kSmall}, kSmall, leftHalfOut, 6000, leftHalfOut, 6000},
      {"a twip more out on the left", {kSmall}, kSmall, leftHalfOut - 1, 6000, 12200, 10315},
      {"half out at the top", {kSmall}, kSmall, 9000, topHalfOut, 9000, topHalfOut},
      {"a twip more out at the top", {kSmall}, kSmall, 9000, topHalfOut - 1, 12200, 10315},
      // The window body may hang out as far as it likes: only the strip counts.
      {"body below the screen, strip inside", {kSmall}, kSmall, 9000, 11000, 9000, 11000},
      {"screen shrunk from 1920 x 1200 under it", {kSmall}, kSmall, 16040, 10195, 12200, 10315},
      {"across two screens, more in the right one",
       {kSmall, kRightOfSmall},
       kSmall,
       kSmall.right - 1000 - kStripOffset,
       6000,
       kSmall.right - 1000 - kStripOffset,
       6000},
      // A third of the strip in each area and the middle third in the gap a panel leaves.
      {"a third in each of two areas",
       {kSmall, {kSmall.right + 1060, 0, 44160, 16200}},
       kSmall,
       kSmall.right - 1000 - kStripOffset,
       6000,
       12200,
       10315},
      {"on a screen that went, back to the primary on the right",
       {kSmall, kRightOfSmall},
       kRightOfSmall,
       -20000,
       3000,
       41000,
       14995},
      {"the primary's work area less a bottom panel",
       {{0, 0, 15360, 10920}},
       {0, 0, 15360, 10920},
       9000,
       10800,
       12200,
       9715},
  };
  for (const auto& c : cases) {
    WindowHarness w;
    DragTo(w, c.left, c.top);
    w.toolkit.workAreas = c.workAreas;
    w.toolkit.primaryWorkArea = c.primary;
    const size_t before = w.toolkit.log.size();
    w.window.Screens_Changed();
    EXPECT_EQ(w.toolkit.left, c.newLeft) << c.what;
    EXPECT_EQ(w.toolkit.top, c.newTop) << c.what;
    if (c.newLeft == c.left && c.newTop == c.top) {
      EXPECT_THAT(w.toolkit.LogSince(before), IsEmpty()) << c.what;
    }
  }
}

// Until the first drag the window follows every change of the work area to its start position:
// a panel that came after it, a resolution lowered or raised, a screen gone.
TEST(ScreensChanged, WindowNotDraggedGoesToItsStartInTheNewWorkArea) {
  const ScreensCase cases[] = {
      {"a bottom panel came: 40 px off the bottom",
       {{0, 0, 15360, 10920}},
       {0, 0, 15360, 10920},
       12200,
       10315,
       12200,
       9715},
      {"the panel went again", {kSmall}, kSmall, 12200, 9715, 12200, 10315},
      {"a top panel: the bottom stays",
       {{0, 600, 15360, 11520}},
       {0, 600, 15360, 11520},
       12200,
       10315,
       12200,
       10315},
      {"a right panel", {{0, 0, 14760, 11520}}, {0, 0, 14760, 11520}, 12200, 10315, 11600, 10315},
      {"resolution raised: well inside the larger screen, still goes to its corner",
       {{0, 0, 28800, 18000}},
       {0, 0, 28800, 18000},
       12200,
       10315,
       25640,
       16795},
      {"resolution lowered", {kSmall}, kSmall, 25640, 16795, 12200, 10315},
      {"a second screen on the right became the primary",
       {kSmall, kRightOfSmall},
       kRightOfSmall,
       12200,
       10315,
       41000,
       14995},
      {"the primary on the right went", {kSmall}, kSmall, 41000, 14995, 12200, 10315},
  };
  for (const auto& c : cases) {
    WindowHarness w;
    w.window.Form_Load();  // placed in the corner of the work area of its start
    w.toolkit.left = c.left;
    w.toolkit.top = c.top;
    w.toolkit.workAreas = c.workAreas;
    w.toolkit.primaryWorkArea = c.primary;
    const size_t before = w.toolkit.log.size();
    w.window.Screens_Changed();
    EXPECT_EQ(w.toolkit.left, c.newLeft) << c.what;
    EXPECT_EQ(w.toolkit.top, c.newTop) << c.what;
    if (c.newLeft == c.left && c.newTop == c.top) {
      EXPECT_THAT(w.toolkit.LogSince(before), IsEmpty()) << c.what << ": nothing moved";
    }
  }
}

// What counts as the user's move: a drag step that moved the window. A press and release, a
// move with another button down or one that ends where it started leave the window following
// the work area.
TEST(ScreensChanged, OnlyADragStepThatMovedTheWindowStopsItFollowingTheWorkArea) {
  struct GestureCase {
    const char* what;
    std::function<void(FfrmMain&)> gesture;
    bool followsWorkArea;
  };
  const GestureCase cases[] = {
      {"no gesture", [](FfrmMain&) {}, true},
      {"a click on the title",
       [](FfrmMain& f) {
         f.lblType_MouseDown(kLeftButton, 0, 300, 90);
         f.lblType_MouseUp(kLeftButton, 0, 300, 90);
       },
       true},
      {"a move with the right button",
       [](FfrmMain& f) {
         f.lblType_MouseDown(kRightButton, 0, 300, 90);
         f.lblType_MouseMove(kRightButton, 0, 900, 90);
       },
       true},
      {"a left move back to the anchor",
       [](FfrmMain& f) {
         f.lblType_MouseDown(kLeftButton, 0, 300, 90);
         f.lblType_MouseMove(kLeftButton, 0, 300, 90);
       },
       true},
      {"a left drag of 15 twips across",
       [](FfrmMain& f) {
         f.lblType_MouseDown(kLeftButton, 0, 300, 90);
         f.lblType_MouseMove(kLeftButton, 0, 285, 90);
       },
       false},
      {"a left drag of 15 twips up",
       [](FfrmMain& f) {
         f.lblType_MouseDown(kLeftButton, 0, 300, 90);
         f.lblType_MouseMove(kLeftButton, 0, 300, 75);
       },
       false},
  };
  for (const auto& c : cases) {
    WindowHarness w;
    w.window.Form_Load();
    ASSERT_EQ(w.toolkit.left, 12200);
    ASSERT_EQ(w.toolkit.top, 10315);
    c.gesture(w.window);
    const float left = w.toolkit.left;
    const float top = w.toolkit.top;
    w.toolkit.workAreas = {{0, 0, 15360, 10920}};
    w.toolkit.primaryWorkArea = {0, 0, 15360, 10920};
    w.window.Screens_Changed();
    if (c.followsWorkArea) {
      EXPECT_EQ(w.toolkit.left, 12200) << c.what;
      EXPECT_EQ(w.toolkit.top, 9715) << c.what;
    } else {
      EXPECT_EQ(w.toolkit.left, left) << c.what;
      EXPECT_EQ(w.toolkit.top, top) << c.what;
    }
    EXPECT_EQ(w.window.MovedByUser(), !c.followsWorkArea) << c.what;
  }
}

// A start the user stopped with Abort left the window where the layout put it; it stays there
// while its title can be grabbed, and goes to the corner only when it cannot.
TEST(ScreensChanged, WindowWhoseStartWasAbortedFollowsOnlyTheReachabilityRule) {
  WindowHarness w;
  w.failingReaderCreations = 1;
  w.readerFailure = std::make_exception_ptr(std::runtime_error("no reader"));
  w.toolkit.answers.push_back(MessageResult::kAbort);
  w.window.Form_Load();
  ASSERT_EQ(w.toolkit.left, 0);
  ASSERT_EQ(w.toolkit.top, 0);
  w.toolkit.workAreas = {{0, 0, 15360, 10920}};
  w.toolkit.primaryWorkArea = w.toolkit.workAreas[0];
  w.window.Screens_Changed();
  EXPECT_EQ(w.toolkit.left, 0);
  EXPECT_EQ(w.toolkit.top, 0);
  w.toolkit.left = -20000;  // the screens changed away from it
  w.window.Screens_Changed();
  EXPECT_EQ(w.toolkit.left, 12200);
  EXPECT_EQ(w.toolkit.top, 9715);
}

TEST(ScreensChanged, MovesTopThenLeftAsStartUpDoes) {
  WindowHarness w;
  w.toolkit.left = 40000;
  w.window.Screens_Changed();
  EXPECT_THAT(w.toolkit.log, ElementsAre("top 10315", "left 12200"));
}

TEST(ScreensChanged, DragHasNoBoundsOnlyAChangeOfTheScreensBringsTheWindowBack) {
  WindowHarness w;
  w.toolkit.left = 9000;
  w.toolkit.top = 6000;
  w.window.lblType_MouseDown(kLeftButton, 0, 300, 90);
  w.window.lblType_MouseMove(kLeftButton, 0, 30300, 90);
  w.window.lblType_MouseUp(kLeftButton, 0, 30300, 90);
  EXPECT_EQ(w.toolkit.left, 39000);

  w.window.Screens_Changed();
  EXPECT_EQ(w.toolkit.left, 12200);
  EXPECT_EQ(w.toolkit.top, 10315);
}

TEST(ScreensChanged, WithoutAnyScreenTheWindowWaitsForOne) {
  WindowHarness w;
  w.toolkit.workAreas.clear();
  w.toolkit.left = 9000;
  w.window.Screens_Changed();
  EXPECT_EQ(w.toolkit.left, 9000);
  EXPECT_EQ(w.toolkit.top, 0);
}

TEST(ScreensChanged, AFailedChangeIsDroppedAndTheNextOneMovesTheWindow) {
  WindowHarness w;
  w.toolkit.left = 40000;
  w.toolkit.failingScreenReads = 1;
  EXPECT_NO_THROW(w.window.Screens_Changed());
  EXPECT_EQ(w.toolkit.left, 40000);

  w.toolkit.failingSetTop = 1;
  EXPECT_NO_THROW(w.window.Screens_Changed());
  EXPECT_EQ(w.toolkit.left, 40000) << "Left is not moved after Top failed";

  w.window.Screens_Changed();
  EXPECT_EQ(w.toolkit.left, 12200);
  EXPECT_EQ(w.toolkit.top, 10315);
}

}  // namespace
}  // namespace tidewatch::window::testing
