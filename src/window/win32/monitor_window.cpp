// The window class and its procedures: the window and its controls are made here from the
// design table, and every message is handed to the method of the file that deals with it.
#include "window/win32/monitor_window.h"

#include <stdexcept>

#include "window/captions.h"
#include "window/layout.h"
#include "window/win32/monitor_window_parts.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {
namespace {

constexpr wchar_t kFrameClass[] = L"TidewatchMeter";
constexpr wchar_t kStripClass[] = L"TidewatchTitleStrip";
constexpr int kFirstChildId = 100;
constexpr int kProgramIconId = 1;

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

int MonitorWindow::ChildId(ControlId id) {
  return kFirstChildId + static_cast<int>(id);
}

std::optional<ControlId> MonitorWindow::FromChildId(int childId) {
  const int index = childId - kFirstChildId;
  if (index < 0 || index >= kControlCount) {
    return std::nullopt;
  }
  return static_cast<ControlId>(index);
}

MonitorWindow::MonitorWindow(HINSTANCE instance) : instance_(instance), artwork_(instance) {
  RegisterClasses();
  // Sized by the first layout, once the window knows the resolution of its monitor. Its text is
  // the title strip's, which the window does not draw: the task bar, the window switcher and
  // screen readers show it.
  const std::wstring title = ToWide(Design(ControlId::lblType).text);
  window_ =
      CreateWindowExW(WS_EX_TOOLWINDOW, kFrameClass, title.c_str(), WS_POPUP | WS_CLIPCHILDREN, 0,
                      0, 0, 0, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) {
    throw std::runtime_error("the system refused the window");
  }
  CreateControls();
  const UINT dpi = GetDpiForWindow(window_);
  LayOutControls(dpi != 0 ? static_cast<int>(dpi) : kDesignDpi, nullptr);
}

MonitorWindow::~MonitorWindow() {
  destroying_ = true;
  if (window_ != nullptr) {
    DestroyWindow(window_);
  }
}

void MonitorWindow::RegisterClasses() {
  WNDCLASSEXW frame{};
  frame.cbSize = sizeof(frame);
  frame.lpfnWndProc = &MonitorWindow::FrameProc;
  frame.hInstance = instance_;
  frame.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kProgramIconId));
  frame.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kProgramIconId),
                                                IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), 0));
  frame.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  frame.lpszClassName = kFrameClass;
  WNDCLASSEXW strip = frame;
  strip.lpfnWndProc = &MonitorWindow::StripProc;
  strip.hIcon = nullptr;
  strip.hIconSm = nullptr;
  strip.lpszClassName = kStripClass;
  for (const WNDCLASSEXW* windowClass : {&frame, &strip}) {
    if (RegisterClassExW(windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::runtime_error("the system refused the window class");
    }
  }
}

void MonitorWindow::CreateControls() {
  controls_[static_cast<size_t>(ControlId::FfrmMain)] = window_;
  for (const ControlDesign& design : WindowLayout()) {
    HWND parent = Control(design.container);
    const std::wstring text = ToWide(design.text);
    const auto childMenu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ChildId(design.id)));
    const DWORD visible = design.visible ? WS_VISIBLE : 0;
    HWND child = nullptr;
    switch (design.kind) {
      case ControlKind::kWindow:
      case ControlKind::kLine:
        break;  // the window itself; lines are drawn with the background
      case ControlKind::kPictureBox:
        child = CreateWindowExW(0, kStripClass, L"", WS_CHILD | WS_CLIPCHILDREN | visible, 0, 0, 0,
                                0, parent, childMenu, instance_, this);
        break;
      case ControlKind::kLabel: {
        // Owner-drawn, so the background shows between the letters and a long text is drawn
        // narrower; the window text stays the caption for everyone who reads it.
        const DWORD notify = design.id == ControlId::lblType ? SS_NOTIFY : 0;
        child =
            CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | SS_OWNERDRAW | notify | visible,
                            0, 0, 0, 0, parent, childMenu, instance_, nullptr);
        if (child != nullptr && design.id == ControlId::lblType) {
          Subclass(child, &MonitorWindow::TitleLabelProc);
        }
        break;
      }
      case ControlKind::kImage:
        if (design.picture == Picture::kBackground) {
          break;  // drawn under the labels
        }
        child = CreateGlyph(design, parent, childMenu);
        break;
      case ControlKind::kTimer:
        SetTimer(window_, static_cast<UINT_PTR>(ChildId(design.id)),
                 static_cast<UINT>(design.timerIntervalMs), nullptr);
        break;
    }
    if (child == nullptr &&
        (design.kind == ControlKind::kPictureBox || design.kind == ControlKind::kLabel ||
         (design.kind == ControlKind::kImage && design.picture != Picture::kBackground))) {
      throw std::runtime_error("the system refused a control of the window");
    }
    if (child != nullptr) {
      controls_[static_cast<size_t>(design.id)] = child;
    }
  }
  OrderForScreenReaders();
}

void MonitorWindow::OrderForScreenReaders() {
  // Screen readers take the children in their z-order and name a control by the label just
  // before it: the title strip comes first, its title first in it, and each number right after
  // its caption. The labels draw the same picture where they overlap, so the order shows not.
  constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  SetWindowPos(Control(ControlId::Picture1), HWND_TOP, 0, 0, 0, 0, kOrderOnly);
  SetWindowPos(Control(ControlId::lblType), HWND_TOP, 0, 0, 0, 0, kOrderOnly);
  for (const CaptionedValue& named : kCaptionedValues) {
    SetWindowPos(Control(named.value), Control(named.caption), 0, 0, 0, 0, kOrderOnly);
  }
}

void MonitorWindow::Subclass(HWND control, WNDPROC procedure) {
  const std::optional<ControlId> id = FromChildId(GetDlgCtrlID(control));
  if (!id) {
    return;
  }
  SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ownProcs_[static_cast<size_t>(*id)] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

MonitorWindow* MonitorWindow::OwnerOf(HWND control) {
  return reinterpret_cast<MonitorWindow*>(GetWindowLongPtrW(control, GWLP_USERDATA));
}

LRESULT MonitorWindow::CallOwnProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) const {
  const std::optional<ControlId> id = FromChildId(GetDlgCtrlID(control));
  const WNDPROC own = id ? ownProcs_[static_cast<size_t>(*id)] : nullptr;
  return own != nullptr ? CallWindowProcW(own, control, message, wParam, lParam)
                        : DefWindowProcW(control, message, wParam, lParam);
}

void MonitorWindow::Connect(FfrmMain& form) {
  form_ = &form;
}

void MonitorWindow::Show() {
  if (minimizedHidden_) {
    minimizedHidden_ = false;
    ShowWindow(window_, SW_SHOWMINNOACTIVE);
  } else {
    ShowWindow(window_, SW_SHOWNORMAL);
  }
  UpdateWindow(window_);
}

RECT MonitorWindow::OuterRect() const {
  if (IsIconic(window_)) {
    return normalRect_;
  }
  RECT outer{};
  GetWindowRect(window_, &outer);
  return outer;
}

void MonitorWindow::MoveTo(int x, int y) {
  if (IsIconic(window_)) {
    OffsetRect(&normalRect_, x - normalRect_.left, y - normalRect_.top);
    return;
  }
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window procedures hand each message to a method and let no exception out.
LRESULT CALLBACK MonitorWindow::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MonitorWindow* self = Self<MonitorWindow>(hwnd, message, lParam);
  if (self == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  try {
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
