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

// A transparent label with its entry's font, colour and alignment, in a fixed box. A text
// wider than its room is drawn condensed, in the same face and size, so that it shows whole;
// one that fits is drawn by QLabel as always.
class DesignLabel : public QLabel {
 public:
  DesignLabel(const ControlDesign& design, QWidget* parent);

  // The part of the box, in the label's own pixels, that the text may use; the whole box
  // unless a neighbour's text reaches into it.
  void SetTextRoom(QRectF room);
  QRectF TextRoom() const { return room_; }
  // Where the label's text puts ink, in the label's own pixels, as drawn at rest (unscaled).
  QRectF InkExtent() const;
  // How much narrower the current text is drawn than at rest: 1 for a text that fits.
  double TextScale() const;
  // The face the current text is drawn in: the label's font, condensed where it must be.
  QFont FittedFont() const;
  // The current text as drawn: a number separator the face has no glyph for is drawn as one of
  // the same role that it has. text() keeps the locale's own, for screen readers and the logic.
  QString DrawnText() const;
  // How many times the label has measured a text in a face so far; for tests and measurements.
  int Measurements() const { return measurements_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Where the drawn text puts ink, relative to its origin on the baseline, and how far it
  // advances; one measurement.
  struct TextExtent {
    QRectF ink;
    double advance = 0;
    // From its leftmost ink (or origin) to its rightmost ink (or advance).
    double NaturalWidth() const;
  };
  TextExtent Measure(const QFont& face) const;
  // Chooses the face for the current text: none while it fits, else the condensed one. It
  // measures only a text it has not measured in this room before.
  void Fit() const;

  QRectF room_;
  bool roomSet_ = false;
  mutable std::optional<QString> fittedFor_;
  mutable double fittedWidth_ = 0;  // of the room fittedFor_ was fitted in
  mutable QString drawn_;
  mutable TextExtent atRest_;  // of drawn_ in the label's own face
  mutable std::optional<QFont> fitted_;
  mutable double scale_ = 1;
  mutable int measurements_ = 0;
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
