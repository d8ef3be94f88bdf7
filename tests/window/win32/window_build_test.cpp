// The Win32 window as the system sees it, under Wine's null display driver: every control a
// child window at its designed rectangle at each resolution, labels whose window text is their
// caption, the window's styles and task-bar state, the timers, one pass of pending events, and
// the title drag and the glyphs driven through the messages the system would send.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pass_depth_toolkit.h"
#include "scripted_table_source.h"
#include "stats/c_ip_helper.h"
#include "stats/meter_periods.h"
#include "window/ffrm_main.h"
#include "window/layout.h"
#include "window/pixel_layout.h"
#include "window/win32/monitor_window.h"
#include "window/win32/win32_toolkit.h"
#include "window_fixture.h"

namespace tidewatch::window::win32 {
namespace {

using namespace std::chrono_literals;
using testing::Row;
using testing::Rows;
using testing::ScriptedTableSource;
using testing::TableScript;

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// A control's rectangle in its parent's client area.
PixelRect PlacedRect(HWND hwnd) {
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&outer), 2);
  return {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
}

std::string Name(ControlId id) {
  return std::string(ControlName(id));
}

// Every control that is a child window sits where the layout at `dpi` puts it.
void ExpectLaidOutAt(const MonitorWindow& window, int dpi) {
  const PixelLayout layout = LayOut(dpi);
  RECT outer{};
  GetWindowRect(window.Handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, layout.window.outerWidth) << dpi;
  EXPECT_EQ(outer.bottom - outer.top, layout.window.outerHeight) << dpi;
  RECT client{};
  GetClientRect(window.Handle(), &client);
  EXPECT_EQ(client.right, layout.window.clientWidth) << dpi;
  EXPECT_EQ(client.bottom, layout.window.clientHeight) << dpi;
  for (const ControlDesign& design : WindowLayout()) {
    HWND control = window.Control(design.id);
    if (control == nullptr || control == window.Handle()) {
      continue;
    }
    EXPECT_EQ(PlacedRect(control), layout[design.id]) << Name(design.id) << " at " << dpi;
  }
  // The strip's inner area, which holds and clips its controls.
  RECT inner{};
  GetClientRect(window.Control(ControlId::Picture1), &inner);
  const PixelRect& strip = layout[ControlId::Picture1];
  EXPECT_EQ(inner.right, strip.width - 2 * layout.window.stripBorder) << dpi;
  EXPECT_EQ(inner.bottom, strip.height - 2 * layout.window.stripBorder) << dpi;
}

// The window's client area as drawn: the background, and every label on it drawn into the
// picture through the message the system sends an owner-drawn label's parent to paint it.
struct ClientPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFFu; }
};

// The client area's picture as `draw` paints it into a bitmap of that size.
template <typename Draw>
ClientPicture DrawnInto(const MonitorWindow& window, Draw&& draw) {
  const PixelLayout& layout = window.Layout();
  ClientPicture picture;
  picture.width = layout.window.clientWidth;
  picture.height = layout.window.clientHeight;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ previous = SelectObject(dc, bitmap);
  draw(dc);
  GdiFlush();
  const auto* first = static_cast<const uint32_t*>(bits);
  picture.pixels.assign(first, first + picture.width * picture.height);
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return picture;
}

