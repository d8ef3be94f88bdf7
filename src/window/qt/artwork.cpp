#include "window/qt/artwork.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace tidewatch::window::qt {
namespace {

constexpr qreal kIconDesignSize = 32;
constexpr qreal kBackgroundDesignWidth = 296;
constexpr qreal kBackgroundDesignHeight = 44;

const QColor kIconBlue(29, 98, 215);
const QColor kIconDeepBlue(14, 52, 128);
const QColor kUpGreen(92, 214, 120);
const QColor kDownAmber(255, 184, 64);

const QColor kGlyphFace(236, 241, 250);
const QColor kGlyphEdge(18, 44, 102);
const QColor kGlyphMark(18, 44, 102);

QPainterPath Wave(qreal top, qreal amplitude, qreal width, qreal bottom) {
  QPainterPath path(QPointF(0, top));
  const qreal quarter = width / 4;
  for (int i = 0; i < 4; ++i) {
    const qreal x = quarter * i;
    const qreal crest = (i % 2 == 0) ? -amplitude : amplitude;
    path.quadTo(QPointF(x + quarter / 2, top + crest), QPointF(x + quarter, top));
  }
  path.lineTo(width, bottom);
  path.lineTo(0, bottom);
  path.closeSubpath();
  return path;
}

// A wave across the icon's tile whose bottom follows the tile's rounded corners. Shaped rather
// than clipped, so that the scalable copy of the icon can say the same without clipping.
QPainterPath TileWave(qreal top, qreal amplitude) {
  QPainterPath path(QPointF(1, top));
  const qreal quarter = 7.5;
  for (int i = 0; i < 4; ++i) {
    const qreal x = 1 + quarter * i;
    const qreal crest = (i % 2 == 0) ? -amplitude : amplitude;
    path.quadTo(QPointF(x + quarter / 2, top + crest), QPointF(x + quarter, top));
  }
  path.lineTo(31, 25);
  path.arcTo(QRectF(19, 19, 12, 12), 0, -90);
  path.lineTo(7, 31);
  path.arcTo(QRectF(1, 19, 12, 12), 270, -90);
  path.closeSubpath();
  return path;
}

QPainterPath Arrow(qreal centerX, qreal tipY, qreal baseY, bool pointsUp) {
  // Designed pointing up; the down arrow is the same shape mirrored about its own middle.
  const qreal direction = pointsUp ? 1 : -1;
  const qreal headLength = 5 * direction;
  QPainterPath path;
  path.moveTo(centerX, tipY);
  path.lineTo(centerX + 4.5, tipY + headLength);
  path.lineTo(centerX + 1.6, tipY + headLength);
  path.lineTo(centerX + 1.6, baseY);
  path.lineTo(centerX - 1.6, baseY);
  path.lineTo(centerX - 1.6, tipY + headLength);
  path.lineTo(centerX - 4.5, tipY + headLength);
  path.closeSubpath();
  return path;
}

// Qt's raster engine spreads antialiased fills in a translucent solid colour over worker
// threads, and those threads with their allocator arenas outlive the few fills this artwork
// makes. A gradient of that one colour paints the same pixels on the calling thread alone.
QBrush Translucent(const QColor& color) {
  QLinearGradient flat(0, 0, 0, 1);
  flat.setColorAt(0, color);
  flat.setColorAt(1, color);
  return flat;
}

}  // namespace

void DrawProgramIcon(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / kIconDesignSize, box.height() / kIconDesignSize);

  const QRectF tile(1, 1, 30, 30);
  QPainterPath tileShape;
  tileShape.addRoundedRect(tile, 6, 6);
  QLinearGradient sky(0, 1, 0, 31);
  sky.setColorAt(0, kIconBlue.lighter(125));
  sky.setColorAt(1, kIconDeepBlue);
  painter.fillPath(tileShape, sky);

  painter.fillPath(TileWave(23, 2.2), Translucent(QColor(255, 255, 255, 110)));
  painter.fillPath(TileWave(25, 1.8), Translucent(QColor(255, 255, 255, 230)));

  painter.fillPath(Arrow(10.5, 4, 20, true), kUpGreen);
  painter.fillPath(Arrow(21.5, 20, 4, false), kDownAmber);

  painter.setPen(QPen(kIconDeepBlue.darker(140), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tileShape);
  painter.restore();
}

QImage ProgramIconImage(int sizePx) {
  QImage image(sizePx, sizePx, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawProgramIcon(painter, QRectF(0, 0, sizePx, sizePx));
  return image;
}

QImage GlyphImage(Picture glyph, QSize logicalSize, qreal devicePixelRatio) {
  const int width =
      std::max(1, static_cast<int>(std::lround(logicalSize.width() * devicePixelRatio)));
  const int height =
      std::max(1, static_cast<int>(std::lround(logicalSize.height() * devicePixelRatio)));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);

  // Drawn in device pixels, so edges land on whole pixels at any scale; the ratio is set once
  // the picture is done.
  QPainter painter(&image);
  const int edge = std::max(1, static_cast<int>(std::lround(devicePixelRatio)));
  painter.fillRect(0, 0, width, height, kGlyphEdge);
  painter.fillRect(edge, edge, width - 2 * edge, height - 2 * edge, kGlyphFace);

  const int markInsetX = std::max(edge + 1, width * 3 / 10);
  const int markInsetY = std::max(edge + 1, height * 3 / 10);
  const int stroke = std::max(2, height / 7);
  if (glyph == Picture::kMinimizeGlyph) {
    const int barTop = height - markInsetY - stroke + edge;
    painter.fillRect(markInsetX, barTop, width - 2 * markInsetX, stroke, kGlyphMark);
  } else if (glyph == Picture::kExitGlyph) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(kGlyphMark, stroke * 0.85, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(pen);
    const QRectF mark(markInsetX, markInsetY, width - 2 * markInsetX, height - 2 * markInsetY);
    painter.drawLine(mark.topLeft(), mark.bottomRight());
    painter.drawLine(mark.topRight(), mark.bottomLeft());
  }
  painter.end();
  image.setDevicePixelRatio(devicePixelRatio);
  return image;
}

void DrawBackground(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / kBackgroundDesignWidth, box.height() / kBackgroundDesignHeight);

  QLinearGradient wash(0, 0, 0, kBackgroundDesignHeight);
  wash.setColorAt(0, QColor(252, 253, 255));
  wash.setColorAt(0.55, QColor(238, 243, 250));
  wash.setColorAt(1, QColor(224, 233, 245));
  painter.fillRect(QRectF(0, 0, kBackgroundDesignWidth, kBackgroundDesignHeight), wash);

  // Faint swells along the bottom, light enough that black text reads over them.
  painter.fillPath(Wave(33, 2.5, kBackgroundDesignWidth, kBackgroundDesignHeight),
                   Translucent(QColor(205, 220, 242, 90)));
  painter.fillPath(Wave(38, 2, kBackgroundDesignWidth, kBackgroundDesignHeight),
                   Translucent(QColor(190, 210, 238, 90)));
  painter.restore();
}

QImage BackgroundImage(QSize box, qreal devicePixelRatio) {
  QImage image(box * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter artist(&image);
  DrawBackground(artist, QRectF(QPointF(0, 0), QSizeF(box)));
  artist.end();
  return image;
}

}  // namespace tidewatch::window::qt
