#include "window/qt/control_widgets.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>

#include "window/ffrm_main.h"
#include "window/qt/artwork.h"
#include "window/qt/built_pictures.h"
#include "window/qt/design_style.h"

namespace tidewatch::window::qt {

BackgroundPicture::BackgroundPicture(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the widget before painting, so paintEvent has to cover the whole box.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundPicture::paintEvent(QPaintEvent*) {
  const QPixmap& picture = picture_.For(size(), devicePixelRatioF(), WindowBackground);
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
  // A move has no button that caused it, so the held ones are reported, possibly several or none.
  // Press and release report the single button that changed.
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
  // The cache key is size and ratio only. That is enough because glyph_ is set in the constructor
  // and not changed afterwards.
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
  // Edge and fill together cover the whole strip, as its opaque paint attribute requires.
  qDrawWinPanel(&painter, rect(), palette(), /*sunken=*/true, &fill);
}

}  // namespace tidewatch::window::qt
