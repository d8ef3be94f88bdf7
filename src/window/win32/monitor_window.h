// The monitor window in Win32: a popup window that draws its own fixed dialog frame and holds
// every designed control, built from WindowLayout() and laid out at the resolution of the
// monitor it is on. Labels are STATIC controls whose window text is their caption; the glyphs
// are buttons named by their tooltips.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/controls.h"
#include "window/ffrm_main.h"
#include "window/form_events.h"
#include "window/pixel_layout.h"
#include "window/timer_ticks.h"
#include "window/win32/artwork.h"
#include "window/win32/fitted_text.h"
#include "window/win32/gdi_style.h"

namespace tidewatch::window::win32 {

class MonitorWindow {
 public:
  // The window's class, by which the installer and a second start find a running meter.
  static constexpr wchar_t kClassName[] = L"TidewatchMeter";
  // Posted by a second start of the same program: the window is restored if minimized, where
  // it was, and comes to the front. Registered, as it comes from another process.
  static UINT BringBackMessage();

  // Built hidden at the designed position, with its timers already running; their ticks reach
  // nothing until Connect. Throws std::runtime_error when the system refuses the window.
  explicit MonitorWindow(HINSTANCE instance);
  ~MonitorWindow();
  MonitorWindow(const MonitorWindow&) = delete;
  MonitorWindow& operator=(const MonitorWindow&) = delete;

  // Routes the handled events (timers, the title label's mouse, the glyphs) to `form`.
  void Connect(FfrmMain& form);
  void Show();

  HWND Handle() const { return window_; }
  // The child window of a control; none for the picture, the lines and the timers, which the
  // window draws or runs itself.
  HWND Control(ControlId id) const { return controls_[static_cast<size_t>(id)]; }
  int Dpi() const { return dpi_; }
  const PixelLayout& Layout() const { return layout_; }

  std::u16string Caption(ControlId label) const;
  void SetCaption(ControlId label, std::u16string_view text);

  // While minimized: the rectangle the window is restored to, and a move moves that.
  RECT OuterRect() const;
  void MoveTo(int x, int y);

  // In pixels of the screen: the primary monitor's work area (the screen less its task bar and
  // docks) and every monitor's; the whole screen where the system tells no work area.
  static RECT PrimaryWorkArea();
  static std::vector<RECT> WorkAreas();

  bool ShowsMinimized() const;
  // The window has no task-bar button; while minimized it gets one, as the desktop offers no
  // other way back.
  void Minimize();
  void Restore();

  // Child control ids: the design table's ControlId, offset past the system's own ids.
  static int ChildId(ControlId id);
  static std::optional<ControlId> FromChildId(int childId);

 private:
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK StripProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK GlyphProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK TitleLabelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Puts `procedure` in front of a control's own, with the window reachable from the control.
  void Subclass(HWND control, WNDPROC procedure);
  static MonitorWindow* OwnerOf(HWND control);
  LRESULT CallOwnProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) const;

  void RegisterClasses();
  void CreateControls();
  HWND CreateGlyph(const ControlDesign& design, HWND parent, HMENU childMenu);
  // The glyphs' tooltips, made when the pointer first comes over a glyph: the common controls
  // that draw them are loaded only then, as most runs of the meter never show one.
  void AddGlyphTooltips();
  void OrderForScreenReaders();
  // Places the window and every control from the design table at `dpi` and makes the fonts and
  // the drawn background for it: once at creation and again on every change of resolution.
  void LayOutControls(int dpi, const RECT* suggested);
  void RebuildScene();
  // The room of each text written at run time: its box less where a fixed caption's ink
  // reaches into it, so that a long number is condensed rather than drawn into the caption.
  void GiveTextsTheirRooms();
  // A label about to take a new text.
  struct ChangedText {
    ControlId label;
    std::wstring text;
  };
  // Draws the scene and the label texts over `area` of the composite. With `changed`, only that
  // label's text is new: of the others, only those whose letters reach into the area are drawn.
  void ComposeLabels(const RECT& area, std::optional<ChangedText> changed);
  // Copies `area` of the composite onto the window, over the labels there.
  void ShowComposite(const RECT& area);

  LRESULT OnFrameNcCalcSize(WPARAM wParam, LPARAM lParam);
  LRESULT OnFrameNcPaint();
  LRESULT OnFramePaint();
  LRESULT OnFramePrintClient(HDC dc);
  LRESULT OnStripNcCalcSize(WPARAM wParam, LPARAM lParam);
  LRESULT OnStripNcPaint(HWND strip);
  LRESULT OnStripPaint(HWND strip);
  LRESULT OnDrawItem(const DRAWITEMSTRUCT& item);
  LRESULT OnCommand(WPARAM wParam);
  LRESULT OnTimer(WPARAM timerId);
  LRESULT OnSize(WPARAM kind);
  LRESULT OnTaskbarEntry(WPARAM wanted);
  LRESULT OnBringBack();
  LRESULT OnDpiChanged(WPARAM wParam, const RECT& suggested);
  LRESULT OnGetDpiScaledSize(WPARAM dpi, SIZE& size);
  LRESULT OnSysColorChange();
  LRESULT OnScreensChanged();
  void OnWindowPosChanged();
  LRESULT OnDestroy();
  void OnTitleMouse(MouseAction action, int button, WPARAM keys, LPARAM position);

  void DrawLabel(const DRAWITEMSTRUCT& item, ControlId id);
  void DrawGlyph(const DRAWITEMSTRUCT& item, ControlId id);
  void SetTaskbarEntry(bool entry);

  template <typename Handler>
  void Dispatch(Handler&& handler) {
    window::Dispatch(form_, std::forward<Handler>(handler));
  }

  HINSTANCE instance_;
  HWND window_ = nullptr;
  std::array<HWND, kControlCount> controls_{};
  std::array<WNDPROC, kControlCount> ownProcs_{};  // of the controls with a procedure in front
  HWND tooltip_ = nullptr;
  int dpi_ = kDesignDpi;
  PixelLayout layout_;
  Artwork artwork_;
  LabelFonts fonts_;
  // What lies under the labels: the background picture and the lines.
  DibCanvas scene_;
  // The scene with the text of every label on the window. Labels are transparent and some
  // boxes overlap (a rate's box starts under its caption's colon), so each label shows its
  // piece of this, where its neighbours' letters are drawn too.
  DibCanvas composite_;
  DibCanvas canvas_;                             // the title label is drawn here first
  std::array<RECT, kControlCount> textRooms_{};  // in the window's client area
  std::array<RECT, kControlCount> inks_{};       // where each label's letters were drawn last
  FfrmMain* form_ = nullptr;
  TimerTicks ticks_;
  unsigned labelsDrawn_ = 0;  // counts the labels' drawings, to see whether one took place
  bool taskbarEntry_ = false;
  // Where the window is while neither minimized nor changing its task-bar entry: where a
  // restore puts it back.
  RECT normalRect_{};
  bool minimizedHidden_ = false;  // minimized before the window was first shown
  bool destroying_ = false;
};

}  // namespace tidewatch::window::win32
