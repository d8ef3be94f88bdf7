// The window's events reach the window's logic: mouse on the title, glyph clicks, timer ticks,
// and the start-up boxes, with FfrmMain and the table reader as the program uses them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "message_box_probe.h"
#include "pass_depth_toolkit.h"
#include "stats/c_ip_helper.h"
#include "stats/meter_periods.h"
#include "window/ffrm_main.h"
#include "window/not_supported_box.h"
#include "window/qt/control_widgets.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"

namespace tidewatch::window::qt {
namespace {

using testing::AnswerNextMessageBox;
using testing::SeenMessageBox;

// One interface whose counters grow by a fixed step on every snapshot.
class GrowingTableSource : public stats::IfTableSource {
 public:
  // The first read gives 1,000,000 and 2,000,000 octets, the second 1,004,000 and 2,002,000, so no
  // two successive reads show the same totals. BeginRows announces the row count before the row is
  // passed.
  stats::SnapshotResult Snapshot(stats::IfRowVisitor& visitor) override {
    stats::IfRow row;
    row.dwType = 6;
    row.dwInOctets = 1000000 + 4000 * reads_;
    row.dwOutOctets = 2000000 + 2000 * reads_;
    ++reads_;
    visitor.BeginRows(std::nullopt, 1);
    visitor.Row(row);
    return stats::SnapshotResult::kRows;
  }

 private:
  uint32_t reads_ = 0;
};

// One interface, each read blocking longer than Timer1's interval, as a large table under
// load takes; records the depth of event passes each read ran at.
class SlowTableSource : public stats::IfTableSource {
 public:
  // Keeps references only: the toolkit and the vector must outlive the source, so the test
  // declares both before the form.
  SlowTableSource(const window::testing::PassDepthToolkit& depth, std::vector<int>& readDepths)
      : depth_(depth), readDepths_(readDepths) {}

  stats::SnapshotResult Snapshot(stats::IfRowVisitor& visitor) override {
    // Noted on entry, before the read blocks or calls onNested, so the record shows the depth at
    // which the read was started.
    readDepths_.push_back(depth_.depth);
    if (depth_.depth > 0 && onNested) {
      onNested();  // stops the timer, or the nesting would never end
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    stats::IfRow row;
    row.dwType = 6;
    visitor.BeginRows(std::nullopt, 1);
    visitor.Row(row);
    return stats::SnapshotResult::kRows;
  }

  // Empty until the test sets it after start-up; until then a nested read sleeps like the others.
  std::function<void()> onNested;

 private:
  const window::testing::PassDepthToolkit& depth_;
  std::vector<int>& readDepths_;
};

class NoTableSource : public stats::IfTableSource {
 public:
  // Returns without calling the visitor, so the reader gets neither a row count nor a row.
  stats::SnapshotResult Snapshot(stats::IfRowVisitor&) override {
    return stats::SnapshotResult::kNotSupported;
  }
};

// Runs the event loop until `done` holds or `limit` passes; says whether it held.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  // The condition is tested before the deadline, so one that comes true in the last pass still
  // counts as held.
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// The members are built in the order they stand in: the toolkit needs the window, the notifier the
// toolkit, and the form both the toolkit and the factory. They are destroyed in reverse, so the
// form goes first.
class EventWiringTest : public ::testing::Test {
 protected:
  MonitorWindow window;
  QtToolkit toolkit{window};
  std::shared_ptr<MessageBoxNotifier> notifier = std::make_shared<MessageBoxNotifier>(toolkit);
  FfrmMain::ReaderFactory factory = [this] {
    return std::make_shared<stats::CIpHelper>(std::make_unique<GrowingTableSource>(), notifier);
  };
  // The form gets a lambda that looks up `factory` at the time of the call, not a copy of it. A
  // test can therefore assign another factory after construction, as long as it does so before
  // Form_Load.
  FfrmMain form{toolkit, RegionalSeparators{u",", u"."}, [this] { return factory(); }};

  void SetUp() override {
    window.Connect(form);
    // The drag tests count their expected positions from this point.
    window.move(400, 300);
    window.show();
  }

