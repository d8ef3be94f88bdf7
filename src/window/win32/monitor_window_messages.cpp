// The window procedures of the frame and of the title strip: each message is handed to the
// method of the file that deals with it, and the few handled here are the ones that belong to
// no other part (drawing an owner-drawn control, the timers, the end of the window).
#include "window/win32/monitor_window.h"
#include "window/win32/monitor_window_parts.h"

namespace tidewatch::window::win32 {
namespace {

template <typename Target>
Target* Self(HWND hwnd, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Target*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return self;
  }
  return reinterpret_cast<Target*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

// The window procedures hand each message to a method and let no exception out.
LRESULT CALLBACK MonitorWindow::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MonitorWindow* self = Self<MonitorWindow>(hwnd, message, lParam);
  if (self == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  try {
    if (message == BringBackMessage()) {
      return self->OnBringBack();
    }
    switch (message) {
      case WM_NCCALCSIZE:
        return self->OnFrameNcCalcSize(wParam, lParam);
      case WM_NCPAINT:
        return self->OnFrameNcPaint();
      case WM_NCACTIVATE:
        return TRUE;  // nothing of the frame changes with activation
      case WM_ERASEBKGND:
        return 1;  // the whole client area is painted from the scene
      case WM_PAINT:
        return self->OnFramePaint();
      case WM_PRINTCLIENT:
        return self->OnFramePrintClient(reinterpret_cast<HDC>(wParam));
      case WM_DRAWITEM:
        return self->OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      case WM_TIMER:
        return self->OnTimer(wParam);
      case WM_SIZE:
        return self->OnSize(wParam);
      case kTaskbarEntryMessage:
        return self->OnTaskbarEntry(wParam);
      case WM_DPICHANGED:
        return self->OnDpiChanged(wParam, *reinterpret_cast<const RECT*>(lParam));
      case WM_GETDPISCALEDSIZE:
        return self->OnGetDpiScaledSize(wParam, *reinterpret_cast<SIZE*>(lParam));
      case WM_SYSCOLORCHANGE:
        return self->OnSysColorChange();
      case WM_DISPLAYCHANGE:
        return self->OnScreensChanged();
      case WM_SETTINGCHANGE:
        if (wParam == SPI_SETWORKAREA) {
          self->OnScreensChanged();
        }
        break;
      case WM_WINDOWPOSCHANGED:
        self->OnWindowPosChanged();
        break;  // the system's handling sends the window its size and move
      case WM_DESTROY:
        return self->OnDestroy();
      default:
        break;
    }
  } catch (...) {
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MonitorWindow::StripProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MonitorWindow* self = Self<MonitorWindow>(hwnd, message, lParam);
  if (self == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  try {
    switch (message) {
      case WM_NCCALCSIZE:
        return self->OnStripNcCalcSize(wParam, lParam);
      case WM_NCPAINT:
        return self->OnStripNcPaint(hwnd);
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        return self->OnStripPaint(hwnd);
      case WM_DRAWITEM:
        return self->OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      case WM_COMMAND:
        return self->OnCommand(wParam);
      default:
        break;
    }
  } catch (...) {
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT MonitorWindow::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const std::optional<ControlId> id = FromChildId(static_cast<int>(item.CtlID));
  if (!id) {
    return FALSE;
  }
  if (item.CtlType == ODT_STATIC) {
    DrawLabel(item, *id);
  } else if (item.CtlType == ODT_BUTTON) {
    DrawGlyph(item, *id);
  }
  return TRUE;
}

LRESULT MonitorWindow::OnTimer(WPARAM timerId) {
  // WM_TIMER comes whenever the queue is otherwise empty, also in the passes of events inside
  // the same timer's handler; such a tick is dropped, as Qt drops it.
  const std::optional<ControlId> id = FromChildId(static_cast<int>(timerId));
  if (id == ControlId::Timer1) {
    ticks_.Run(*id, [this] { Dispatch([](FfrmMain& form) { form.Timer1_Timer(); }); });
  } else if (id == ControlId::Timer2) {
    ticks_.Run(*id, [this] { Dispatch([](FfrmMain& form) { form.Timer2_Timer(); }); });
  }
  return 0;
}

LRESULT MonitorWindow::OnDestroy() {
  // Closed by the desktop (the window offers no way of its own): the program ends with it.
  if (!destroying_) {
    PostQuitMessage(0);
  }
  window_ = nullptr;
  return 0;
}

}  // namespace tidewatch::window::win32
