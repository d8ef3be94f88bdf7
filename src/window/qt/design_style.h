// How the layout table's data maps onto Qt: twips to logical pixels, its colours to palette
// roles, its fonts to a QFont.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>
#include <string_view>

#include "window/layout.h"
#include "window/pixel_layout.h"

namespace tidewatch::window::qt {

QRect ToQRect(const PixelRect& rect);

// Logical pixels at 96 dpi, to the nearest whole pixel; Qt's own high-DPI scaling maps them
// to the device.
int TwipsToPixels(double twips);
// A position or size in logical pixels, in twips.
float PixelsToTwips(double pixels);

// System colours follow the palette through a role; RGB colours are fixed. Text whose colour
// is not set uses the button-text colour, the layout table's default label text colour.
struct ColorChoice {
  QPalette::ColorRole role = QPalette::ButtonText;
  std::optional<QColor> fixed;  // set for an RGB design colour
};
ColorChoice TextColor(DesignColor color);
// Gives `widget` the text colour: its foreground role, and the role's colour where it is fixed.
void ApplyTextColor(QWidget& widget, DesignColor color);
// The palette the window draws with whatever the desktop's theme: the background picture and the
// title strip are fixed and light, so their text and the frame are fixed too. The classic light
// palette: window text and button text black, highlighted text white; the frame's shades those
// of Qt's own light palette.
QPalette ClassicLightPalette();
QColor ResolveColor(DesignColor color, const QPalette& palette);

// Sized in pixels as at 96 dpi, so the text keeps its proportion to the fixed label boxes on
// every display. The face is loaded from the Debian fonts-wine files where it is not installed.
QFont DesignFont(const FontDesign& font);

// The design's and the window logic's UTF-16 texts as Qt strings.
QString ToQString(std::u16string_view text);

}  // namespace tidewatch::window::qt
