// The program's own artwork, drawn in code so that it stays crisp at every scale: the program
// icon, the two title-strip glyphs and the light background picture.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <array>

#include "window/layout.h"

namespace tidewatch::window::qt {

// The program icon fitted to `box`; the same design as assets/tidewatch.svg.
void DrawProgramIcon(QPainter& painter, const QRectF& box);
QImage ProgramIconImage(int sizePx);
// The sizes of the window icon: the window's title, task bar and switcher.
inline constexpr std::array<int, 3> kWindowIconSizes = {16, 32, 48};

// A glyph drawn for a target of `logicalSize` at `devicePixelRatio`, snapped to device pixels.
QImage GlyphImage(Picture glyph, QSize logicalSize, qreal devicePixelRatio);

// The background picture (designed at 296 x 44) stretched over `box` without keeping its aspect.
void DrawBackground(QPainter& painter, const QRectF& box);
// The background picture drawn for a control of `box` at `devicePixelRatio`.
QImage BackgroundImage(QSize box, qreal devicePixelRatio);

}  // namespace tidewatch::window::qt
