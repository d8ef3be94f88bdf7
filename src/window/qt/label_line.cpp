#include "window/qt/label_line.h"

#include <QTextLine>
#include <QTextOption>
#include <algorithm>

namespace tidewatch::window::qt {

LabelLine::LabelLine(const QString& text, const QFont& face, Qt::LayoutDirection direction)
    : layout_(text, face) {
  // As QPainter lays out the text a label draws: left-aligned in a line too wide to break, in
  // the painter's direction, at the top of the box.
  QTextOption option;
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft);
  layout_.setTextOption(option);
  layout_.setCacheEnabled(true);
  layout_.beginLayout();
  QTextLine line = layout_.createLine();
  constexpr double kUnbreakableWidth = 0x01000000;
  line.setLineWidth(kUnbreakableWidth);
  line.setPosition(QPointF(0, 0));
  layout_.endLayout();
  advance_ = line.horizontalAdvance();
}

void LabelLine::Draw(QPainter& painter, const QRect& box, Qt::Alignment alignment) const {
  const QTextLine line = layout_.lineAt(0);
  double offset = 0;
  if (alignment & Qt::AlignRight) {
    offset = box.width() - line.horizontalAdvance();
  } else if (alignment & Qt::AlignHCenter) {
    offset = (box.width() - line.horizontalAdvance()) / 2;
  }
  line.draw(&painter, QPointF(box.x() + offset, box.y()));
}

bool IsOneLineAsItIs(const QString& text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) {
    const char16_t unit = c.unicode();
    return unit < u' ' || unit == u'&' || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 ||
           unit == 0x2029;
  });
}

}  // namespace tidewatch::window::qt
