// A line of plain text laid out as QLabel lays out its text, kept so that it can be measured and
// drawn again without laying it out again.
#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTextLayout>

namespace tidewatch::window::qt {

class LabelLine {
 public:
  // `text` holds no line break, tab or control character (see IsOneLineAsItIs).
  LabelLine(const QString& text, const QFont& face, Qt::LayoutDirection direction);

  // How far the text advances from its origin: what QFontMetricsF::horizontalAdvance gives,
  // without laying the text out again. (Its ink is not the same as QFontMetricsF's, whose
  // height is the line's; that one the label asks the metrics for.)
  double Advance() const { return advance_; }
  // Draws the text in the painter's pen where QLabel draws it in `box` with `alignment`.
  void Draw(QPainter& painter, const QRect& box, Qt::Alignment alignment) const;

 private:
  QTextLayout layout_;
  double advance_ = 0;
};

// Whether QLabel draws `text` as one line of its characters as they are. It breaks lines at
// line feeds and separators, turns carriage returns and tabs into spaces, and takes an
// ampersand for a mnemonic where the label has a buddy.
bool IsOneLineAsItIs(const QString& text);

}  // namespace tidewatch::window::qt
