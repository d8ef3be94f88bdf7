#include "window/qt/design_style.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <cmath>

namespace tidewatch::window::qt {
namespace {

constexpr double kPointsPerInch = 72;

// Where Debian's fonts-wine package puts its faces, among them a Tahoma.
constexpr const char* kFallbackFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

void LoadFallbackFacesOnce() {
  // The static's initialiser runs once per process. Results are not checked, so a missing file is
  // passed over and not tried again.
  static const bool loaded = [] {
    for (const char* file : kFallbackFontFiles) {
      QFontDatabase::addApplicationFont(QString::fromUtf8(file));
    }
    return true;
  }();
  (void)loaded;
}

// What the system's font matching makes of the face: asking the database for its list of
// families instead costs a few milliseconds of start-up, before the window shows.
bool SystemHasFace(const QString& face) {
  QFont wanted;
  wanted.setFamilies({face});
  return QFontInfo(wanted).family().compare(face, Qt::CaseInsensitive) == 0;
}

}  // namespace

int TwipsToPixels(double twips) {
  return window::TwipsToPixels(twips, kDesignDpi);
}

float PixelsToTwips(double pixels) {
  return window::PixelsToTwips(pixels, kDesignDpi);
}

QString ToQString(std::u16string_view text) {
  // The text is copied with its explicit length, so the view needs no terminator and may end
  // before the string does.
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

QRect ToQRect(const PixelRect& rect) {
  return QRect(rect.left, rect.top, rect.width, rect.height);
}

ColorChoice TextColor(DesignColor color) {
  switch (color) {
    case kWindowText:
      return {QPalette::WindowText, std::nullopt};
    case kHighlightText:
      return {QPalette::HighlightedText, std::nullopt};
    case kButtonText:
    case kColorNotSet:
      return {QPalette::ButtonText, std::nullopt};
    default:
      break;
  }
  if ((color & 0x80000000u) != 0) {
    return {QPalette::ButtonText, std::nullopt};  // a system colour the window does not use
  }
  // Red is in the lowest byte: 0x00D7621D gives red 29, green 98 and blue 215.
  const auto channel = [color](int shift) { return static_cast<int>((color >> shift) & 0xFFu); };
  return {QPalette::WindowText, QColor(channel(0), channel(8), channel(16))};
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

QPalette ClassicLightPalette() {
  // The shades of the light palette Qt uses where the desktop names none, fixed here so that a
  // theme cannot reach them.
  const QColor face(239, 239, 239);
  QPalette palette(Qt::black, face, Qt::white, QColor(159, 159, 159), QColor(184, 184, 184),
                   Qt::black, Qt::white, Qt::white, face);
  palette.setColor(QPalette::ButtonText, Qt::black);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Midlight, QColor(202, 202, 202));
  palette.setColor(QPalette::Shadow, QColor(118, 118, 118));
  palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
  return palette;
}

QColor ResolveColor(DesignColor color, const QPalette& palette) {
  const ColorChoice choice = TextColor(color);
  return choice.fixed ? *choice.fixed : palette.color(choice.role);
}

QFont DesignFont(const FontDesign& font) {
  const QString face = QString::fromStdU16String(std::u16string(font.face));
  if (!SystemHasFace(face)) {
    LoadFallbackFacesOnce();
  }
  QFont qfont;
  qfont.setFamilies({face, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  qfont.setStyleHint(QFont::SansSerif);
  qfont.setPixelSize(static_cast<int>(std::lround(font.points * kDesignDpi / kPointsPerInch)));
  qfont.setWeight(static_cast<QFont::Weight>(font.weight));
  qfont.setItalic(false);
  qfont.setUnderline(false);
  qfont.setStrikeOut(false);
  return qfont;
}

}  // namespace tidewatch::window::qt
