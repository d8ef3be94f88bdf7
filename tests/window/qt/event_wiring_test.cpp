// The window's events reach the window's logic: mouse on the title, glyph clicks, timer ticks,
// and the start-up boxes, with FfrmMain and the table reader as the program uses them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <optional>
#include <stdexcept>

#include "message_box_probe.h"
#include "stats/c_ip_helper.h"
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
  // Each call reports a single row. The counters are worked out before reads_ goes up, so the
  // first snapshot shows 1,000,000 in and 2,000,000 out, the second 1,004,000 and 2,002,000. Two
  // reads never show the same totals, which lets a test see a refresh by a changed caption.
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

// Reports the table as unsupported and leaves the visitor uncalled, so a reader built on it has no
// row to work with and has to tell the user through its notifier.
class NoTableSource : public stats::IfTableSource {
 public:
  stats::SnapshotResult Snapshot(stats::IfRowVisitor&) override {
    return stats::SnapshotResult::kNotSupported;
  }
};

// Runs the event loop until `done` holds or `limit` passes; says whether it held.
template <typename Condition>
bool WaitFor(Condition done, int limitMs) {
  const QDeadlineTimer deadline(limitMs);
  // The condition is tested before the deadline, so one that already holds succeeds at once, and
  // the limit is a ceiling and not a fixed sleep. The short event passes bring the loop back here
  // often enough to notice both.
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

class EventWiringTest : public ::testing::Test {
 protected:
  // The order of the members matters: the toolkit refers to the window, the notifier to the
  // toolkit, and the form to the toolkit and the factory. They are destroyed in reverse, so the
  // form goes before what it uses.
  MonitorWindow window;
  QtToolkit toolkit{window};
  std::shared_ptr<MessageBoxNotifier> notifier = std::make_shared<MessageBoxNotifier>(toolkit);
  FfrmMain::ReaderFactory factory = [this] {
    return std::make_shared<stats::CIpHelper>(std::make_unique<GrowingTableSource>(), notifier);
  };
  // The form gets a lambda that looks up the factory member when it is called, not a copy of it. A
  // test can therefore assign another factory after the form is built, as long as it does so
  // before Form_Load.
  FfrmMain form{toolkit, RegionalSeparators{u",", u"."}, [this] { return factory(); }};

  void SetUp() override {
    window.Connect(form);
    // A fixed start away from the screen's corner; the drag tests work out their expected
    // positions from (400, 300).
    window.move(400, 300);
    window.show();
  }

  // Delivers a mouse event to the title label at once: sendEvent returns after the handlers have
  // run, so a test can check the result on its next line. The point is local to the label, and the
  // global one follows from where the window is at that moment.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* title = window.Control(ControlId::lblType);
    // Qt keeps two things apart here: the button that caused the event, and the buttons down once
    // it has happened. A press therefore names its button in both, a release only in the first,
    // and a move only in the second.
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
  // Left and right give 1 + 2 = 3; the back button has no bit and must not add one.
  EXPECT_EQ(ButtonSet(Qt::LeftButton | Qt::RightButton | Qt::BackButton), 3);
  // Shift is 1 and Alt is 4, which makes 5; on the next line Control gives 2 and the keypad flag
  // adds nothing.
  EXPECT_EQ(ShiftSet(Qt::ShiftModifier | Qt::AltModifier), 5);
  EXPECT_EQ(ShiftSet(Qt::ControlModifier | Qt::KeypadModifier), 2);
}

TEST_F(EventWiringTest, DraggingTheTitleMovesTheWindowByThePointersTravel) {
  Mouse(QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton, Qt::LeftButton);
  // The anchor is kept in twips, 15 to a pixel: 10 * 15 = 150 across and 5 * 15 = 75 down.
  EXPECT_EQ(form.AnchorX(), 150.0f);
  EXPECT_EQ(form.AnchorY(), 75.0f);
  Mouse(QEvent::MouseMove, {25, 9}, Qt::NoButton, Qt::LeftButton);
  // The pointer went 25 - 10 = 15 pixels right and 9 - 5 = 4 down from the anchor, so the window
  // goes from (400, 300) to (415, 304).
  EXPECT_EQ(window.pos(), QPoint(415, 304));
  Mouse(QEvent::MouseButtonRelease, {25, 9}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form.AnchorX(), 0.0f);
  EXPECT_EQ(form.AnchorY(), 0.0f);
}

TEST_F(EventWiringTest, OnlyTheLeftButtonAloneDrags) {
  Mouse(QEvent::MouseButtonPress, {10, 5}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(form.AnchorX(), 150.0f) << "any button anchors";
  // With an anchor set, the held buttons alone decide: right only, left with right, and none must
  // each leave the window where it was.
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
    // This move has the left button held, so it would shift the window if one of these controls
    // passed its mouse events on to the form.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 9), target->mapToGlobal(QPointF(40, 9)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  EXPECT_EQ(form.AnchorX(), 0.0f);
  EXPECT_EQ(window.pos(), QPoint(400, 300));
}

TEST_F(EventWiringTest, MinimizeGlyphMinimizesAndTheTimersGoOn) {
  static_cast<QAbstractButton*>(window.Control(ControlId::Image1))->click();
  EXPECT_EQ(toolkit.State(), WindowState::kMinimized);
  EXPECT_TRUE(window.Timer(ControlId::Timer1)->isActive());
  EXPECT_TRUE(window.Timer(ControlId::Timer2)->isActive());
}

TEST_F(EventWiringTest, ExitGlyphEndsTheProgramAtOnce) {
  // The click ends the process, so it runs in a child that has to exit with code 0. If the click
  // returned, the child would print its marker and abort, which fails both the exit code and the
  // text check.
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
  // Kept for comparison: every read raises the received counter by 4000, so a later refresh has a
  // different total to write.
  const std::u16string firstReceived = toolkit.Caption(ControlId::lblRecv);
  EXPECT_FALSE(firstReceived.empty());
  EXPECT_TRUE(WaitFor([&] { return toolkit.Caption(ControlId::lblRecv) != firstReceived; }, 2000))
      << "Timer1 rewrites the totals";
  EXPECT_TRUE(WaitFor([&] { return toolkit.Caption(ControlId::Label10) != u"0,0"; }, 4000))
      << "Timer2 rewrites the rates";
}

TEST_F(EventWiringTest, FailingReaderBringsTheLoadErrorBox) {
  // Takes effect although the form already exists, because the form asks for this member only when
  // it needs a reader.
  factory = []() -> std::shared_ptr<stats::CIpHelper> {
    throw std::runtime_error("no reader here");
  };
  SeenMessageBox seen;
  // Has to be armed before Form_Load, which does not return while its error box is open.
  AnswerNextMessageBox(QMessageBox::Abort, seen);
  form.Form_Load();
  ASSERT_TRUE(seen.seen);
  // The number after "Error " is left open; only the message, the procedure and the line are
  // pinned down.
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
    return std::make_shared<stats::CIpHelper>(std::make_unique<NoTableSource>(), notifier);
  };
  window.Timer(ControlId::Timer1)->stop();  // only start-up's two reads, no ticks between
  window.Timer(ControlId::Timer2)->stop();
  std::vector<SeenMessageBox> seen;
  // Exactly two boxes are answered. A third would find nobody to press its button and would hold
  // the test up inside Form_Load.
  testing::AnswerMessageBoxes(QMessageBox::Ok, 2,
                              [&seen](const SeenMessageBox& box) { seen.push_back(box); });
  form.Form_Load();
  ASSERT_EQ(seen.size(), 2u) << "once for the first record, once inside the first refresh";
  for (const SeenMessageBox& box : seen) {
    EXPECT_EQ(box.text, "IP Helper is not supported by this system.");
    EXPECT_EQ(box.title, "Tidewatch");
    EXPECT_EQ(box.buttons, std::vector{QMessageBox::Ok});
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  }
  // With no row to name a type, the prefix stands there twice, where a row of type 6 gives
  // "Tidewatch: Ethernet".
  EXPECT_EQ(toolkit.Caption(ControlId::lblType), u"Tidewatch: Tidewatch:");
}

}  // namespace
}  // namespace tidewatch::window::qt
