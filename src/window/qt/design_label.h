// The window's label: a QLabel with its layout entry's font, colour and alignment, that lays out
// and measures each of its texts once.
#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

#include "window/layout.h"
#include "window/qt/label_line.h"

namespace tidewatch::window::qt {

// A transparent label with its entry's font, colour and alignment, in a fixed box. A text
// wider than its room is drawn condensed, in the same face and size, so that it shows whole;
// one that fits is drawn as QLabel draws it, from a layout made once for the text, so that a
// repaint of a text that did not change lays out and measures nothing.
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
  // The pixels of the label that its drawing may change: the text's ink with a margin for the
  // rasterizer, or the whole label where the text is not drawn at rest.
  QRect PaintedArea() const;
  // How many times the label has laid out a text in a face, and drawn its text, so far; for
  // tests and measurements.
  int Measurements() const { return measurements_; }
  int Drawings() const { return drawings_; }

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
  // drawn_ in the label's face, laid out as QLabel lays out a line of plain text; none for a
  // text that QLabel lays out otherwise (line breaks, tabs, mnemonics) or that is empty.
  mutable std::optional<LabelLine> laidOut_;
  mutable TextExtent atRest_;  // of drawn_ in the label's own face
  mutable std::optional<QFont> fitted_;
  mutable double scale_ = 1;
  mutable int measurements_ = 0;
  int drawings_ = 0;
};

}  // namespace tidewatch::window::qt
