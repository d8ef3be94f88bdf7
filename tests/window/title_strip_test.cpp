// The title strip: dragging the window by lblType, minimizing and ending the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "window/drag_step.h"
#include "window/form_events.h"
#include "window_harness.h"

namespace tidewatch::window::testing {
namespace {

using ::testing::ElementsAre;

// Replays mouse events on the title label and checks where the window ends up, then covers the two
// title-strip images. A press stores the pointer's offset in the label as the anchor, a move with
// only the left button held shifts the window by the offset less the anchor, and a release sets
// the anchor back to 0, 0. The image tests need Form_Load first or run during it, because they are
// about how minimizing and ending the program act on the timers and passes.
enum class Mouse { kDown, kMove, kUp };

// For a press or release `buttons` is the one button that changed; for a move it is the sum of
// those held: 1 left, 2 right, 4 middle. So 3 is left and right together.
struct MouseEvent {
  Mouse kind;
  int buttons;
  float x;
  float y;
  int shift = 0;
};

struct DragCase {
  const char* what;
  std::vector<MouseEvent> events;
  float left;
  float top;
  float anchorX;
  float anchorY;
};

// Away from zero, so that a window left alone differs from one moved to the origin.
constexpr float kStartLeft = 9000;
constexpr float kStartTop = 6000;

TEST(TitleStripDrag, MovesTheWindowByThePointersTravelWithTheLeftButtonAlone) {
  // The new position is the old one plus the offset less the anchor: 9000 + 360 - 300 = 9060 and
  // 6000 + 60 - 90 = 5970. The button value must be exactly 1, so 3 does not drag although it
  // includes the left button.
  const DragCase cases[] = {
      {"press then move",
       {{Mouse::kDown, 1, 300, 90}, {Mouse::kMove, 1, 360, 60}},
       9060,
       5970,
       300,
       90},
      // The label travels with the window, so the pointer's next offset is again 15 past.
      {"moves add up",
       {{Mouse::kDown, 1, 300, 90}, {Mouse::kMove, 1, 315, 105}, {Mouse::kMove, 1, 315, 105}},
       9030,
       6030,
       300,
       90},
      {"move without a press brings the label's corner under the pointer",
       {{Mouse::kMove, 1, 450, 120}},
       9450,
       6120,
       0,
       0},
      {"left and right down do not drag",
       {{Mouse::kDown, 1, 300, 90}, {Mouse::kDown, 2, 300, 90}, {Mouse::kMove, 3, 900, 150}},
       kStartLeft,
       kStartTop,
       300,
       90},
      {"releasing one of two buttons clears the anchor",
       {{Mouse::kDown, 1, 300, 90},
        {Mouse::kDown, 2, 300, 90},
        {Mouse::kUp, 2, 300, 90},
        {Mouse::kMove, 1, 45, 30}},
       9045,
       6030,
       0,
       0},
      {"right press anchors but starts no drag",
       {{Mouse::kDown, 2, 120, 60}, {Mouse::kMove, 2, 600, 150}},
       kStartLeft,
       kStartTop,
       120,
       60},
      {"middle press anchors but starts no drag",
       {{Mouse::kDown, 4, 120, 60}, {Mouse::kMove, 4, 600, 150}, {Mouse::kMove, 6, 0, 0}},
       kStartLeft,
       kStartTop,
       120,
       60},
      {"release of any button clears the anchor",
       {{Mouse::kDown, 1, 120, 60}, {Mouse::kUp, 4, 120, 60}},
       kStartLeft,
       kStartTop,
       0,
       0},
      {"shift keys play no part",
       {{Mouse::kDown, 1, 300, 90, 1}, {Mouse::kMove, 1, 285, 75, 7}},
       8985,
       5985,
       300,
       90},
      {"no bounds: off the top-left of the screen",
       {{Mouse::kDown, 1, 2000, 100}, {Mouse::kMove, 1, -9000, -8000}},
       -2000,
       -2100,
       2000,
       100},
  };
  for (const auto& c : cases) {
    // Form_Load is not called: dragging needs neither the reader nor start-up.
    WindowHarness w;
    w.toolkit.left = kStartLeft;
    w.toolkit.top = kStartTop;
    for (const MouseEvent& e : c.events) {
      switch (e.kind) {
        case Mouse::kDown:
          w.window.lblType_MouseDown(e.buttons, e.shift, e.x, e.y);
          break;
        case Mouse::kMove:
          w.window.lblType_MouseMove(e.buttons, e.shift, e.x, e.y);
          break;
        case Mouse::kUp:
          w.window.lblType_MouseUp(e.buttons, e.shift, e.x, e.y);
          break;
      }
    }
    EXPECT_EQ(w.toolkit.left, c.left) << c.what;
    EXPECT_EQ(w.toolkit.top, c.top) << c.what;
    EXPECT_EQ(w.window.AnchorX(), c.anchorX) << c.what;
    EXPECT_EQ(w.window.AnchorY(), c.anchorY) << c.what;
  }
}

TEST(TitleStripDrag, MovesAcrossFirstThenUpOrDown) {
  WindowHarness w;
  w.toolkit.left = 100;
  w.toolkit.top = 200;
  w.window.lblType_MouseMove(kLeftButton, 0, 15, 30);
  EXPECT_THAT(w.toolkit.log, ElementsAre("left 115", "top 230"));
}

TEST(TitleStripDrag, PositionIsRoundedToFloatOnceFromTheExactValue) {
  // In float steps 16777216 + 3 would round to 16777220 before the 1 is added, and the sum
  // would round again; the exact 16777218 is a float already.
  EXPECT_EQ(DraggedPosition(1, 16777216, -3), -16777218.0f);
  // The arguments are position, anchor and pointer offset, in that order: 0.5 + 0.125 - 0.25 =
  // 0.375.
  EXPECT_EQ(DraggedPosition(0.5f, 0.25f, 0.125f), 0.375f);
  EXPECT_EQ(DraggedPosition(-100, 0, 0), -100.0f);
}

TEST(TitleStrip, MinimizeLeavesBothTimersAtWork) {
  WindowHarness w;
  w.table->standing = Rows({Row(6, 1000, 2000)});
  w.window.Form_Load();
  w.window.Image1_Click();
  EXPECT_EQ(w.toolkit.state, WindowState::kMinimized);

  // Since the seed, received grew by 2000 bytes and sent by 4000. Over two seconds that is 1000
  // and 2000 bytes a second, shown as 1.0 and 2.0.
  w.table->standing = Rows({Row(6, 3000, 6000)});
  w.toolkit.Advance(std::chrono::seconds(2));
  // Timer1 has to tick first: it reads the table, while Timer2's handler works from the totals
  // already read.
  w.window.Timer1_Timer();
  w.window.Timer2_Timer();
  EXPECT_EQ(w.Text(ControlId::lblRecv), "3,000");
  EXPECT_EQ(w.Text(ControlId::Label10), "2.0");
  EXPECT_EQ(w.Text(ControlId::Label9), "1.0");
}

TEST(TitleStrip, ExitEndsTheProgramPastEveryFailureGuard) {
  WindowHarness w;
  w.window.Form_Load();
  EXPECT_THROW(w.window.Image2_Click(), ProgramEnded);

  // Also from inside the timers' and start-up's passes, which drop ordinary failures.
  WindowHarness during;
  // Pass 1 belongs to the refresh inside start-up, ahead of the seed, so Label5 keeps its designed
  // "0".
  during.toolkit.PostBeforePass(1, during.ExitClick());
  EXPECT_THROW(during.window.Form_Load(), ProgramEnded);
  EXPECT_EQ(during.Text(ControlId::Label5), "0");

  // Passes are counted on from start-up, so one more than the present count is the first pass of
  // the Timer1 tick below.
  const int next = w.toolkit.passes + 1;
  w.toolkit.PostBeforePass(next, w.ExitClick());
  EXPECT_THROW(w.window.Timer1_Timer(), ProgramEnded);
}

}  // namespace
}  // namespace tidewatch::window::testing