ClientPicture Picture(const MonitorWindow& window) {
  return DrawnInto(window, [&window](HDC dc) {
    SendMessageW(window.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    for (const ControlDesign& design : WindowLayout()) {
      if (design.kind != ControlKind::kLabel || !design.visible ||
          design.container != ControlId::FfrmMain) {
        continue;
      }
      const PixelRect& box = window.Layout()[design.id];
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_STATIC;
      item.CtlID = static_cast<UINT>(MonitorWindow::ChildId(design.id));
      item.itemAction = ODA_DRAWENTIRE;
      item.hwndItem = window.Control(design.id);
      item.hDC = dc;
      GetClientRect(item.hwndItem, &item.rcItem);
      SetViewportOrgEx(dc, box.left, box.top, nullptr);
      SendMessageW(window.Handle(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    }
    SetViewportOrgEx(dc, 0, 0, nullptr);
  });
}

// What the window shows on screen in its client area, read back from its own DC.
ClientPicture OnScreen(const MonitorWindow& window) {
  return DrawnInto(window, [&window](HDC dc) {
    const PixelLayout& layout = window.Layout();
    HDC screen = GetDCEx(window.Handle(), nullptr, DCX_CACHE);
    BitBlt(dc, 0, 0, layout.window.clientWidth, layout.window.clientHeight, screen, 0, 0, SRCCOPY);
    ReleaseDC(window.Handle(), screen);
  });
}

// WM_TIMER comes whenever the queue is empty, also in the passes of events inside a refresh:
// a Timer1 tick that falls due while a refresh's read blocks must be dropped, as Qt drops it,
// or every refresh would start the next inside itself and never return. Timer2 is stopped, so
// no other handler nests a refresh.
TEST(Win32TimerContract, ATickDueDuringItsOwnHandlerIsDropped) {
  MonitorWindow window{GetModuleHandleW(nullptr)};
  Win32Toolkit toolkit(window);
  window::testing::PassDepthToolkit depth(toolkit);
  auto script = std::make_shared<TableScript>();
  script->standing = Rows({Row(24, 1000, 2000)});
  std::vector<int> readDepths;
  FfrmMain form(depth, RegionalSeparators{}, [&] {
    return std::make_shared<stats::CIpHelper>(std::make_unique<ScriptedTableSource>(script),
                                              nullptr);
  });
  KillTimer(window.Handle(), static_cast<UINT_PTR>(MonitorWindow::ChildId(ControlId::Timer2)));
  window.Connect(form);
  form.Form_Load();
  script->onRead = [&] {
    readDepths.push_back(depth.depth);
    if (depth.depth > 0) {  // nested: stop the timer, or the nesting would never end
      KillTimer(window.Handle(), static_cast<UINT_PTR>(MonitorWindow::ChildId(ControlId::Timer1)));
      return;
    }
    Sleep(700);
  };
  const auto end = std::chrono::steady_clock::now() + 6s;
  while (readDepths.size() < 4 && std::chrono::steady_clock::now() < end) {
    Pump(50ms);
  }
  ASSERT_GE(readDepths.size(), 4U) << "Timer1 goes on ticking";
  EXPECT_EQ(depth.depth, 0);
  for (size_t read = 0; read < readDepths.size(); ++read) {
    EXPECT_EQ(readDepths[read], 0) << "read " << read << " ran nested in a refresh";
  }
}

TEST_F(Win32WindowTest, BuildsEveryControlFromTheDesign) {
  const HWND frame = window.Handle();
  const LONG_PTR style = GetWindowLongPtrW(frame, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(frame, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX));
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << "no task-bar button";
  EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
  EXPECT_FALSE(exStyle & WS_EX_TOPMOST) << "an ordinary window, not kept above others";
  EXPECT_FALSE(IsWindowVisible(frame)) << "built hidden";
  // The window text is the title strip's as designed; the window draws no caption of its own.
  EXPECT_EQ(TextOf(frame), L"Tidewatch:");

  for (const ControlDesign& design : WindowLayout()) {
    HWND control = window.Control(design.id);
    SCOPED_TRACE(Name(design.id));
    switch (design.kind) {
      case ControlKind::kLabel: {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ClassOf(control), L"Static");
        EXPECT_EQ(TextOf(control), std::wstring(design.text.begin(), design.text.end()));
        EXPECT_EQ(GetDlgCtrlID(control), MonitorWindow::ChildId(design.id));
        EXPECT_EQ((GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0, design.visible);
        const HWND parent = GetParent(control);
        EXPECT_EQ(parent, design.container == ControlId::Picture1
                              ? window.Control(ControlId::Picture1)
                              : frame);
        break;
      }
      case ControlKind::kImage:
        if (design.picture == Picture::kBackground) {
          EXPECT_EQ(control, nullptr) << "drawn under the labels";
        } else {
          ASSERT_NE(control, nullptr);
          EXPECT_EQ(ClassOf(control), L"Button");
          // A screen reader names a button by its window text: "Minimize", "Exit".
          EXPECT_EQ(TextOf(control), std::wstring(design.tooltip.begin(), design.tooltip.end()));
          EXPECT_EQ(GetParent(control), window.Control(ControlId::Picture1));
        }
        break;
      case ControlKind::kLine:
      case ControlKind::kTimer:
        EXPECT_EQ(control, nullptr);
        break;
      case ControlKind::kPictureBox:
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetParent(control), frame);
        break;
      case ControlKind::kWindow:
        EXPECT_EQ(control, frame);
        break;
    }
  }
  ExpectLaidOutAt(window, window.Dpi());
}

HWND TooltipOfThisThread() {
  HWND tooltip = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM found) {
        if (ClassOf(hwnd) == TOOLTIPS_CLASSW) {
          *reinterpret_cast<HWND*>(found) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tooltip));
  return tooltip;
}

// The tooltip is made as the pointer first comes over a glyph, and holds both glyphs' tips.
TEST_F(Win32WindowTest, GivesTheGlyphsTheirTooltipsOnTheFirstHover) {
  EXPECT_EQ(TooltipOfThisThread(), nullptr) << "a tooltip before any hover";
  SendMessageW(window.Control(ControlId::Image2), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  HWND tooltip = TooltipOfThisThread();
  ASSERT_NE(tooltip, nullptr);
  // Another hover makes no second one.
  SendMessageW(window.Control(ControlId::Image1), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  int tooltips = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM count) {
        *reinterpret_cast<int*>(count) += ClassOf(hwnd) == TOOLTIPS_CLASSW;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tooltips));
  EXPECT_EQ(tooltips, 1);
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 2);
  for (ControlId glyph : {ControlId::Image1, ControlId::Image2}) {
    wchar_t text[80] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window.Control(ControlId::Picture1);
    tool.uId = reinterpret_cast<UINT_PTR>(window.Control(glyph));
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
    const std::u16string_view expected = Design(glyph).tooltip;
    EXPECT_EQ(std::wstring(text), std::wstring(expected.begin(), expected.end()));
  }
}

