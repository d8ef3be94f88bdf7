// The Toolkit seam on Qt: units, the window's position and state, message boxes, the pointer.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "message_box_probe.h"
#include "window/not_supported_box.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"

namespace tidewatch::window::qt {
namespace {

using testing::AnswerNextMessageBox;
using testing::SeenMessageBox;

// Each test gets its own window and toolkit. The window is declared first because the toolkit is
// built on it, and so it is also destroyed last.
class ToolkitTest : public ::testing::Test {
 protected:
  MonitorWindow window;
  QtToolkit toolkit{window};
};

TEST_F(ToolkitTest, LeftAndTopMoveTheOuterFrameInWholePixels) {
  struct Case {
    float written;
    int pixels;
    float readBack;
  };
  // Fifteen units make one pixel, and a written value goes to the nearest whole pixel: 22 / 15 =
  // 1.47 gives 1, 23 / 15 = 1.53 gives 2. Reading back multiplies the pixel by 15, so 23 comes
  // back as 30. The negative case covers a window left of or above the origin.
  const Case cases[] = {
      {0, 0, 0},
      {15, 1, 15},
      {16035, 1069, 16035},
      {16040, 1069, 16035},  // 1069.33 px: the window sits on whole pixels
      {-450, -30, -450},
      {22, 1, 15},
      {23, 2, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    toolkit.SetLeft(c.written);
    toolkit.SetTop(c.written);
    EXPECT_EQ(window.pos(), QPoint(c.pixels, c.pixels));
    EXPECT_EQ(toolkit.Left(), c.readBack);
    EXPECT_EQ(toolkit.Top(), c.readBack);
  }
  // The loop writes the same value to both axes, so it could not tell them apart. Different values
  // here show a swapped or overwritten coordinate: 300 / 15 = 20 and 600 / 15 = 40.
  toolkit.SetLeft(300);
  toolkit.SetTop(600);
  EXPECT_EQ(window.pos(), QPoint(20, 40)) << "each keeps the other coordinate";
}

TEST_F(ToolkitTest, MessageBoxShowsWhatWasAskedAndReturnsTheChoice) {
  MessageBoxRequest request;
  request.text = u"Error 5: Access denied\r\nin Form_Load\r\nThe error occured at line: 0";
  request.title = u"Error";
  request.buttons = MessageButtons::kAbortRetryIgnore;
  request.icon = MessageIcon::kCritical;
  request.defaultButton = MessageResult::kAbort;

  struct Answer {
    QMessageBox::StandardButton press;
    MessageResult expected;
  };
  for (const Answer& answer : {Answer{QMessageBox::Abort, MessageResult::kAbort},
                               Answer{QMessageBox::Retry, MessageResult::kRetry},
                               Answer{QMessageBox::Ignore, MessageResult::kIgnore}}) {
    SeenMessageBox seen;
    // Arm the probe before ShowMessage, which does not return until the box is answered from
    // inside its event loop. The probe writes through a reference, so `seen` has to outlive the
    // box.
    AnswerNextMessageBox(answer.press, seen);
    EXPECT_EQ(toolkit.ShowMessage(request), answer.expected);
    ASSERT_TRUE(seen.seen);
    // Each CR LF of the request arrives as a single LF.
    EXPECT_EQ(seen.text, "Error 5: Access denied\nin Form_Load\nThe error occured at line: 0");
    EXPECT_EQ(seen.title, "Error");
    // The probe sorts the buttons, so this list is in enum order, whatever order the box lays them
    // out in.
    EXPECT_EQ(seen.buttons,
              (std::vector{QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}));
    EXPECT_EQ(seen.defaultButton, QMessageBox::Abort);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
  }
}

TEST_F(ToolkitTest, MessageBoxClosedWithoutAButtonIsNoneOfThem) {
  MessageBoxRequest request;
  request.text = u"x";
  request.buttons = MessageButtons::kAbortRetryIgnore;
  SeenMessageBox seen;
  AnswerNextMessageBox(QMessageBox::Help, seen);  // not on the box: it is rejected instead
  const MessageResult result = toolkit.ShowMessage(request);
  EXPECT_TRUE(seen.seen);
  EXPECT_EQ(result, MessageResult::kOther);
}

TEST_F(ToolkitTest, NotSupportedMessageIsAPlainOkBox) {
  MessageBoxNotifier notifier(toolkit);
  SeenMessageBox seen;
  AnswerNextMessageBox(QMessageBox::Ok, seen);
  notifier.ShowNotSupported();
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.text, "IP Helper is not supported by this system.");
  EXPECT_EQ(seen.title, "Tidewatch");
  EXPECT_EQ(seen.buttons, std::vector{QMessageBox::Ok});
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

TEST_F(ToolkitTest, ResetMousePointerUndoesEveryOverride) {
  // Qt stacks override cursors and one restore removes only the top one, so two are pushed to show
  // that the reset empties the stack.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  toolkit.ResetMousePointer();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  toolkit.ResetMousePointer();  // nothing left to undo
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ToolkitTest, ProcessPendingEventsRunsWhatIsWaiting) {
  int ran = 0;
  // A zero timer and a queued call reach the event loop by different routes; a single call has to
  // run both.
  QTimer::singleShot(0, [&ran] { ++ran; });
  QMetaObject::invokeMethod(qApp, [&ran] { ++ran; }, Qt::QueuedConnection);
  toolkit.ProcessPendingEvents();
  EXPECT_EQ(ran, 2);
}

TEST_F(ToolkitTest, StateFollowsTheWindow) {
  window.show();
  EXPECT_EQ(toolkit.State(), WindowState::kNormal);
  toolkit.SetState(WindowState::kMinimized);
  EXPECT_TRUE(window.isMinimized());
  EXPECT_EQ(toolkit.State(), WindowState::kMinimized);
  // This goes past the toolkit, so State has to ask the window rather than remember the last
  // SetState.
  window.showNormal();
  EXPECT_EQ(toolkit.State(), WindowState::kNormal);
}

}  // namespace
}  // namespace tidewatch::window::qt
