// Form_Load: the reader, the placement, the title, the first totals and the meter's seed, and
// the Abort/Retry/Ignore box of its guarded steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "window/load_error.h"
#include "window_harness.h"

namespace tidewatch::window::testing {
namespace {

using ::testing::ElementsAre;

// Runs Form_Load on a fake toolkit with a scripted interface table and checks the order of its
// effects, the texts it leaves and where each answer to its error box leads. The fixture supplies
// a window size and a two-row table. Failures and answers have to be scripted before Form_Load,
// because that one call uses them up as it runs. Tests that loop over cases build a new harness
// for each, so that log, boxes and captions start from the design every time.
class StartUp : public ::testing::Test {
 protected:
  StartUp() {
    fake.width = 3000;
    fake.height = 1100;
    // With nothing queued in `next`, both of start-up's reads get these rows. The totals add them
    // up: 1234567 + 1000 = 1,235,567 received and 2000 + 0 = 2,000 sent.
    w.table->standing = Rows({Row(6, 1234567, 2000), Row(24, 1000, 0)});
  }

  // Has to come before Form_Load, which creates the reader as its first step. An exception_ptr can
  // carry whatever exception type a test needs, and one such object can serve several failing
  // attempts.
  void FailReaderCreation(int times, std::exception_ptr failure = std::make_exception_ptr(
                                         NumberedError(429, "Cannot create the reader"))) {
    w.failingReaderCreations = times;
    w.readerFailure = std::move(failure);
  }

  // Label5 and Label6 tell whether start-up got as far as the meter's seed: untouched they hold
  // "0", while a seed without totals overwrites them with an empty text. The empty lblRecv and
  // lblSent cannot show that difference.
  void ExpectDesignedTexts() {
    EXPECT_EQ(w.Text(ControlId::lblType), "Tidewatch:");
    EXPECT_EQ(w.Text(ControlId::lblRecv), "");
    EXPECT_EQ(w.Text(ControlId::lblSent), "");
    EXPECT_EQ(w.Text(ControlId::Label5), "0");
    EXPECT_EQ(w.Text(ControlId::Label6), "0");
  }