TEST_F(Win32WindowTest, LaysEverythingOutAgainWhenTheResolutionChanges) {
  for (int dpi : {144, 192, 120, 96}) {
    const PixelLayout layout = LayOut(dpi);
    RECT suggested{40, 30, 40 + layout.window.outerWidth, 30 + layout.window.outerHeight};
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window.Dpi(), dpi);
    ExpectLaidOutAt(window, dpi);
    RECT outer{};
    GetWindowRect(window.Handle(), &outer);
    EXPECT_EQ(outer.left, 40) << "at the place the system suggests";
    EXPECT_EQ(outer.top, 30);
    // The fonts are made anew for the resolution.
    LOGFONTW font{};
    const auto handle =
        reinterpret_cast<HFONT>(SendMessageW(window.Control(ControlId::lblSent), WM_GETFONT, 0, 0));
    ASSERT_NE(GetObjectW(handle, sizeof(font), &font), 0);
    EXPECT_EQ(font.lfHeight, -std::lround(8.25 * dpi / 72)) << dpi;
    // Twips stay twips: the window's size reads the same at every resolution, give or take
    // the rounding of the client area and the frame to whole pixels (at 144 dpi 109.5 and
    // twice 4.5 pixels each round up).
    EXPECT_NEAR(toolkit.Width(), 3150, 2 * 1440.0 / dpi) << dpi;
    EXPECT_NEAR(toolkit.Height(), 1185, 2 * 1440.0 / dpi) << dpi;
  }
}

