// The Win32 window on the screens, under Wine's null display driver: it opens in the primary
// monitor's work area, comes back there when a change of the screens leaves its title strip
// out of reach after a drag (and at every change before one), keeps its place while minimized, and
// its window text follows the title strip.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cmath>
#include <string>

#include "window/captions.h"
#include "window/form_events.h"
#include "window/win32/monitor_window.h"
#include "window_fixture.h"

namespace tidewatch::window::win32 {
namespace {

using namespace std::chrono_literals;

// A work area of the primary monitor set for the test, and the system's own put back after.
class WorkAreaOfTheTest {
 public:
  explicit WorkAreaOfTheTest(RECT area) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_, 0);
    Set(area);
  }
  ~WorkAreaOfTheTest() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0); }
  static void Set(RECT area) { SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0); }

 private:
  RECT saved_{};
};

POINT PlaceOf(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  return POINT{outer.left, outer.top};
}

// The start position in a work area, at 96 dpi: 10 and 20 twips inside its right and bottom.
POINT StartIn(const RECT& work) {
  return POINT{static_cast<LONG>(std::lround((work.right * 15.0 - 3150 - 10) / 15)),
               static_cast<LONG>(std::lround((work.bottom * 15.0 - 1185 - 20) / 15))};
}

class Win32ScreensTest : public Win32WindowTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(window.Dpi(), 96);
    screen = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  // The user's drag of the title to `target`, 15 twips to the pixel: a window the user moved
  // stays where it is left for as long as its title strip can be grabbed.
  void DragTo(POINT target) {
    const POINT from = PlaceOf(window.Handle());
    form.lblType_MouseDown(kLeftButton, 0, 300, 90);
    form.lblType_MouseMove(kLeftButton, 0, static_cast<float>(300 + 15 * (target.x - from.x)),
                           static_cast<float>(90 + 15 * (target.y - from.y)));
    form.lblType_MouseUp(kLeftButton, 0, 0, 0);
  }
  RECT screen{};
};

TEST_F(Win32ScreensTest, OpensAtTheBottomRightOfThePrimaryWorkArea) {
  // A task bar of 40 pixels along the bottom, one of 60 along the right.
  const RECT work{0, 0, screen.right - 60, screen.bottom - 40};
  const WorkAreaOfTheTest taskBars(work);
  ASSERT_EQ(MonitorWindow::PrimaryWorkArea().bottom, work.bottom) << "the system took no area";
  form.Form_Load();
  const POINT at = PlaceOf(window.Handle());
  EXPECT_EQ(at.x, StartIn(work).x);
  EXPECT_EQ(at.y, StartIn(work).y);
}

TEST_F(Win32ScreensTest, AChangeOfTheScreensBringsAWindowOutOfReachBack) {
  window.Connect(form);
  form.Form_Load();
  window.Show();
  const RECT work{0, 0, screen.right, screen.bottom - 40};
  const WorkAreaOfTheTest taskBar(work);
  struct Case {
    const char* what;
    POINT draggedTo;
    UINT message;
    WPARAM wParam;
    bool movesBack;
  };
  // The strip is 204 x 17 pixels from (3, 3) of the window.
  const Case cases[] = {
      {"inside the work area", {100, 100}, WM_DISPLAYCHANGE, 32, false},
      {"more than half of the strip inside", {screen.right - 120, 50}, WM_DISPLAYCHANGE, 32, false},
      {"less than half inside, across", {screen.right - 90, 50}, WM_DISPLAYCHANGE, 32, true},
      {"under the task bar", {200, work.bottom - 5}, WM_SETTINGCHANGE, SPI_SETWORKAREA, true},
      {"off the screen", {-5000, -5000}, WM_DISPLAYCHANGE, 32, true},
      {"off the screen, another setting changed",
       {-5000, -5000},
       WM_SETTINGCHANGE,
       SPI_SETDESKWALLPAPER,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DragTo(c.draggedTo);  // no bounds
    SendMessageW(window.Handle(), c.message, c.wParam, 0);
    const POINT at = PlaceOf(window.Handle());
    const POINT expected = c.movesBack ? StartIn(work) : c.draggedTo;
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);
  }
}

TEST_F(Win32ScreensTest, MinimizedItKeepsAndMovesTheRestoredPlace) {
  window.Connect(form);
  form.Form_Load();
  window.Show();
  window.MoveTo(-5000, -5000);
  toolkit.SetState(WindowState::kMinimized);
  Pump(50ms);
  ASSERT_TRUE(IsIconic(window.Handle()));
  // Read while minimized, the position is the one the window comes back to.
  EXPECT_EQ(toolkit.Left(), -5000 * 15);
  EXPECT_EQ(toolkit.Top(), -5000 * 15);
  // The screens change while it is minimized: it is restored to the start position.
  SendMessageW(window.Handle(), WM_DISPLAYCHANGE, 32, 0);
  EXPECT_TRUE(IsIconic(window.Handle()));
  ShowWindow(window.Handle(), SW_RESTORE);  // by the task bar
  Pump(50ms);
  ASSERT_FALSE(IsIconic(window.Handle()));
  const POINT at = PlaceOf(window.Handle());
  EXPECT_EQ(at.x, StartIn(MonitorWindow::PrimaryWorkArea()).x);
  EXPECT_EQ(at.y, StartIn(MonitorWindow::PrimaryWorkArea()).y);
}

TEST_F(Win32ScreensTest, TheWindowTextFollowsTheTitleStrip) {
  EXPECT_EQ(TextOf(window.Handle()), L"Tidewatch:") << "as built";
  form.Form_Load();
  EXPECT_EQ(TextOf(window.Handle()), L"Tidewatch: Loopback");
  EXPECT_EQ(TextOf(window.Control(ControlId::lblType)), L"Tidewatch: Loopback");
}

TEST_F(Win32ScreensTest, ScreenReadersMeetTheTitleFirstAndEachNumberAfterItsCaption) {
  const HWND strip = window.Control(ControlId::Picture1);
  EXPECT_EQ(GetWindow(window.Handle(), GW_CHILD), strip);
  EXPECT_EQ(GetWindow(strip, GW_CHILD), window.Control(ControlId::lblType));
  for (const CaptionedValue& named : kCaptionedValues) {
    SCOPED_TRACE(std::string(ControlName(named.value)));
    EXPECT_EQ(GetWindow(window.Control(named.value), GW_HWNDPREV), window.Control(named.caption));
  }
  // Moved to another resolution, the order stays.
  RECT suggested{0, 0, 400, 200};
  SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(GetWindow(window.Handle(), GW_CHILD), strip);
  EXPECT_EQ(GetWindow(window.Control(ControlId::lblSent), GW_HWNDPREV),
            window.Control(ControlId::Label1));
}

}  // namespace
}  // namespace tidewatch::window::win32
