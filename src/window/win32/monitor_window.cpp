#include "window/win32/monitor_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "window/layout.h"
#include "window/text_rooms.h"
#include "window/win32/gdi_style.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {
namespace {

constexpr wchar_t kFrameClass[] = L"TidewatchMeter";
constexpr wchar_t kStripClass[] = L"TidewatchTitleStrip";
constexpr int kFirstChildId = 100;
constexpr int kProgramIconId = 1;
// Posted to give or take the task-bar entry once a change of the window state has settled.
constexpr UINT kTaskbarEntryMessage = WM_APP + 1;

template <typename Target>
Target* Self(HWND hwnd, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Target*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return self;
  }
  return reinterpret_cast<Target*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

RECT ToRect(const PixelRect& rect) {
  return RECT{rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
}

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
  if (GetKeyState(VK_MENU) < 0) {
    set |= kAltKey;
  }
  return set;
}

std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return FromWide(text);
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
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterClasses();
  // Sized by the first layout, once the window knows the resolution of its monitor.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kFrameClass, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0,
                            0, nullptr, nullptr, instance_, this);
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
          SetWindowSubclass(child, &MonitorWindow::TitleLabelProc, 0,
                            reinterpret_cast<DWORD_PTR>(this));
        }
        break;
      }
      case ControlKind::kImage:
        if (design.picture == Picture::kBackground) {
          break;  // drawn under the labels
        }
        // A button named by its tooltip, so that it reads as "Minimize" or "Exit".
        child = CreateWindowExW(0, L"BUTTON", ToWide(design.tooltip).c_str(),
                                WS_CHILD | BS_OWNERDRAW | visible, 0, 0, 0, 0, parent, childMenu,
                                instance_, nullptr);
        if (child != nullptr) {
          SetWindowSubclass(child, &MonitorWindow::GlyphProc, 0, 0);
        }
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

void MonitorWindow::RebuildScene() {
  const PixelRect& back = layout_[ControlId::imgBack];
  HDC dc = scene_.Prepare(back.width, back.height);
  if (dc == nullptr || composite_.Prepare(back.width, back.height) == nullptr) {
    return;
  }
  // The face colour shows only where the program lacks its picture.
  const RECT whole = ToRect(back);
  FillRect(dc, &whole, GetSysColorBrush(COLOR_3DFACE));
  artwork_.Draw(dc, Picture::kBackground, whole);
  for (ControlId line : {ControlId::Line1, ControlId::Line2}) {
    const RECT box = ToRect(layout_[line]);
    SetDCBrushColor(dc, ToColorRef(Design(line).foreColor));
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  ComposeLabels(ToRect(back), std::nullopt);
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
    rect.right = std::max(rect.left, static_cast<LONG>(std::lround(room.room.right)));
  }
}

void MonitorWindow::ComposeLabels(const RECT& area, std::optional<ChangedText> changed) {
  HDC dc = composite_.Prepare(0, 0);
  HDC scene = scene_.Prepare(0, 0);
  if (dc == nullptr || scene == nullptr) {
    return;
  }
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, scene, area.left,
         area.top, SRCCOPY);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  for (const ControlDesign& design : WindowLayout()) {
    if (design.kind != ControlKind::kLabel || design.container != ControlId::FfrmMain ||
        !design.visible) {
      continue;
    }
    const size_t index = static_cast<size_t>(design.id);
    const RECT box = ToRect(layout_[design.id]);
    RECT overlap{};
    if (!IntersectRect(&overlap, &box, &area)) {
      continue;
    }
    // A neighbour whose letters lie outside the area shows only background there, which the
    // scene has just put back: it needs no drawing.
    const bool isChanged = changed && changed->label == design.id;
    RECT inkOverlap{};
    if (!changed || isChanged || IntersectRect(&inkOverlap, &inks_[index], &area)) {
      const std::wstring text = isChanged ? changed->text : ToWide(WindowText(Control(design.id)));
      inks_[index] = DrawFittedText(dc, textRooms_[index], text, design.alignment,
                                    ToColorRef(design.foreColor), fonts_);
    }
    if (!isChanged) {
      OffsetRect(&overlap, -box.left, -box.top);
      InvalidateRect(Control(design.id), &overlap, FALSE);
    }
  }
  RestoreDC(dc, saved);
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

std::u16string MonitorWindow::Caption(ControlId label) const {
  HWND control = Control(label);
  if (control == nullptr) {
    throw std::invalid_argument("not a label");
  }
  return WindowText(control);
}