TEST_F(Win32WindowTest, StartsUpThroughTheToolkit) {
  form.Form_Load();
  // Placed 10 and 20 twips from the screen's right and bottom edges.
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  RECT outer{};
  GetWindowRect(window.Handle(), &outer);
  EXPECT_EQ(outer.left, std::lround((screenWidth * 15.0 - 3150 - 10) / 15));
  EXPECT_EQ(outer.top, std::lround((screenHeight * 15.0 - 1185 - 20) / 15));
  EXPECT_EQ(TextOf(window.Control(ControlId::lblType)), L"Tidewatch: Loopback");
  EXPECT_EQ(TextOf(window.Control(ControlId::lblRecv)), L"1,000,000");
  EXPECT_EQ(TextOf(window.Control(ControlId::lblSent)), L"2,500");
  EXPECT_EQ(TextOf(window.Control(ControlId::Label5)), L"1,000,000") << "hidden, yet read back";
  EXPECT_EQ(TextOf(window.Control(ControlId::Label6)), L"2,500");
}

TEST_F(Win32WindowTest, TimersRunFromTheStartAlsoHiddenAndMinimized) {
  window.Connect(form);
  form.Form_Load();
  const int readsAfterStart = script->reads;
  // Timer1 refreshes the totals every refresh period, before the window was ever shown.
  Pump(2 * stats::kRefreshPeriod + 200ms);
  EXPECT_GE(script->reads - readsAfterStart, 2);
  script->standing = Rows({Row(24, 3000000, 2500)});
  window.Show();
  toolkit.SetState(WindowState::kMinimized);
  Pump(stats::kMeterPeriod + 300ms);
  EXPECT_EQ(TextOf(window.Control(ControlId::lblRecv)), L"3,000,000") << "refreshed minimized";
  // Timer2 has ticked too: the rate label left its designed "0,0".
  EXPECT_NE(TextOf(window.Control(ControlId::Label9)), L"0,0");
}

TEST_F(Win32WindowTest, OnePassOfPendingEventsKeepsTheQuitItMeets) {
  window.Connect(form);
  form.Form_Load();
  const int reads = script->reads;
  // A timer tick waiting in the queue runs in the pass; the quit behind it stays for the loop
  // further out, with its exit code.
  PostMessageW(window.Handle(), WM_TIMER, MonitorWindow::ChildId(ControlId::Timer1), 0);
  PostQuitMessage(7);
  toolkit.ProcessPendingEvents();
  EXPECT_EQ(script->reads, reads + 1);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
}

