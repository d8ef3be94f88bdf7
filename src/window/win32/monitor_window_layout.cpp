// The window at a resolution: every control placed from the design table at the monitor's DPI,
// once when the window is made and again whenever it moves to a monitor of another resolution.
#include <algorithm>
#include <cmath>

#include "window/layout.h"
#include "window/text_rooms.h"
#include "window/win32/monitor_window.h"
#include "window/win32/monitor_window_parts.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {

// Places the window and its controls for one DPI and keeps that DPI, the pixel layout, the fonts
// and the text rooms for later drawing and mouse conversion. The order matters: text rooms are
// measured with the new layout and fonts, the scene is drawn from all three, and then the windows
// move. A DPI change takes the same path, while the size query computes a layout without storing
// it.
void MonitorWindow::LayOutControls(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  layout_ = LayOut(dpi);
  fonts_.Reset(Design(ControlId::Label1).font, dpi);
  GiveTextsTheirRooms();
  RebuildScene();

  RECT outer{};
  GetWindowRect(window_, &outer);
  const POINT at =
      suggested != nullptr ? POINT{suggested->left, suggested->top} : POINT{outer.left, outer.top};
  // SWP_FRAMECHANGED makes the system ask for the client area again, so layout_ must already hold
  // the new frame width.
  SetWindowPos(window_, nullptr, at.x, at.y, layout_.window.outerWidth, layout_.window.outerHeight,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  for (const ControlDesign& design : WindowLayout()) {
    HWND child = Control(design.id);
    if (child == nullptr || child == window_) {
      continue;
    }
    const PixelRect& box = layout_[design.id];
    SetWindowPos(child, nullptr, box.left, box.top, box.width, box.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (design.kind == ControlKind::kLabel) {
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Design()), FALSE);
    }
  }
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

void MonitorWindow::GiveTextsTheirRooms() {
  // One pixel between a number and the caption beside it.
  constexpr double kGap = 1;
  for (const ControlDesign& design : WindowLayout()) {
    textRooms_[static_cast<size_t>(design.id)] = ToRect(layout_[design.id]);
  }
  const auto edges = [](const RECT& rect) {
    return EdgeBox{static_cast<double>(rect.left), static_cast<double>(rect.top),
                   static_cast<double>(rect.right), static_cast<double>(rect.bottom)};
  };
  // Ink is measured from the captions as they stand now; a later SetCaption draws into these same
  // rooms.
  const auto rooms = RoomsOfWrittenTexts(
      [&](ControlId id) { return edges(ToRect(layout_[id])); },
      [&](ControlId id) {
        const ControlDesign& caption = Design(id);
        const std::wstring text = ToWide(WindowText(Control(id)));
        return edges(FitText(ToRect(layout_[id]), text, caption.alignment, fonts_).ink);
      },
      kGap);
  for (const LabelRoom& room : rooms) {
    RECT& rect = textRooms_[static_cast<size_t>(room.label)];
    rect.left = static_cast<LONG>(std::lround(room.room.left));
    // A right edge that rounds below the left is raised to it: 40.6 and 40.2 give 41 and 41, an
    // empty room and not an inverted one.
    rect.right = std::max(rect.left, static_cast<LONG>(std::lround(room.room.right)));
  }
}

LRESULT MonitorWindow::OnDpiChanged(WPARAM wParam, const RECT& suggested) {
  LayOutControls(LOWORD(wParam), &suggested);
  return 0;
}

// Leaves dpi_ and layout_ alone, because the window still has its old DPI here; TRUE makes the
// system use this size.
LRESULT MonitorWindow::OnGetDpiScaledSize(WPARAM dpi, SIZE& size) {
  const PixelLayout scaled = LayOut(static_cast<int>(dpi));
  size.cx = scaled.window.outerWidth;
  size.cy = scaled.window.outerHeight;
  return TRUE;
}

}  // namespace tidewatch::window::win32
