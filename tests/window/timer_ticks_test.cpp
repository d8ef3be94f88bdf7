// A timer's tick never runs inside that timer's own handler: on the fake toolkit, with ticks
// that fall due during a table read, as a read that takes longer than Timer1's interval brings
// them. The Qt and Win32 windows are held to the same with their real timers.
#include "window/timer_ticks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "pass_depth_toolkit.h"
#include "window_harness.h"

namespace tidewatch::window::testing {
namespace {

class TicksDuringARead : public ::testing::Test {
 protected:
  // Start-up first, then every read is recorded with the depth of passes it ran at.
  void SetUp() override {
    form.Form_Load();
    w.table->onRead = [this] {
      readDepths.push_back(depth.depth);
      // The read took longer than both intervals: a tick of each timer is waiting now.
      if (readDepths.size() == 1) {
        w.toolkit.Post([this] { Tick(ControlId::Timer1); });
        w.toolkit.Post([this] { Tick(ControlId::Timer2); });
      }
    };
  }

  void Tick(ControlId timer) {
    ticks.Run(timer, [&] {
      ++handled[timer == ControlId::Timer1 ? 0 : 1];
      if (timer == ControlId::Timer1) {
        form.Timer1_Timer();
      } else {
        form.Timer2_Timer();
      }
    });
  }

  WindowHarness w;
  PassDepthToolkit depth{w.toolkit};
  FfrmMain form{depth, kCommaPoint, [this] { return w.MakeReader(); }};
  TimerTicks ticks;
  std::vector<int> readDepths;
  int handled[2] = {0, 0};
};

TEST_F(TicksDuringARead, TheSameTimersTickIsDroppedTheOtherTimersRuns) {
  Tick(ControlId::Timer1);
  // The outer refresh read once, straight from the loop; the waiting Timer1 tick was dropped
  // in the refresh's pass, not kept for later; the Timer2 tick ran nested in it.
  EXPECT_EQ(readDepths, std::vector<int>({0}));
  EXPECT_EQ(handled[0], 1);
  EXPECT_EQ(handled[1], 1);
  EXPECT_FALSE(ticks.Running(ControlId::Timer1));
  w.toolkit.ProcessPendingEvents();
  EXPECT_EQ(handled[0], 1) << "a dropped tick does not come back";

  // The next tick of Timer1, once its handler has returned, runs as usual.
  Tick(ControlId::Timer1);
  EXPECT_EQ(readDepths, std::vector<int>({0, 0}));
}

TEST(TimerTicks, AHandlerThatFailsLetsTheNextTickRun) {
  TimerTicks ticks;
  EXPECT_THROW(ticks.Run(ControlId::Timer2, [] { throw std::runtime_error("failed"); }),
               std::runtime_error);
  int ran = 0;
  ticks.Run(ControlId::Timer2, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace tidewatch::window::testing