  // Sends the event straight to the title's label, so it has been handled when this returns. `at`
  // is in the label's own pixels; `button` is the one that changed, none for a move, and `held`
  // the set down after the event.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* title = window.Control(ControlId::lblType);
    QMouseEvent event(type, QPointF(at), QPointF(title->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(title, &event);
  }
};

TEST(MouseSetsTest, ButtonsAndKeysMapToTheirBits) {
  EXPECT_EQ(ButtonSet(Qt::NoButton), 0);
  EXPECT_EQ(ButtonSet(Qt::LeftButton), 1);
  EXPECT_EQ(ButtonSet(Qt::RightButton), 2);
  EXPECT_EQ(ButtonSet(Qt::MiddleButton), 4);
  // The back button has no bit and adds nothing: 1 + 2 = 3. The keypad modifier below is dropped
  // in the same way.
  EXPECT_EQ(ButtonSet(Qt::LeftButton | Qt::RightButton | Qt::BackButton), 3);
  EXPECT_EQ(ShiftSet(Qt::ShiftModifier | Qt::AltModifier), 5);
  EXPECT_EQ(ShiftSet(Qt::ControlModifier | Qt::KeypadModifier), 2);
}

TEST_F(EventWiringTest, DraggingTheTitleMovesTheWindowByThePointersTravel) {
  Mouse(QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton, Qt::LeftButton);
  // Anchors are kept at 15 units to a pixel: 10 * 15 = 150 across and 5 * 15 = 75 down.
  EXPECT_EQ(form.AnchorX(), 150.0f);
  EXPECT_EQ(form.AnchorY(), 75.0f);
  Mouse(QEvent::MouseMove, {25, 9}, Qt::NoButton, Qt::LeftButton);
  // The pointer went from (10, 5) to (25, 9), a travel of 15 and 4 pixels, added to the window's
  // (400, 300).
  EXPECT_EQ(window.pos(), QPoint(415, 304));
  Mouse(QEvent::MouseButtonRelease, {25, 9}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form.AnchorX(), 0.0f);
  EXPECT_EQ(form.AnchorY(), 0.0f);
}

TEST_F(EventWiringTest, OnlyTheLeftButtonAloneDrags) {
  Mouse(QEvent::MouseButtonPress, {10, 5}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(form.AnchorX(), 150.0f) << "any button anchors";
  // The anchor is set, so only the held buttons can stop these moves: the right one, both, then
  // none. A drag would have put the window at (420, 304).
  Mouse(QEvent::MouseMove, {30, 9}, Qt::NoButton, Qt::RightButton);
  Mouse(QEvent::MouseMove, {30, 9}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
  Mouse(QEvent::MouseMove, {30, 9}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(window.pos(), QPoint(400, 300));
}

TEST_F(EventWiringTest, OtherLabelsAndTheStripIgnoreTheMouse) {
  for (ControlId id : {ControlId::Label1, ControlId::Picture1, ControlId::imgBack}) {
    QWidget* target = window.Control(id);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 9), target->mapToGlobal(QPointF(40, 9)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  // Neither event may reach the form: the press would leave an anchor, and the move with the left
  // button held would shift the window.
  EXPECT_EQ(form.AnchorX(), 0.0f);
  EXPECT_EQ(window.pos(), QPoint(400, 300));
}

TEST_F(EventWiringTest, MinimizeGlyphMinimizesAndTheTimersGoOn) {
  static_cast<QAbstractButton*>(window.Control(ControlId::Image1))->click();
  EXPECT_EQ(toolkit.State(), WindowState::kMinimized);
  // Minimizing must not pause the meter: both timers keep running while the window is out of
  // sight.
  EXPECT_TRUE(window.Timer(ControlId::Timer1)->isActive());
  EXPECT_TRUE(window.Timer(ControlId::Timer2)->isActive());
}

TEST_F(EventWiringTest, ExitGlyphEndsTheProgramAtOnce) {
  // The statement runs in a child process, so the exit does not end the test program. A full press
  // and release is sent to take the way a real click takes. If the glyph does not exit, the child
  // prints and aborts, which fails both the exit code and the output check.
  EXPECT_EXIT(
      {
        auto* exitGlyph = static_cast<QAbstractButton*>(window.Control(ControlId::Image2));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 7),
                          exitGlyph->mapToGlobal(QPointF(7, 7)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(7, 7),
                            exitGlyph->mapToGlobal(QPointF(7, 7)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(exitGlyph, &press);
        QApplication::sendEvent(exitGlyph, &release);
        std::fputs("still running", stderr);
        std::abort();
      },
      ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("still running")));
}

TEST_F(EventWiringTest, TimerTicksRefreshTheTotalsAndTheRates) {
  form.Form_Load();
  EXPECT_EQ(toolkit.Caption(ControlId::lblType), u"Tidewatch: Ethernet");
  const std::u16string firstReceived = toolkit.Caption(ControlId::lblRecv);
  EXPECT_FALSE(firstReceived.empty());
  // Bounds of a few periods each, for a loaded machine.
  EXPECT_TRUE(WaitFor([&] { return toolkit.Caption(ControlId::lblRecv) != firstReceived; },
                      4 * stats::kRefreshPeriod))
      << "Timer1 rewrites the totals";
  EXPECT_TRUE(WaitFor([&] { return toolkit.Caption(ControlId::Label10) != u"0,0"; },
                      2 * stats::kMeterPeriod))
      << "Timer2 rewrites the rates";
}

// Qt's timers and the window's wiring: a Timer1 tick that falls due while a refresh's read
// blocks is dropped, not run in the refresh's passes; otherwise every refresh would start the
// next inside itself. Timer2 is stopped, so no other handler nests a refresh.
TEST(TimerContractTest, ATickDueDuringItsOwnHandlerIsDropped) {
  MonitorWindow window;
  QtToolkit toolkit{window};
  // The form works through this wrapper, and the source reads its depth to tell whether a read
  // began inside an event pass.
  window::testing::PassDepthToolkit depth{toolkit};
  std::vector<int> readDepths;
  SlowTableSource* slow = nullptr;
  FfrmMain form{depth, RegionalSeparators{u",", u"."}, [&] {
                  auto source = std::make_unique<SlowTableSource>(depth, readDepths);
                  // The reader takes ownership of the source; this pointer is kept only to set
                  // onNested later. It is null until the form has called the factory, so it is
                  // used after Form_Load.
                  slow = source.get();
                  return std::make_shared<stats::CIpHelper>(std::move(source), nullptr);
                }};
  window.Timer(ControlId::Timer2)->stop();
  window.Connect(form);
  form.Form_Load();  // a tick may nest in start-up's refresh: that is not Timer1's handler
  window.show();
  // Drops start-up's reads, which may rightly be nested, so each depth checked below comes from a
  // tick.
  readDepths.clear();
  slow->onNested = [&window] { window.Timer(ControlId::Timer1)->stop(); };
  // Four reads of 700 ms need at least 2.8 seconds, and the limit leaves room for the intervals
  // between them. The result is not used because the assertion below reports a shortfall. A nested
  // read stops Timer1, so the wait may also end with fewer than four.
  WaitFor([&] { return readDepths.size() >= 4; }, std::chrono::seconds(6));
  ASSERT_GE(readDepths.size(), 4U) << "Timer1 goes on ticking";
  EXPECT_EQ(depth.depth, 0);
  for (size_t read = 0; read < readDepths.size(); ++read) {
    EXPECT_EQ(readDepths[read], 0) << "read " << read << " ran nested in a refresh";
  }
}

TEST_F(EventWiringTest, FailingReaderBringsTheLoadErrorBox) {
  factory = []() -> std::shared_ptr<stats::CIpHelper> {
    throw std::runtime_error("no reader here");
  };
  SeenMessageBox seen;
  // Has to be set up before Form_Load, which does not return until the box it opens is answered.
  AnswerNextMessageBox(QMessageBox::Abort, seen);
  form.Form_Load();
  ASSERT_TRUE(seen.seen);
  // The error's number is left open: only the text around it is checked, from the message and the
  // procedure's name to the closing line.
  EXPECT_TRUE(seen.text.startsWith("Error ")) << seen.text.toStdString();
  EXPECT_TRUE(seen.text.contains(": no reader here\nin Form_Load\n")) << seen.text.toStdString();
  EXPECT_TRUE(seen.text.endsWith("\nThe error occured at line: 0"));
  EXPECT_EQ(seen.title, "Error");
  EXPECT_EQ(seen.buttons,
            (std::vector{QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}));
  EXPECT_EQ(seen.defaultButton, QMessageBox::Abort);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(toolkit.Caption(ControlId::lblType), u"Tidewatch:") << "Abort skips the rest";
}

TEST_F(EventWiringTest, SystemWithoutTheTableShowsTheReadersMessage) {
  factory = [this] {
    // Built with the fixture's notifier, through which the reader's message becomes a box.
    return std::make_shared<stats::CIpHelper>(std::make_unique<NoTableSource>(), notifier);
  };
  window.Timer(ControlId::Timer1)->stop();  // only start-up's two reads, no ticks between
  window.Timer(ControlId::Timer2)->stop();
  std::vector<SeenMessageBox> seen;
  // Prepared for both boxes ahead of the load, since each holds up Form_Load until it is answered;
  // the callback keeps a copy of each for the checks below.
  testing::AnswerMessageBoxes(QMessageBox::Ok, 2,
                              [&seen](const SeenMessageBox& box) { seen.push_back(box); });
  form.Form_Load();
  // An assertion rather than an expectation: with no box recorded, the loop below would check
  // nothing and pass.
  ASSERT_EQ(seen.size(), 2u) << "once for the first record, once inside the first refresh";
  for (const SeenMessageBox& box : seen) {
    EXPECT_EQ(box.text, "IP Helper is not supported by this system.");
    EXPECT_EQ(box.title, "Tidewatch");
    EXPECT_EQ(box.buttons, std::vector{QMessageBox::Ok});
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  }
  EXPECT_EQ(toolkit.Caption(ControlId::lblType), u"Tidewatch: Tidewatch:");
}

}  // namespace
}  // namespace tidewatch::window::qt
