// The two glyphs: owner-drawn buttons named by their tooltips, that the keyboard does not press
// and whose clicks go to the form.
#include <windows.h>

#include <commctrl.h>
#include <windowsx.h>

#include "window/layout.h"
#include "window/win32/common_controls.h"
#include "window/win32/monitor_window.h"
#include "window/win32/monitor_window_parts.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {

HWND MonitorWindow::CreateGlyph(const ControlDesign& design, HWND parent, HMENU childMenu) {
  // A button named by its tooltip, so that it reads as "Minimize" or "Exit".
  HWND glyph = CreateWindowExW(0, L"BUTTON", ToWide(design.tooltip).c_str(),
                               WS_CHILD | BS_OWNERDRAW | (design.visible ? WS_VISIBLE : 0), 0, 0, 0,
                               0, parent, childMenu, instance_, nullptr);
  if (glyph != nullptr) {
    Subclass(glyph, &MonitorWindow::GlyphProc);
  }
  return glyph;
}

void MonitorWindow::AddGlyphTooltips() {
  const CommonControlsScope currentLook;
  HMODULE commonControls = LoadLibraryW(L"comctl32.dll");
  if (commonControls == nullptr) {
    return;
  }
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init = reinterpret_cast<InitFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(commonControls, "InitCommonControlsEx")));
  const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
  if (init == nullptr || !init(&controls)) {
    return;
  }
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  if (tooltip_ != nullptr) {
    for (ControlId glyph : {ControlId::Image1, ControlId::Image2}) {
      std::wstring tip = ToWide(Design(glyph).tooltip);
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof(tool);
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = Control(ControlId::Picture1);
      tool.uId = reinterpret_cast<UINT_PTR>(Control(glyph));
      tool.lpszText = tip.data();
      SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
}

LRESULT CALLBACK MonitorWindow::GlyphProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MonitorWindow* self = OwnerOf(hwnd);
  if (self == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      // The window has no keyboard interface: a glyph that took the focus with a click is not
      // pressed by the space bar.
      return 0;
    case WM_MOUSEMOVE:
      if (self->tooltip_ == nullptr) {
        self->AddGlyphTooltips();
        if (self->tooltip_ != nullptr) {
          // The tooltip follows the glyphs' mouse from now on; this first move it is told of.
          MSG move{hwnd, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
          const DWORD at = GetMessagePos();
          move.pt =
              POINT{GET_X_LPARAM(static_cast<LPARAM>(at)), GET_Y_LPARAM(static_cast<LPARAM>(at))};
          SendMessageW(self->tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
        }
      }
      return self->CallOwnProc(hwnd, message, wParam, lParam);
    default:
      return self->CallOwnProc(hwnd, message, wParam, lParam);
  }
}

void MonitorWindow::DrawGlyph(const DRAWITEMSTRUCT& item, ControlId id) {
  artwork_.Draw(item.hDC, Design(id).picture, item.rcItem);
}

LRESULT MonitorWindow::OnCommand(WPARAM wParam) {
  if (HIWORD(wParam) != BN_CLICKED) {
    return 0;
  }
  const std::optional<ControlId> id = FromChildId(LOWORD(wParam));
  if (id == ControlId::Image1) {
    Dispatch([](FfrmMain& form) { form.Image1_Click(); });
  } else if (id == ControlId::Image2) {
    Dispatch([](FfrmMain& form) { form.Image2_Click(); });
  }
  return 0;
}

}  // namespace tidewatch::window::win32
