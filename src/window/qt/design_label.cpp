#include "window/qt/design_label.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>

#include "window/drawable_separators.h"
#include "window/qt/design_style.h"
#include "window/text_fit.h"

namespace tidewatch::window::qt {
namespace {

Qt::Alignment ToQtAlignment(Alignment alignment) {
  // Labels draw their text from the top of the box, not centred vertically.
  switch (alignment) {
    case Alignment::kRight:
      return Qt::AlignRight | Qt::AlignTop;
    case Alignment::kCenter:
      return Qt::AlignHCenter | Qt::AlignTop;
    case Alignment::kLeft:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

// What the rasterizer may draw outside a text's measured ink: antialiasing, hinting and each
// glyph put on a whole pixel. The measured ink rounded out holds every pixel of the tests' texts
// in the design face; the margin is for faces and hinting that the tests do not see.
constexpr int kInkBleed = 3;

}  // namespace

DesignLabel::DesignLabel(const ControlDesign& design, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setAutoFillBackground(false);
  setAlignment(ToQtAlignment(design.alignment));
  setFont(DesignFont(design.font));
  ApplyTextColor(*this, design.foreColor);
  setText(ToQString(design.text));
}

void DesignLabel::SetTextRoom(QRectF room) {
  room_ = room;
  roomSet_ = true;
  update();
}

void DesignLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (!roomSet_) {
    room_ = QRectF(rect());
  }
}

double DesignLabel::TextExtent::NaturalWidth() const {
  return std::max(advance, ink.right()) - std::min(0.0, ink.left());
}

DesignLabel::TextExtent DesignLabel::Measure(const QFont& face) const {
  ++measurements_;
  const QFontMetricsF metrics(face);
  return TextExtent{metrics.boundingRect(drawn_), metrics.horizontalAdvance(drawn_)};
}

QRect DesignLabel::PaintedArea() const {
  Fit();
  if (drawn_.isEmpty()) {
    return {};
  }
  if (fitted_ || !laidOut_) {
    return rect();  // condensed, or laid out by QLabel: anywhere in the label
  }
  return InkExtent()
      .toAlignedRect()
      .adjusted(-kInkBleed, -kInkBleed, kInkBleed, kInkBleed)
      .intersected(rect());
}

QRectF DesignLabel::InkExtent() const {
  Fit();
  const QRectF& ink = atRest_.ink;
  double origin = 0;
  if (alignment() & Qt::AlignRight) {
    origin = width() - atRest_.advance;
  } else if (alignment() & Qt::AlignHCenter) {
    origin = (width() - atRest_.advance) / 2;
  }
  return QRectF(origin + ink.left(), ink.top() + QFontMetricsF(font()).ascent(), ink.width(),
                ink.height());
}

void DesignLabel::Fit() const {
  // Once per text: a label whose text did not change is not repainted, and a text that fits
  // costs one measurement when it changes.
  // Only the room's width decides the face (where the room lies only moves the drawing), so the
  // first show, which delivers every label's resize, measures no text again.
  const QRectF room = roomSet_ ? room_ : QRectF(rect());
  if (fittedFor_ && *fittedFor_ == text() && fittedWidth_ == room.width()) {
    return;
  }
  fittedFor_ = text();
  fittedWidth_ = room.width();
  // The face's glyphs are looked at only for a text with a separator that has a stand-in, which
  // most texts of the refresh have not.
  std::optional<QRawFont> face;
  drawn_ = QString::fromStdU16String(
      WithDrawableSeparators(text().toStdU16String(), [this, &face](char16_t c) {
        if (!face) {
          face = QRawFont::fromFont(font());
        }
        return face->supportsCharacter(QChar(c));
      }));
  // A text drawn as it is is laid out once, for every paint, and the layout gives its advance.
  laidOut_.reset();
  if (!drawn_.isEmpty() && IsOneLineAsItIs(drawn_)) {
    ++measurements_;
    laidOut_.emplace(drawn_, QFont(font(), this), layoutDirection());
    atRest_ = TextExtent{QFontMetricsF(font()).boundingRect(drawn_), laidOut_->Advance()};
  } else {
    atRest_ = Measure(font());
  }
  const double natural = atRest_.NaturalWidth();
  const double scale = CondensingScale(natural, room.width());
  fitted_.reset();
  scale_ = 1;
  if (scale >= 1) {
    return;
  }
  // The face condensed by the font engine; each stretch is a whole percent, and the first one
  // narrow enough is taken, with half a pixel spare, as each character is put on a whole pixel.
  QFont condensed = font();
  double condensedWidth = natural;
  for (int stretch = std::max(1, static_cast<int>(scale * 100));; --stretch) {
    condensed.setStretch(stretch);
    condensedWidth = Measure(condensed).NaturalWidth();
    if (stretch == 1 || condensedWidth <= room.width() - 0.5) {
      break;
    }
  }
  fitted_ = condensed;
  scale_ = condensedWidth / natural;
}

double DesignLabel::TextScale() const {
  Fit();
  return scale_;
}

QString DesignLabel::DrawnText() const {
  Fit();
  return drawn_;
}

QFont DesignLabel::FittedFont() const {
  Fit();
  return fitted_ ? *fitted_ : font();
}

void DesignLabel::paintEvent(QPaintEvent* event) {
  Fit();
  // A repaint that misses the text's ink is one of a neighbour whose box overlaps this one:
  // the text would draw nothing in it.
  if (!event->region().intersects(PaintedArea())) {
    return;
  }
  ++drawings_;
  if (!fitted_ && laidOut_) {
    // As QLabel's style draws a label's text: in the foreground role's brush.
    QPainter painter(this);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    laidOut_->Draw(painter, contentsRect(), alignment());
    return;
  }
  if (!fitted_ && drawn_ == text()) {
    QLabel::paintEvent(event);
    return;
  }
  if (!fitted_) {
    // As QLabel draws its text, with the stand-ins.
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), drawn_, foregroundRole());
    return;
  }
  // The same colour and vertical place as QLabel's own drawing, inside the room. Each
  // character starts on a whole pixel, so that narrow digits keep the gap between them.
  const QRectF room = roomSet_ ? room_ : QRectF(rect());
  const QFontMetricsF metrics(*fitted_);
  const QString shown = drawn_;
  double x = room.left();
  if (alignment() & Qt::AlignRight) {
    x = room.right() - metrics.horizontalAdvance(shown);
  } else if (alignment() & Qt::AlignHCenter) {
    x = room.center().x() - metrics.horizontalAdvance(shown) / 2;
  }
  QPainter painter(this);
  painter.setFont(*fitted_);
  painter.setPen(palette().color(foregroundRole()));
  const double baseline = contentsRect().top() + metrics.ascent();
  for (qsizetype at = 0; at < shown.size(); ++at) {
    const QString character = shown.mid(at, 1);
    painter.drawText(QPointF(std::round(x), baseline), character);
    x += metrics.horizontalAdvance(character);
  }
}

}  // namespace tidewatch::window::qt
