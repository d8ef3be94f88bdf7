// The labels' pictures: the labels are transparent, so their texts are fitted and drawn into one
// composite of the scene, and each label shows its piece of it.
#include <stdexcept>

#include "window/layout.h"
#include "window/win32/gdi_style.h"
#include "window/win32/monitor_window.h"
#include "window/win32/monitor_window_parts.h"
#include "window/win32/wide_text.h"

namespace tidewatch::window::win32 {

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
  }
  RestoreDC(dc, saved);
}

void MonitorWindow::ShowComposite(const RECT& area) {
  HDC composite = composite_.Prepare(0, 0);
  // The frame's DC with its children not clipped away: every label over the area shows just
  // its piece of the composite, so one copy puts them all on screen at once, with no label
  // asked to draw itself and no region left for a paint pass.
  HDC dc = GetDCEx(window_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (composite == nullptr || dc == nullptr) {
    if (dc != nullptr) {
      ReleaseDC(window_, dc);
    }
    RedrawWindow(window_, &area, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    return;
  }
  const RECT strip = ToRect(layout_[ControlId::Picture1]);
  ExcludeClipRect(dc, strip.left, strip.top, strip.right, strip.bottom);
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, composite,
         area.left, area.top, SRCCOPY);
  ReleaseDC(window_, dc);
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
  if (Design(label).container == ControlId::FfrmMain) {
    // The text is kept by the default handling alone: the label's own would draw the label
    // again now and leave its neighbours' pieces for a paint pass. The window draws the label
    // in place instead, into the composite and from there on screen.
    if (!DefWindowProcW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()))) {
      throw std::runtime_error("the label did not take its text");
    }
    const RECT area = ToRect(layout_[label]);
    ComposeLabels(area, ChangedText{label, wide});
    ShowComposite(area);
    return;
  }
  const unsigned drawnBefore = labelsDrawn_;
  if (!SetWindowTextW(control, wide.c_str())) {
    throw std::runtime_error("the label did not take its text");
  }
  if (labelsDrawn_ == drawnBefore) {
    InvalidateRect(control, nullptr, FALSE);  // where the system leaves the drawing for later
  }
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

}  // namespace tidewatch::window::win32
