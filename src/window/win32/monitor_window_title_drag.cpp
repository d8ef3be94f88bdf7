// The title label's mouse, which drags the window: its buttons and keys translated for the form,
// with the mouse captured for the length of a drag.
#include <windows.h>

#include <windowsx.h>

#include "window/win32/monitor_window.h"
#include "window/win32/monitor_window_parts.h"

namespace tidewatch::window::win32 {
namespace {

// The key flags of a mouse message become a set of buttons: MK_LBUTTON and MK_RBUTTON together
// give kLeftButton | kRightButton, and no button gives 0.
int ButtonSetOf(WPARAM keys) {
  int set = 0;
  if ((keys & MK_LBUTTON) != 0) {
    set |= kLeftButton;
  }
  if ((keys & MK_RBUTTON) != 0) {
    set |= kRightButton;
  }
  if ((keys & MK_MBUTTON) != 0) {
    set |= kMiddleButton;
  }
  return set;
}

int ShiftSetOf(WPARAM keys) {
  int set = 0;
  if ((keys & MK_SHIFT) != 0) {
    set |= kShiftKey;
  }
  if ((keys & MK_CONTROL) != 0) {
    set |= kCtrlKey;
  }
  // The flags of a mouse message have no bit for Alt, so its state is asked for separately; a
  // negative value means the key is down.
  if (GetKeyState(VK_MENU) < 0) {
    set |= kAltKey;
  }
  return set;
}

}  // namespace

// The second press of a double click comes as a DBLCLK message in place of a DOWN, so both count
// as a press and each release has its press. Messages handled here do not reach the label's own
// procedure.
LRESULT CALLBACK MonitorWindow::TitleLabelProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  MonitorWindow* self = OwnerOf(hwnd);
  if (self == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  try {
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        self->OnTitleMouse(MouseAction::kDown, kLeftButton, wParam, lParam);
        return 0;
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
        self->OnTitleMouse(MouseAction::kDown, kRightButton, wParam, lParam);
        return 0;
      case WM_MBUTTONDOWN:
      case WM_MBUTTONDBLCLK:
        self->OnTitleMouse(MouseAction::kDown, kMiddleButton, wParam, lParam);
        return 0;
      case WM_MOUSEMOVE:
        // A move passes the set of all held buttons, where a press or release passes the one
        // button that changed.
        self->OnTitleMouse(MouseAction::kMove, ButtonSetOf(wParam), wParam, lParam);
        return 0;
      case WM_LBUTTONUP:
        self->OnTitleMouse(MouseAction::kUp, kLeftButton, wParam, lParam);
        return 0;
      case WM_RBUTTONUP:
        self->OnTitleMouse(MouseAction::kUp, kRightButton, wParam, lParam);
        return 0;
      case WM_MBUTTONUP:
        self->OnTitleMouse(MouseAction::kUp, kMiddleButton, wParam, lParam);
        return 0;
      default:
        break;
    }
  } catch (...) {
    return 0;
  }
  return self->CallOwnProc(hwnd, message, wParam, lParam);
}

void MonitorWindow::OnTitleMouse(MouseAction action, int button, WPARAM keys, LPARAM position) {
  HWND label = Control(ControlId::lblType);
  if (action == MouseAction::kDown) {
    SetCapture(label);  // the moves of a drag stay the label's, wherever the pointer goes
  }
  // While the mouse is captured the pointer may be left of or above the label, so the coordinates
  // are read as signed and can be negative.
  const float x = PixelsToTwips(GET_X_LPARAM(position), dpi_);
  const float y = PixelsToTwips(GET_Y_LPARAM(position), dpi_);
  const int shift = ShiftSetOf(keys);
  DispatchTitleMouse(form_, action, button, shift, x, y);
  // The flags of a release no longer hold the released button. With left and right down, letting
  // go of the right leaves MK_LBUTTON set and the capture stays until the left is up too. The
  // form's handler has run by now, so the label may have lost the capture already.
  if (action == MouseAction::kUp && ButtonSetOf(keys) == 0 && GetCapture() == label) {
    ReleaseCapture();
  }
}

}  // namespace tidewatch::window::win32
