// The widgets the monitor window is built from, one kind per kind of control in the layout table.
// Each takes its look from a ControlDesign; none of them knows its place in the window.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

#include "window/form_events.h"
#include "window/layout.h"
#include "window/qt/design_label.h"

namespace tidewatch::window::qt {

// Artwork drawn for one size and device pixel ratio, and again only when either changes, so
// that a repaint is a copy of the picture.
class CachedPicture {
 public:
  // `draw` makes the picture as a QImage for the given size and ratio.
  template <typename Draw>
  const QPixmap& For(QSize size, qreal ratio, Draw&& draw) {
    if (pixmap_.isNull() || size_ != size || ratio_ != ratio) {
      pixmap_ = QPixmap::fromImage(draw(size, ratio));
      size_ = size;
      ratio_ = ratio;
    }
    return pixmap_;
  }

 private:
  QPixmap pixmap_;
  QSize size_;
  qreal ratio_ = 0;
};

// imgBack: the background picture stretched over the whole control. The labels over it are
// transparent, so every change of their text repaints the picture beneath them.
class BackgroundPicture : public QWidget {
 public:
  explicit BackgroundPicture(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CachedPicture picture_;
};

// Line1, Line2: a one-pixel stroke filling the widget, in the line's colour role.
class LineControl : public QWidget {
 public:
  LineControl(const ControlDesign& design, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Button sets (left 1, right 2, middle 4) and key sets (Shift 1, Ctrl 2, Alt 4) of a mouse event.
int ButtonSet(Qt::MouseButtons buttons);
int ShiftSet(Qt::KeyboardModifiers modifiers);

// lblType: reports press, move and release with positions in twips from its top-left corner.
class TitleLabel : public DesignLabel {
 public:
  using MouseHandler =
      std::function<void(MouseAction action, int button, int shift, float x, float y)>;

  TitleLabel(const ControlDesign& design, QWidget* parent);
  void SetMouseHandler(MouseHandler handler) { handler_ = std::move(handler); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Report(MouseAction action, int button, QMouseEvent* event);
  MouseHandler handler_;
};

// Image1, Image2: a glyph stretched to the control; a left click is its only reaction. A button
// underneath, so the accessibility bus offers it as a pressable control with its tooltip as name.
class GlyphButton : public QAbstractButton {
 public:
  GlyphButton(const ControlDesign& design, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Picture glyph_;
  CachedPicture face_;
};

// Picture1: the blue strip with its sunken edge. Its controls go into Inner(), which is the
// strip's inner area and clips them.
class TitleStrip : public QWidget {
 public:
  // `box` is the strip's rectangle and `border` its sunken edge, in logical pixels.
  TitleStrip(const ControlDesign& design, const QRect& box, int border, QWidget* parent);
  QWidget* Inner() const { return inner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  QWidget* inner_;
};

}  // namespace tidewatch::window::qt