void MonitorWindow::SetCaption(ControlId label, std::u16string_view text) {
  HWND control = Control(label);
  if (control == nullptr) {
    throw std::invalid_argument("not a label");
  }
  // A label whose text did not change is not drawn again.
  if (WindowText(control) == text) {
    return;
  }
  const std::wstring wide = ToWide(text);
  // The picture first, with the new text: the label draws itself again as it takes the text
  // (so it is not asked to once more), and then shows the new picture.
  const bool onTheWindow = Design(label).container == ControlId::FfrmMain;
  if (onTheWindow) {
    ComposeLabels(ToRect(layout_[label]), ChangedText{label, wide});
  }
  const unsigned drawnBefore = labelsDrawn_;
  if (!SetWindowTextW(control, wide.c_str())) {
    throw std::runtime_error("the label did not take its text");
  }
  if (!onTheWindow || labelsDrawn_ == drawnBefore) {
    InvalidateRect(control, nullptr, FALSE);  // where the system leaves the drawing for later
  }
}

RECT MonitorWindow::OuterRect() const {
  RECT outer{};
  GetWindowRect(window_, &outer);
  return outer;
}

void MonitorWindow::MoveTo(int x, int y) {
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool MonitorWindow::ShowsMinimized() const {
  return minimizedHidden_ || IsIconic(window_);
}

void MonitorWindow::Minimize() {
  if (ShowsMinimized()) {
    return;
  }
  SetTaskbarEntry(true);
  if (IsWindowVisible(window_)) {
    ShowWindow(window_, SW_MINIMIZE);
  } else {
    minimizedHidden_ = true;  // shown minimized
  }
}

void MonitorWindow::Restore() {
  if (minimizedHidden_) {
    minimizedHidden_ = false;
    SetTaskbarEntry(false);
  } else if (IsIconic(window_)) {
    ShowWindow(window_, SW_RESTORE);
  }
}

void MonitorWindow::SetTaskbarEntry(bool entry) {
  if (taskbarEntry_ == entry) {
    return;
  }
  taskbarEntry_ = entry;
  // The task bar takes note of these styles when a window is shown, so a shown window is
  // hidden for the change and shown again as it was.
  const bool visible = IsWindowVisible(window_) != FALSE;
  const bool iconic = IsIconic(window_) != FALSE;
  if (visible) {
    ShowWindow(window_, SW_HIDE);
  }
  LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
  style = entry ? (style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW
                : (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
  SetWindowLongPtrW(window_, GWL_EXSTYLE, style);
  if (visible) {
    ShowWindow(window_, iconic ? SW_SHOWMINNOACTIVE : SW_SHOWNA);
  }
}

template <typename Handler>
void MonitorWindow::Dispatch(Handler handler) {
  if (form_ == nullptr) {
    return;
  }
  // A handler's failure abandons that one event; the window lives on and the next tick or
  // click runs as usual.
  try {
    handler(*form_);
  } catch (const std::exception&) {
  }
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

LRESULT CALLBACK MonitorWindow::GlyphProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      // The window has no keyboard interface: a glyph that took the focus with a click is not
      // pressed by the space bar.
      return 0;
    default:
      return DefSubclassProc(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK MonitorWindow::TitleLabelProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR selfData) {
  auto* self = reinterpret_cast<MonitorWindow*>(selfData);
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
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT MonitorWindow::OnFrameNcCalcSize(WPARAM wParam, LPARAM lParam) {
  // The frame is the non-client area, so the client area is the designed one and clips the
  // background and Line1 at its edges.
  RECT& proposed = wParam != FALSE ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                   : *reinterpret_cast<RECT*>(lParam);
  const int frame = layout_.window.frame;
  InflateRect(&proposed, -frame, -frame);
  return 0;
}

LRESULT MonitorWindow::OnFrameNcPaint() {
  HDC dc = GetWindowDC(window_);
  RECT outer{};
  GetWindowRect(window_, &outer);
  OffsetRect(&outer, -outer.left, -outer.top);
  DrawRaisedFrame(dc, outer, layout_.window.frame);
  ReleaseDC(window_, dc);
  return 0;
}

LRESULT MonitorWindow::OnFramePaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  if (HDC composite = composite_.Prepare(0, 0)) {
    const RECT& area = paint.rcPaint;
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, composite,
           area.left, area.top, SRCCOPY);
  }
  EndPaint(window_, &paint);
  return 0;
}

LRESULT MonitorWindow::OnFramePrintClient(HDC dc) {
  // For whoever asks for a picture of the window (thumbnails, magnifiers, tests).
  if (HDC composite = composite_.Prepare(0, 0)) {
    BitBlt(dc, 0, 0, layout_.window.clientWidth, layout_.window.clientHeight, composite, 0, 0,
           SRCCOPY);
  }
  return 0;
}

LRESULT MonitorWindow::OnStripNcCalcSize(WPARAM wParam, LPARAM lParam) {
  RECT& proposed = wParam != FALSE ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                   : *reinterpret_cast<RECT*>(lParam);
  const int border = layout_.window.stripBorder;
  InflateRect(&proposed, -border, -border);
  return 0;
}

LRESULT MonitorWindow::OnStripNcPaint(HWND strip) {
  HDC dc = GetWindowDC(strip);
  RECT outer{};
  GetWindowRect(strip, &outer);
  OffsetRect(&outer, -outer.left, -outer.top);
  DrawSunkenEdge(dc, outer, layout_.window.stripBorder);
  ReleaseDC(strip, dc);
  return 0;
}

LRESULT MonitorWindow::OnStripPaint(HWND strip) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(strip, &paint);
  SetDCBrushColor(dc, ToColorRef(Design(ControlId::Picture1).backColor));
  FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  EndPaint(strip, &paint);
  return 0;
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

void MonitorWindow::DrawLabel(const DRAWITEMSTRUCT& item, ControlId id) {
  ++labelsDrawn_;
  const ControlDesign& design = Design(id);
  const int width = item.rcItem.right - item.rcItem.left;
  const int height = item.rcItem.bottom - item.rcItem.top;
  if (design.container == ControlId::FfrmMain) {
    if (HDC composite = composite_.Prepare(0, 0)) {
      const PixelRect& at = layout_[id];
      BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, composite,
             at.left + item.rcItem.left, at.top + item.rcItem.top, SRCCOPY);
    }
    return;
  }
  // The title label, alone on the strip's blue.
  HDC dc = canvas_.Prepare(width, height);
  if (dc == nullptr) {
    return;
  }
  const RECT box{0, 0, width, height};
  SetDCBrushColor(dc, ToColorRef(Design(ControlId::Picture1).backColor));
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  const std::wstring text = ToWide(WindowText(item.hwndItem));
  DrawFittedText(dc, box, text, design.alignment, ToColorRef(design.foreColor), fonts_);
  BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, dc, 0, 0, SRCCOPY);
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

LRESULT MonitorWindow::OnTimer(WPARAM timerId) {
  const std::optional<ControlId> id = FromChildId(static_cast<int>(timerId));
  if (id == ControlId::Timer1) {
    Dispatch([](FfrmMain& form) { form.Timer1_Timer(); });
  } else if (id == ControlId::Timer2) {
    Dispatch([](FfrmMain& form) { form.Timer2_Timer(); });
  }
  return 0;
}

void MonitorWindow::OnTitleMouse(MouseAction action, int button, WPARAM keys, LPARAM position) {
  HWND label = Control(ControlId::lblType);
  if (action == MouseAction::kDown) {
    SetCapture(label);  // the moves of a drag stay the label's, wherever the pointer goes
  }
  const float x = PixelsToTwips(GET_X_LPARAM(position), dpi_);
  const float y = PixelsToTwips(GET_Y_LPARAM(position), dpi_);
  const int shift = ShiftSetOf(keys);
  switch (action) {
    case MouseAction::kDown:
      Dispatch([=](FfrmMain& form) { form.lblType_MouseDown(button, shift, x, y); });
      break;
    case MouseAction::kMove:
      Dispatch([=](FfrmMain& form) { form.lblType_MouseMove(button, shift, x, y); });
      break;
    case MouseAction::kUp:
      Dispatch([=](FfrmMain& form) { form.lblType_MouseUp(button, shift, x, y); });
      if (ButtonSetOf(keys) == 0 && GetCapture() == label) {
        ReleaseCapture();
      }
      break;
  }
}

LRESULT MonitorWindow::OnSize(WPARAM kind) {
  // Minimized or restored by the desktop's own means too: the task-bar entry follows.
  if (kind == SIZE_MINIMIZED && !taskbarEntry_) {
    PostMessageW(window_, kTaskbarEntryMessage, TRUE, 0);
  } else if (kind == SIZE_RESTORED && taskbarEntry_) {
    PostMessageW(window_, kTaskbarEntryMessage, FALSE, 0);
  }
  return 0;
}

LRESULT MonitorWindow::OnTaskbarEntry(WPARAM wanted) {
  // Only if the state still calls for it when the message arrives.
  const bool iconic = IsIconic(window_) != FALSE;
  if ((wanted != FALSE) == iconic) {
    SetTaskbarEntry(iconic);
  }
  return 0;
}

LRESULT MonitorWindow::OnDpiChanged(WPARAM wParam, const RECT& suggested) {
  LayOutControls(LOWORD(wParam), &suggested);
  return 0;
}

LRESULT MonitorWindow::OnGetDpiScaledSize(WPARAM dpi, SIZE& size) {
  const PixelLayout scaled = LayOut(static_cast<int>(dpi));
  size.cx = scaled.window.outerWidth;
  size.cy = scaled.window.outerHeight;
  return TRUE;
}

LRESULT MonitorWindow::OnSysColorChange() {
  RebuildScene();  // the lines take the window-text colour
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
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