TEST_F(Win32WindowTest, MinimizedItHasATaskBarEntryRestoredNone) {
  window.Connect(form);
  window.Show();
  const HWND frame = window.Handle();
  // There is no keyboard interface: the space bar does not press a glyph that has the focus.
  const HWND glyph = window.Control(ControlId::Image1);
  SetFocus(glyph);
  SendMessageW(glyph, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(glyph, WM_CHAR, L' ', 0);
  SendMessageW(glyph, WM_KEYUP, VK_SPACE, 0);
  Pump(50ms);
  EXPECT_FALSE(IsIconic(frame));
  // The minimize glyph, clicked.
  SendMessageW(window.Control(ControlId::Image1), BM_CLICK, 0, 0);
  Pump(50ms);
  EXPECT_TRUE(IsIconic(frame));
  EXPECT_EQ(toolkit.State(), WindowState::kMinimized);
  LONG_PTR exStyle = GetWindowLongPtrW(frame, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
  EXPECT_FALSE(exStyle & WS_EX_TOOLWINDOW);
  // Restored by the desktop's means (its task bar), not the program's.
  ShowWindow(frame, SW_RESTORE);
  Pump(50ms);
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_EQ(toolkit.State(), WindowState::kNormal);
  exStyle = GetWindowLongPtrW(frame, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
  EXPECT_TRUE(IsWindowVisible(frame));
  // Minimized by the desktop too, it gets its entry.
  ShowWindow(frame, SW_MINIMIZE);
  Pump(50ms);
  EXPECT_TRUE(GetWindowLongPtrW(frame, GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

TEST_F(Win32WindowTest, DragsByTheTitleLabelWithTheLeftButtonAlone) {
  window.Connect(form);
  window.Show();
  toolkit.SetLeft(1500);  // 100 pixels at 96 dpi
  toolkit.SetTop(3000);
  const int dpi = window.Dpi();
  const HWND title = window.Control(ControlId::lblType);
  const auto at = [](int x, int y) { return static_cast<LPARAM>(MAKELPARAM(x, y)); };
  const auto position = [&] {
    RECT outer{};
    GetWindowRect(window.Handle(), &outer);
    return POINT{outer.left, outer.top};
  };
  const POINT start = position();
  EXPECT_EQ(start.x, std::lround(1500.0 * dpi / 1440));

  SendMessageW(title, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 5));
  EXPECT_EQ(GetCapture(), title) << "the drag keeps the pointer";
  EXPECT_FLOAT_EQ(form.AnchorX(), PixelsToTwips(10, dpi));
  // The pointer 30 pixels right and 12 down on the label: the window follows by as much.
  SendMessageW(title, WM_MOUSEMOVE, MK_LBUTTON, at(40, 17));
  POINT moved = position();
  EXPECT_EQ(moved.x - start.x, 30);
  EXPECT_EQ(moved.y - start.y, 12);
  // With the right button down as well, nothing moves.
  SendMessageW(title, WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, at(60, 30));
  EXPECT_EQ(position().x, moved.x);
  EXPECT_EQ(position().y, moved.y);
  SendMessageW(title, WM_LBUTTONUP, 0, at(40, 17));
  EXPECT_EQ(form.AnchorX(), 0.0f);
  EXPECT_EQ(form.AnchorY(), 0.0f);
  EXPECT_NE(GetCapture(), title);

  // Only the title label drags: a press and a move on a caption do nothing.
  const HWND caption = window.Control(ControlId::Label1);
  SendMessageW(caption, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  SendMessageW(caption, WM_MOUSEMOVE, MK_LBUTTON, at(25, 15));
  EXPECT_EQ(position().x, moved.x);
  EXPECT_EQ(position().y, moved.y);
}

TEST_F(Win32WindowTest, NumbersStayWholeAndOffTheCaptions) {
  // The largest texts the meter can write: totals of ten digits with a sign, rates of the
  // largest interval it can hold.
  const std::pair<ControlId, const char16_t*> largest[] = {
      {ControlId::lblSent, u"-2,147,483,648"}, {ControlId::lblRecv, u"-2,147,483,648"},
      {ControlId::Label10, u"-1,073,741.8"},   {ControlId::Label9, u"1,073,741.8"},
      {ControlId::Label7, u"8,589.9"},         {ControlId::Label8, u"8,589.9"},
  };
  window.Show();
  for (int dpi : {96, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const PixelLayout layout = LayOut(dpi);
    RECT suggested{0, 0, layout.window.outerWidth, layout.window.outerHeight};
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    for (const auto& [label, text] : largest) {
      toolkit.SetCaption(label, u"0,0");
    }
    const ClientPicture atRest = Picture(window);
    // Where each caption's letters lie: what goes when the caption is emptied.
    std::vector<std::pair<ControlId, std::vector<int>>> captionInk;
    for (const ControlDesign& design : WindowLayout()) {
      if (design.kind != ControlKind::kLabel || !design.visible ||
          design.container != ControlId::FfrmMain || WrittenAtRunTime(design.id)) {
        continue;
      }
      toolkit.SetCaption(design.id, u"");
      const ClientPicture without = Picture(window);
      toolkit.SetCaption(design.id, design.text);
      std::vector<int> ink;
      for (size_t i = 0; i < atRest.pixels.size(); ++i) {
        if ((without.pixels[i] & 0xFFFFFFu) != (atRest.pixels[i] & 0xFFFFFFu)) {
          ink.push_back(static_cast<int>(i));
        }
      }
      EXPECT_FALSE(ink.empty()) << Name(design.id) << " has letters";
      captionInk.emplace_back(design.id, std::move(ink));
    }

    for (const auto& [label, text] : largest) {
      toolkit.SetCaption(label, text);
    }
    const ClientPicture busy = Picture(window);
    ASSERT_EQ(busy.pixels.size(), atRest.pixels.size());

    // Every changed pixel lies inside the box of a number that changed.
    int changed = 0;
    for (int y = 0; y < busy.height; ++y) {
      for (int x = 0; x < busy.width; ++x) {
        if (busy.At(x, y) == atRest.At(x, y)) {
          continue;
        }
        ++changed;
        bool inside = false;
        for (const auto& [label, text] : largest) {
          const PixelRect& box = layout[label];
          inside = inside || (x >= box.left && x < box.left + box.width && y >= box.top &&
                              y < box.top + box.height);
        }
        EXPECT_TRUE(inside) << "pixel " << x << "," << y << " outside every number's box";
      }
    }
    EXPECT_GT(changed, 0);
    // And every caption's letters are as they were at rest, pixel for pixel.
    for (const auto& [caption, ink] : captionInk) {
      int touched = 0;
      for (int i : ink) {
        touched += (busy.pixels[static_cast<size_t>(i)] & 0xFFFFFFu) !=
                   (atRest.pixels[static_cast<size_t>(i)] & 0xFFFFFFu);
      }
      EXPECT_EQ(touched, 0) << Name(caption) << ": pixels of its letters changed";
    }
  }
}

// A new number is on screen as soon as its label takes it: in every label's box the window
// shows its picture with the new text, and no control and not the window is left with a region
// to paint, so no paint pass follows to draw it again.
TEST_F(Win32WindowTest, ANewNumberIsOnScreenAtOnceWithNothingLeftToPaint) {
  window.Show();
  Pump(100ms);
  const std::pair<ControlId, const char16_t*> changes[] = {
      {ControlId::Label10, u"1,234.5"},     {ControlId::Label9, u"98.7"},
      {ControlId::Label7, u"12.5"},         {ControlId::Label8, u"3,000.1"},
      {ControlId::lblSent, u"1,547,068"},   {ControlId::lblRecv, u"1,398,727,435"},
      {ControlId::Label10, u"1,073,741.8"},  // condensed into its box
      {ControlId::Label10, u"0.0"},
  };
  for (const auto& [label, text] : changes) {
    SCOPED_TRACE(Name(label));
    toolkit.SetCaption(label, text);
    EXPECT_EQ(TextOf(window.Control(label)),
              std::wstring(text, text + std::char_traits<char16_t>::length(text)));
    for (const ControlDesign& design : WindowLayout()) {
      HWND control = window.Control(design.id);
      if (control != nullptr) {
        EXPECT_FALSE(GetUpdateRect(control, nullptr, FALSE)) << Name(design.id) << " to paint";
      }
    }
    const ClientPicture shown = OnScreen(window);
    const ClientPicture drawn = Picture(window);
    // The title strip covers what lies under it, and the client area ends some boxes.
    const PixelRect& strip = window.Layout()[ControlId::Picture1];
    for (const ControlDesign& design : WindowLayout()) {
      if (design.kind != ControlKind::kLabel || !design.visible ||
          design.container != ControlId::FfrmMain) {
        continue;
      }
      const PixelRect& box = window.Layout()[design.id];
      int differ = 0;
      const int bottom = std::min(box.top + box.height, shown.height);
      const int right = std::min(box.left + box.width, shown.width);
      for (int y = std::max(box.top, strip.top + strip.height); y < bottom; ++y) {
        for (int x = std::max(box.left, 0); x < right; ++x) {
          differ += shown.At(x, y) != drawn.At(x, y);
        }
      }
      EXPECT_EQ(differ, 0) << Name(design.id) << ": pixels on screen not as drawn";
    }
  }
}

}  // namespace
}  // namespace tidewatch::window::win32
