// Two screens side by side, the primary one away from the desktop's origin (the offscreen
// platform's screen configuration, two_screens.json; it makes the leftmost screen the primary):
// the window opens at the primary's bottom-right corner, and a change of the screens brings back
// a window that was left on neither.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "stats/c_ip_helper.h"
#include "window/ffrm_main.h"
#include "window/form_events.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"

namespace tidewatch::window::qt {
namespace {

class TwoScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run with two_screens.json";
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(-1024, 256, 1024, 768));
  }

  // The user's drag of the title by whole pixels, 15 twips each.
  void DragTo(QPoint target) {
    const QPoint by = target - window.pos();
    form.lblType_MouseDown(kLeftButton, 0, 300, 90);
    form.lblType_MouseMove(kLeftButton, 0, static_cast<float>(300 + 15 * by.x()),
                           static_cast<float>(90 + 15 * by.y()));
    form.lblType_MouseUp(kLeftButton, 0, 0, 0);
    ASSERT_EQ(window.pos(), target);
  }

  MonitorWindow window;
  QtToolkit toolkit{window};
  // No reader: start-up's placement and the screens' handler do not need one.
  FfrmMain form{toolkit, {u",", u"."}, [] { return std::shared_ptr<stats::CIpHelper>(); }};
};

TEST_F(TwoScreens, WorkAreasAreThoseOfBothScreensInDesktopCoordinates) {
  const ScreenArea primary = toolkit.PrimaryWorkArea();
  EXPECT_EQ(primary.left, -15360);
  EXPECT_EQ(primary.top, 3840);
  EXPECT_EQ(primary.right, 0);
  EXPECT_EQ(primary.bottom, 15360);
  const std::vector<ScreenArea> areas = toolkit.WorkAreas();
  ASSERT_EQ(areas.size(), 2u);
  const ScreenArea& second = areas[0].left == 0 ? areas[0] : areas[1];
  EXPECT_EQ(second.top, 0);
  EXPECT_EQ(second.right, 19200);
  EXPECT_EQ(second.bottom, 15360);
}

TEST_F(TwoScreens, OpensAtThePrimaryScreensBottomRight) {
  form.Form_Load();
  // 0 - 3150 - 10 twips and 15360 - 1185 - 20 twips, to whole pixels.
  EXPECT_EQ(window.pos(), QPoint(-211, 944));
}

TEST_F(TwoScreens, AChangeOfTheScreensBringsBackOnlyADraggedWindowOnNeither) {
  form.Form_Load();
  DragTo(QPoint(300, 200));  // on the second screen: it stays
  form.Screens_Changed();
  EXPECT_EQ(window.pos(), QPoint(300, 200));
  DragTo(QPoint(-800, 100));  // above the primary, left of the second screen
  form.Screens_Changed();
  EXPECT_EQ(window.pos(), QPoint(-211, 944));
}

}  // namespace
}  // namespace tidewatch::window::qt
