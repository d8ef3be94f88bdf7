// What the window draws itself, under and around its controls: the raised frame, the strip's
// sunken edge and blue, and the scene of the background picture and the lines.
#include "window/layout.h"
#include "window/win32/gdi_style.h"
#include "window/win32/monitor_window.h"
#include "window/win32/monitor_window_parts.h"

namespace tidewatch::window::win32 {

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

LRESULT MonitorWindow::OnSysColorChange() {
  RebuildScene();  // the lines take the window-text colour
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  return 0;
}

}  // namespace tidewatch::window::win32
