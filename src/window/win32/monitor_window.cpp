// The window classes, the window and its controls, made here from the design table; the window
// procedures that hand each message on are in monitor_window_messages.cpp.
#include "window/win32/monitor_window.h"

#include <stdexcept>

#include "window/captions.h"
#include "window/layout.h"
#include "window/win32/monitor_window_parts.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {
namespace {

constexpr wchar_t kStripClass[] = L"TidewatchTitleStrip";
constexpr int kFirstChildId = 100;
constexpr int kProgramIconId = 1;

}  // namespace

int MonitorWindow::ChildId(ControlId id) {
  return kFirstChildId + static_cast<int>(id);
}

// The inverse of ChildId, for control and timer ids alike. Id 100 is index 0; 99 gives -1 and so
// no control, as does an index of kControlCount or more.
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
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, title.c_str(), WS_POPUP | WS_CLIPCHILDREN,
                            0, 0, 0, 0, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) {
    throw std::runtime_error("the system refused the window");
  }
  // A second start may run with less privilege than this one (a meter started by the
  // installer's finish page runs as the installer does) and must still reach it.
  ChangeWindowMessageFilterEx(window_, BringBackMessage(), MSGFLT_ALLOW, nullptr);
  CreateControls();
  const UINT dpi = GetDpiForWindow(window_);
  LayOutControls(dpi != 0 ? static_cast<int>(dpi) : kDesignDpi, nullptr);
}

MonitorWindow::~MonitorWindow() {
  // Set before DestroyWindow, which sends WM_DESTROY before it returns: OnDestroy must see the
  // flag, or it would post a quit message. If the desktop closed the window earlier, window_ is
  // already null and nothing is destroyed twice.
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
  frame.lpszClassName = kClassName;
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
  // Only the address is kept, so the form must stay alive for as long as events can be routed to
  // it.
  form_ = &form;
}

void MonitorWindow::Show() {
  // A minimization asked for before the first showing is honoured once, without activating the
  // window; the next call shows it normally.
  if (minimizedHidden_) {
    minimizedHidden_ = false;
    ShowWindow(window_, SW_SHOWMINNOACTIVE);
  } else {
    ShowWindow(window_, SW_SHOWNORMAL);
  }
  // Paints now instead of waiting for the message loop to deliver WM_PAINT.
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

}  // namespace tidewatch::window::win32
