// The fake's event loop is what the nesting tests lean on, so its pass rules are pinned here.
#include "fake_toolkit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tidewatch::window::testing {
namespace {

using ::testing::ElementsAre;

// An event already waiting when a pass begins runs ahead of one that arrives just before it, so
// pass 2 runs "posted by first" first. Pass 3 has nothing to run, yet it still counts and logs.
TEST(FakeToolkit, EventsPostedDuringAPassWaitForTheNextPass) {
  FakeToolkit fake;
  fake.Post([&] {
    fake.Note("first");
    fake.Post([&] { fake.Note("posted by first"); });
  });
  fake.PostBeforePass(2, [&] { fake.Note("arrives before pass 2"); });
  fake.ProcessPendingEvents();
  fake.ProcessPendingEvents();
  fake.ProcessPendingEvents();
  EXPECT_THAT(fake.log, ElementsAre("pass 1", "first", "pass 2", "posted by first",
                                    "arrives before pass 2", "pass 3"));
}

TEST(FakeToolkit, NestedPassesCountOnAndTheEndDropsWhatWaits) {
  FakeToolkit fake;
  fake.Post([&] { fake.ProcessPendingEvents(); });
  // The first event opens pass 2 from inside pass 1 and the end arrives there, so the exception
  // has to leave both passes.
  fake.PostBeforePass(2, [&] { fake.EndProgram(); });
  fake.Post([&] { fake.Note("never runs"); });
  EXPECT_THROW(fake.ProcessPendingEvents(), ProgramEnded);
  EXPECT_THAT(fake.log, ElementsAre("pass 1", "pass 2", "end"));
  // A further pass logs only its own number: the waiting note was dropped at the end, not put off.
  fake.ProcessPendingEvents();
  EXPECT_EQ(fake.log.back(), "pass 3");
}

TEST(FakeToolkit, StartsWithTheDesignedCaptions) {
  FakeToolkit fake;
  EXPECT_EQ(fake.CaptionText(ControlId::lblType), "Tidewatch:");
  EXPECT_EQ(fake.CaptionText(ControlId::lblSent), "");
  EXPECT_EQ(fake.CaptionText(ControlId::Label10), "0,0");
  EXPECT_EQ(fake.CaptionText(ControlId::Label5), "0");
  EXPECT_THROW(fake.Caption(ControlId::Image1), std::logic_error);
}

}  // namespace
}  // namespace tidewatch::window::testing