  // Declared before `fake`, which refers to its toolkit: members are initialized in the order of
  // their declaration.
  WindowHarness w;
  FakeToolkit& fake = w.toolkit;
};

// The title is written twice: first the bare type name, then the same text behind the designed
// caption. Where no name is found the first write is left out, so the caption is put in front of
// itself and reads "Tidewatch: Tidewatch:".
TEST_F(StartUp, RunsItsStepsInOrder) {
  w.window.Form_Load();
  // The first read serves the title. The second belongs to the refresh, which spreads seven passes
  // around it and its two writes, as a Timer1 tick does. Label5 and Label6 come last because they
  // take the totals that the refresh has just shown.
  EXPECT_THAT(fake.log,
              ElementsAre("top 10400", "left 12350", "read", "set lblType Ethernet",
                          "title Ethernet", "set lblType Tidewatch: Ethernet",
                          "title Tidewatch: Ethernet", "pass 1", "pass 2", "read", "pass 3",
                          "set lblRecv 1,235,567", "set lblSent 2,000", "pass 4", "pass 5",
                          "pass 6", "pass 7", "set Label5 1,235,567", "set Label6 2,000"));
  EXPECT_EQ(w.table->reads, 2);
  EXPECT_NE(w.window.IpHelper(), nullptr);
  EXPECT_TRUE(fake.boxes.empty());
  EXPECT_EQ(fake.pointerResets, 0);
  // Rates and peaks keep their designed texts until the meter's first tick.
  for (ControlId rate :
       {ControlId::Label7, ControlId::Label8, ControlId::Label9, ControlId::Label10}) {
    EXPECT_EQ(w.Text(rate), "0,0");
  }
}

// The totals are checked for the unnamed types too: a type without a name changes the title but
// its bytes still count. The second row carries no bytes, so 5,000 and 7,000 come from the first
// row alone.
TEST_F(StartUp, TitleNamesTheFirstInterfaceTypeOrDoublesTheDesignedCaption) {
  struct Case {
    uint32_t type;
    const char* title;
  };
  const Case cases[] = {
      {1, "Tidewatch: Other"},        {6, "Tidewatch: Ethernet"},
      {9, "Tidewatch: TokenRing"},    {15, "Tidewatch: FDDI"},
      {23, "Tidewatch: PPP"},         {24, "Tidewatch: Loopback"},
      {28, "Tidewatch: SLIP"},        {0, "Tidewatch: Tidewatch:"},
      {2, "Tidewatch: Tidewatch:"},   {71, "Tidewatch: Tidewatch:"},
      {131, "Tidewatch: Tidewatch:"}, {0xFFFFFFFFu, "Tidewatch: Tidewatch:"},  // -1
  };
  for (const auto& c : cases) {
    WindowHarness window;
    // Only the first row names the type.
    window.table->standing = Rows({Row(c.type, 5000, 7000), Row(6)});
    window.window.Form_Load();
    EXPECT_EQ(window.Text(ControlId::lblType), c.title) << c.type;
    EXPECT_EQ(Narrow(window.toolkit.windowTitle), c.title) << c.type;
    EXPECT_EQ(window.Text(ControlId::lblRecv), "5,000") << c.type;
    EXPECT_EQ(window.Text(ControlId::Label6), "7,000") << c.type;
  }
}

TEST_F(StartUp, PlacementInThePrimaryWorkAreaKeepsNegativePositionsAndSinglePrecision) {
  struct Case {
    const char* room;
    ScreenArea workArea;
    float width, height, left, top;
  };
  // Left is the work area's right edge less the width less 10, and top is its bottom edge less the
  // height less 20. For the whole screen that is 15360 - 3000 - 10 = 12350 and 11520 - 1100 - 20 =
  // 10400. The area's own left and top edges play no part, which the panels at the top and left
  // show.
  const Case cases[] = {
      {"whole screen", {0, 0, 15360, 11520}, 3000, 1100, 12350, 10400},
      {"40 px panel at the bottom", {0, 0, 19200, 11400}, 3150, 1185, 16040, 10195},
      {"panels at the top and left", {900, 600, 19200, 12000}, 3150, 1185, 16040, 10795},
      {"primary on the right", {15360, 0, 34560, 10800}, 3150, 1185, 31400, 9595},
      {"primary left of the origin, lower", {-19200, 1500, 0, 12300}, 3150, 1185, -3160, 11095},
      {"larger than the work area: no clamping", {0, 0, 15360, 11520}, 16000, 12000, -650, -500},
      // Each subtraction rounds to float: 33554429 becomes 33554428 before the 10 come off,
      // where one rounding of the exact 33554419 would give 33554420.
      {"single precision", {0, 0, 33554432, 11520}, 3, 1100, 33554418, 10400},
  };
  for (const auto& c : cases) {
    WindowHarness window;
    window.toolkit.primaryWorkArea = c.workArea;
    // The second, much larger area is a decoy. Placement by it instead of the primary one would
    // put a window 3000 wide at 90000 - 3000 - 10 = 86990.
    window.toolkit.workAreas = {c.workArea, {-90000, -90000, 90000, 90000}};
    window.toolkit.width = c.width;
    window.toolkit.height = c.height;
    window.window.Form_Load();
    // Compared exactly, not within a tolerance, since the single-precision case is about the
    // rounding itself.
    EXPECT_EQ(window.toolkit.left, c.left) << c.room;
    EXPECT_EQ(window.toolkit.top, c.top) << c.room;
  }
}

TEST_F(StartUp, WindowTitleFollowsTheTitleStripOnlyWhereStartUpWritesIt) {
  // After an Abort the title strip keeps its designed caption, which the window was built with.
  FailReaderCreation(1);
  fake.answers = {MessageResult::kAbort};
  w.window.Form_Load();
  EXPECT_EQ(Narrow(fake.windowTitle), "Tidewatch:");

  // Ignore: no reader, the doubled title in both.
  WindowHarness ignored;
  ignored.failingReaderCreations = 1;
  ignored.readerFailure = std::make_exception_ptr(std::runtime_error("no reader"));
  ignored.toolkit.answers = {MessageResult::kIgnore};
  ignored.window.Form_Load();
  EXPECT_EQ(Narrow(ignored.toolkit.windowTitle), "Tidewatch: Tidewatch:");
  EXPECT_EQ(ignored.Text(ControlId::lblType), "Tidewatch: Tidewatch:");
}

TEST_F(StartUp, LoadErrorBoxReportsTheFailure) {
  struct Case {
    std::exception_ptr failure;
    std::u16string firstLine;
  };
  // A NumberedError keeps its own number, negative ones included. Out of memory gets 7 with a
  // fixed text, and a plain runtime error gets 5 with its own message. In the last case 0xFF can
  // never occur in UTF-8 and 0xC3 is a lead byte with nothing after it, so each becomes one
  // replacement character.
  const Case cases[] = {
      {std::make_exception_ptr(NumberedError(429, "Cannot create the reader")),
       u"Error 429: Cannot create the reader"},
      {std::make_exception_ptr(NumberedError(-2147221005, "Invalid class string")),
       u"Error -2147221005: Invalid class string"},
      {std::make_exception_ptr(std::bad_alloc()), u"Error 7: Out of memory"},
      {std::make_exception_ptr(std::runtime_error("no socket \xC3\xA9")),
       u"Error 5: no socket \u00E9"},
      // Messages are decoded from UTF-8; a stray byte shows as the replacement character.
      {std::make_exception_ptr(std::runtime_error("\xF0\x9F\x93\xB6 \xFF\xC3")),
       u"Error 5: \U0001F4F6 \uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    WindowHarness window;
    window.failingReaderCreations = 1;
    window.readerFailure = c.failure;
    window.toolkit.answers = {MessageResult::kAbort};
    window.window.Form_Load();
    // Has to be an ASSERT: without a box, the access to boxes[0] below would be out of range.
    ASSERT_EQ(window.toolkit.boxes.size(), 1u);
    const MessageBoxRequest& box = window.toolkit.boxes[0];
    EXPECT_EQ(box.text, c.firstLine + u"\r\nin Form_Load\r\nThe error occured at line: 0");
    EXPECT_EQ(box.title, u"Error");
    EXPECT_EQ(box.buttons, MessageButtons::kAbortRetryIgnore);
    EXPECT_EQ(box.icon, MessageIcon::kCritical);
    EXPECT_EQ(box.defaultButton, MessageResult::kAbort);
  }
}

TEST_F(StartUp, AbortAfterFailedReaderResetsThePointerAndKeepsTheDesign) {
  FailReaderCreation(1);
  fake.answers = {MessageResult::kAbort};
  w.window.Form_Load();

  // Nothing is logged before the box because the reader is created ahead of the placement. Abort
  // therefore leaves the position at 0, 0 and the table unread.
  EXPECT_THAT(fake.log, ElementsAre("box Error", "reset pointer"));
  EXPECT_EQ(fake.pointerResets, 1);
  EXPECT_EQ(w.window.IpHelper(), nullptr);
  EXPECT_EQ(fake.left, 0);
  EXPECT_EQ(fake.top, 0);
  ExpectDesignedTexts();
  EXPECT_EQ(w.table->reads, 0);
}

TEST_F(StartUp, RetryRepeatsTheFailingStepThenIgnoreGoesOnWithoutReader) {
  // More failures than the four attempts can use up, so that no Retry succeeds by chance.
  FailReaderCreation(100);
  fake.answers = {MessageResult::kRetry, MessageResult::kRetry, MessageResult::kRetry,
                  MessageResult::kIgnore};
  w.window.Form_Load();

  // Each attempt fails into a box of its own: three answered with Retry and the fourth with
  // Ignore, which ends the repeats.
  EXPECT_EQ(fake.boxes.size(), 4u);
  EXPECT_EQ(w.readerAttempts, 4);
  EXPECT_EQ(fake.pointerResets, 0);
  EXPECT_EQ(w.window.IpHelper(), nullptr);
  EXPECT_EQ(fake.left, 12350);
  EXPECT_EQ(fake.top, 10400);
  EXPECT_EQ(w.Text(ControlId::lblType), "Tidewatch: Tidewatch:");
  EXPECT_EQ(w.Text(ControlId::lblRecv), "");
  EXPECT_EQ(w.Text(ControlId::lblSent), "");
  // Empty instead of the designed "0": after Ignore the seed is still written, from totals that
  // were never filled in.
  EXPECT_EQ(w.Text(ControlId::Label5), "");
  EXPECT_EQ(w.Text(ControlId::Label6), "");
}

TEST_F(StartUp, RetryThatSucceedsGoesOnAsUsual) {
  FailReaderCreation(1);
  fake.answers = {MessageResult::kRetry};
  w.window.Form_Load();

  EXPECT_EQ(fake.boxes.size(), 1u);
  // The first attempt fails and the one that Retry starts succeeds, so only the failed step is run
  // again.
  EXPECT_EQ(w.readerAttempts, 2);
  EXPECT_NE(w.window.IpHelper(), nullptr);
  EXPECT_EQ(w.Text(ControlId::lblType), "Tidewatch: Ethernet");
  EXPECT_EQ(w.Text(ControlId::Label5), "1,235,567");
}

TEST_F(StartUp, AnswerOtherThanTheThreeButtonsReturnsWithoutResettingThePointer) {
  for (MessageResult answer : {MessageResult::kOk, MessageResult::kOther}) {
    WindowHarness window;
    window.failingReaderCreations = 1;
    window.readerFailure = std::make_exception_ptr(std::runtime_error("no reader"));
    window.toolkit.answers = {answer};
    window.window.Form_Load();
    // The box is the last entry: no placement follows as after Ignore, no second box as after
    // Retry, and no pointer reset as after Abort.
    EXPECT_THAT(window.toolkit.log, ElementsAre("box Error"));
    EXPECT_EQ(window.toolkit.pointerResets, 0);
    EXPECT_EQ(window.Text(ControlId::lblType), "Tidewatch:");
  }
}

// One failing placement step and the user's answer to its box.
TEST_F(StartUp, AFailedPlacementStepIsAnsweredAsTheUserChose) {
  struct Case {
    const char* what;
    // These three count how many calls of that kind fail before they work again; 0 lets them all
    // succeed.
    int failingSetTop;
    int failingSetLeft;
    int failingScreenReads;
    MessageResult answer;
    std::vector<std::string> log;  // up to the box and what the answer does at once
    float top;
    float left;
    bool goesOn;  // start-up names the title and shows the first totals
  };
  // The screen is read first, then Top is set, then Left. A failed setter leaves no log entry, so
  // "Top fails, Ignore" goes from the box straight to the left position, and a failure of Left
  // finds the top already moved to 10400.
  const Case cases[] = {
      {"Top fails, Abort",
       1,
       0,
       0,
       MessageResult::kAbort,
       {"box Error", "reset pointer"},
       0,
       0,
       false},
      {"Top fails, Ignore",
       1,
       0,
       0,
       MessageResult::kIgnore,
       {"box Error", "left 12350"},
       0,
       12350,
       true},
      {"Left fails, Abort: the top already set stays",
       0,
       1,
       0,
       MessageResult::kAbort,
       {"top 10400", "box Error", "reset pointer"},
       10400,
       0,
       false},
      {"the screen read fails, Retry reads the sizes again",
       0,
       0,
       1,
       MessageResult::kRetry,
       {"box Error", "top 10400", "left 12350"},
       10400,
       12350,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowHarness h;
    // A new harness lacks the fixture's size and table, and the expected positions and texts below
    // are worked out from those.
    h.toolkit.width = fake.width;
    h.toolkit.height = fake.height;
    h.table->standing = w.table->standing;
    h.toolkit.failingSetTop = c.failingSetTop;
    h.toolkit.failingSetLeft = c.failingSetLeft;
    h.toolkit.failingScreenReads = c.failingScreenReads;
    h.toolkit.answers = {c.answer};
    h.window.Form_Load();

    ASSERT_EQ(h.toolkit.boxes.size(), 1u);
    // Every one of these failures is a plain runtime error, which the box numbers 5.
    EXPECT_EQ(h.toolkit.boxes[0].text.substr(0, 8), u"Error 5:");
    const std::vector<std::string> log = h.toolkit.LogSince(0);
    // Guards the iterator arithmetic in the next check, which would run past the end of a shorter
    // log. Only the beginning is compared, because a start-up that goes on logs more.
    ASSERT_GE(log.size(), c.log.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + c.log.size()), c.log);
    EXPECT_EQ(h.toolkit.top, c.top);
    EXPECT_EQ(h.toolkit.left, c.left);
    // The reader is there even after an Abort, since it was created before the placement step that
    // failed.
    EXPECT_NE(h.window.IpHelper(), nullptr);
    if (c.goesOn) {
      EXPECT_EQ(h.Text(ControlId::lblType), "Tidewatch: Ethernet");
      EXPECT_EQ(h.Text(ControlId::Label6), "2,000");
    } else {
      EXPECT_EQ(h.table->reads, 0);
      EXPECT_EQ(h.Text(ControlId::lblType), "Tidewatch:");
      EXPECT_EQ(h.Text(ControlId::lblRecv), "");
      EXPECT_EQ(h.Text(ControlId::Label5), "0");
      EXPECT_EQ(h.Text(ControlId::Label6), "0");
    }
  }
}

TEST_F(StartUp, EveryGuardedStepStaysGuardedAfterAnIgnore) {
  FailReaderCreation(1);
  fake.failingSetTop = 1;
  fake.failingSetLeft = 2;
  // The answers are used in this order: Ignore for the reader, Ignore for Top, Retry for the first
  // failure of Left and Ignore for its second. Neither position is ever set, so both stay 0.
  fake.answers = {MessageResult::kIgnore, MessageResult::kIgnore, MessageResult::kRetry,
                  MessageResult::kIgnore};
  w.window.Form_Load();

  EXPECT_EQ(fake.boxes.size(), 4u);
  EXPECT_EQ(fake.left, 0);
  EXPECT_EQ(fake.top, 0);
  EXPECT_EQ(w.Text(ControlId::lblType), "Tidewatch: Tidewatch:");
}

// A table without rows is a successful read, so neither a box nor the reader's message appears.
// Its sums are zero, and a zero total is shown as an empty text, not as "0".
TEST_F(StartUp, EmptyTableGivesTheDoubledTitleAndBlankTotals) {
  w.table->standing = Rows({});
  w.window.Form_Load();

  EXPECT_TRUE(fake.boxes.empty());
  EXPECT_EQ(w.notifier->shown, 0);
  EXPECT_EQ(w.Text(ControlId::lblType), "Tidewatch: Tidewatch:");
  EXPECT_EQ(w.Text(ControlId::lblRecv), "");
  EXPECT_EQ(w.Text(ControlId::Label5), "");
  EXPECT_EQ(w.Text(ControlId::Label6), "");
}

TEST_F(StartUp, TableNotSupportedShowsTheReadersMessageOncePerRead) {
  w.table->standing = {stats::SnapshotResult::kNotSupported, {}};
  w.window.Form_Load();

  // In the log below, an entry that ends in a space is the write of an empty caption.
  EXPECT_EQ(w.notifier->shown, 2);
  // Once for the title's read, once inside the refresh, before its totals.
  EXPECT_THAT(
      fake.log,
      ElementsAre("top 10400", "left 12350", "read", "not supported",
                  "set lblType Tidewatch: Tidewatch:", "title Tidewatch: Tidewatch:", "pass 1",
                  "pass 2", "read", "not supported", "pass 3", "set lblRecv ", "set lblSent ",
                  "pass 4", "pass 5", "pass 6", "pass 7", "set Label5 ", "set Label6 "));
}

TEST_F(StartUp, FailedTableReadLeavesTheTotalsBlank) {
  w.table->standing = Rows({Row(6, 100, 100)});
  // The title's read takes the first snapshot and the refresh's read the failed one. The type is
  // therefore known while the totals are blank; `standing` would only serve a third read.
  w.table->next = {Rows({Row(6, 100, 100)}), {stats::SnapshotResult::kFailed, {}}};
  w.window.Form_Load();

  EXPECT_EQ(w.Text(ControlId::lblType), "Tidewatch: Ethernet");
  EXPECT_EQ(w.Text(ControlId::lblRecv), "");
  EXPECT_EQ(w.Text(ControlId::Label6), "");
}

}  // namespace
}  // namespace tidewatch::window::testing
