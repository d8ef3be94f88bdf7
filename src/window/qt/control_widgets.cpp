#include "window/qt/control_widgets.h"

#include <qdrawutil.h>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>

#include "window/drawable_separators.h"
#include "window/ffrm_main.h"
#include "window/qt/artwork.h"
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

void ApplyTextColor(QWidget& widget, DesignColor color) {
  const ColorChoice choice = TextColor(color);
  widget.setForegroundRole(choice.role);
  if (choice.fixed) {
    QPalette palette = widget.palette();
    palette.setColor(choice.role, *choice.fixed);
    widget.setPalette(palette);
  }
}

}  // namespace

BackgroundPicture::BackgroundPicture(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundPicture::paintEvent(QPaintEvent*) {
  const QPixmap& picture = picture_.For(size(), devicePixelRatioF(), [](QSize box, qreal ratio) {
    QImage image(box * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter artist(&image);
    DrawBackground(artist, QRectF(QPointF(0, 0), QSizeF(box)));
    artist.end();
    return image;
  });
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture);
}

LineControl::LineControl(const ControlDesign& design, QWidget* parent) : QWidget(parent) {
  ApplyTextColor(*this, design.foreColor);
}

void LineControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(foregroundRole()));
}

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
  atRest_ = Measure(font());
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

int ButtonSet(Qt::MouseButtons buttons) {
  int set = 0;
  set |= buttons.testFlag(Qt::LeftButton) ? kLeftButton : 0;
  set |= buttons.testFlag(Qt::RightButton) ? kRightButton : 0;
  set |= buttons.testFlag(Qt::MiddleButton) ? kMiddleButton : 0;
  return set;
}

int ShiftSet(Qt::KeyboardModifiers modifiers) {
  int set = 0;
  set |= modifiers.testFlag(Qt::ShiftModifier) ? kShiftKey : 0;
  set |= modifiers.testFlag(Qt::ControlModifier) ? kCtrlKey : 0;
  set |= modifiers.testFlag(Qt::AltModifier) ? kAltKey : 0;
  return set;
}

TitleLabel::TitleLabel(const ControlDesign& design, QWidget* parent) : DesignLabel(design, parent) {
  setMouseTracking(true);  // moves without a button are events of the label too
}

void TitleLabel::mousePressEvent(QMouseEvent* event) {
  Report(MouseAction::kDown, ButtonSet(event->button()), event);
}

void TitleLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a press like any other.
  Report(MouseAction::kDown, ButtonSet(event->button()), event);
}

void TitleLabel::mouseMoveEvent(QMouseEvent* event) {
  Report(MouseAction::kMove, ButtonSet(event->buttons()), event);
}

void TitleLabel::mouseReleaseEvent(QMouseEvent* event) {
  Report(MouseAction::kUp, ButtonSet(event->button()), event);
}

void TitleLabel::Report(MouseAction action, int button, QMouseEvent* event) {
  event->accept();
  if (button == 0 && action != MouseAction::kMove) {
    return;  // a button the window does not know (back, forward, ...)
  }
  if (handler_) {
    // Measured from where the window stands as the window itself last moved it, the position
    // the drag reads back as the window's Left and Top. The event's own position is measured
    // from where the server had the window when the pointer moved, and a window manager that
    // answers moves late (mutter, kwin) has it there a move or two behind: the drag would
    // count those moves twice and run away from the pointer. Qt's mapping from the screen is
    // no better: it follows the native window's geometry, which the manager's late answers
    // set at other moments than the widget's, and under load a drag's last step fell short.
    const QWidget* top = window();
    const QPointF at = mapFrom(top, event->globalPosition() - QPointF(top->geometry().topLeft()));
    handler_(action, button, ShiftSet(event->modifiers()), PixelsToTwips(at.x()),
             PixelsToTwips(at.y()));
  }
}

GlyphButton::GlyphButton(const ControlDesign& design, QWidget* parent)
    : QAbstractButton(parent), glyph_(design.picture) {
  setFocusPolicy(Qt::NoFocus);  // the window has no keyboard interface
  const QString tip = ToQString(design.tooltip);
  setToolTip(tip);
  setAccessibleName(tip);
}

void GlyphButton::paintEvent(QPaintEvent*) {
  const QPixmap& face = face_.For(size(), devicePixelRatioF(), [this](QSize box, qreal ratio) {
    return GlyphImage(glyph_, box, ratio);
  });
  QPainter painter(this);
  painter.drawPixmap(QPointF(0, 0), face);
}

TitleStrip::TitleStrip(const ControlDesign& design, const QRect& box, int border, QWidget* parent)
    : QWidget(parent), fill_(ResolveColor(design.backColor, palette())), inner_(new QWidget(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  inner_->setObjectName(QStringLiteral("Picture1.inner"));
  inner_->setGeometry(border, border, box.width() - 2 * border, box.height() - 2 * border);
}

void TitleStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QBrush fill(fill_);
  qDrawWinPanel(&painter, rect(), palette(), /*sunken=*/true, &fill);
}

}  // namespace tidewatch::window::qt
