// Numbers wider than their boxes: drawn condensed, whole, inside their room and right-aligned,
// at 1x, 1.5x and 2x; texts that fit are drawn exactly as before; the window's live labels keep
// off their captions.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QRawFont>
#include <algorithm>
#include <optional>

#include "window/layout.h"
#include "window/qt/control_widgets.h"
#include "window/qt/design_style.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"
#include "window/text_fit.h"

namespace tidewatch::window::qt {
namespace {

TEST(CondensingScaleTest, OneWhileTheTextFitsThenJustNarrowEnough) {
  struct Case {
    double natural;
    double room;
    double scale;
  };
  const Case cases[] = {
      {30, 40, 1}, {40, 40, 1}, {50, 40, 0.8}, {80, 20, 0.25}, {0, 0, 1},  // nothing to draw
      {10, -5, 0},                                                         // a room squeezed shut
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(CondensingScale(c.natural, c.room), c.scale) << c.natural << " in " << c.room;
  }
  const TextRoom room = RoomBesideNeighbours(48, 88, 50.4, 90, 1);
  EXPECT_DOUBLE_EQ(room.left, 51.4) << "off the caption's colon";
  EXPECT_DOUBLE_EQ(room.right, 88) << "a neighbour beyond the box changes nothing";
  EXPECT_DOUBLE_EQ(RoomBesideNeighbours(10, 20, 30, 0, 1).Width(), 0);
}

// The columns in which a picture has ink, in device pixels.
struct InkColumns {
  int first;
  int last;
};

std::optional<InkColumns> Ink(const QImage& image) {
  std::optional<InkColumns> ink;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qAlpha(image.pixel(x, y)) > 24) {
        ink = InkColumns{ink ? ink->first : x, x};
        break;
      }
    }
  }
  return ink;
}

// The first and last rows in which a picture has ink, in device pixels.
std::pair<int, int> InkRows(const QImage& image) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 24) {
        first = first < 0 ? y : first;
        last = y;
        break;
      }
    }
  }
  return {first, last};
}

// A label as the window builds the rate and peak labels, drawn alone on a transparent picture.
QImage Draw(QLabel& label, qreal ratio) {
  QImage image((QSizeF(label.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

ControlDesign RateDesign(int widthTwips) {
  ControlDesign design = Design(ControlId::Label10);
  design.rect.width = widthTwips;
  return design;
}

struct FitCase {
  const char16_t* text;
  int boxTwips;
  double roomLeft;  // pixels kept free at the box's left, for a caption's text
  bool fits;
};

TEST(FittedDrawingTest, EveryCharacterInsideItsRoomRightAlignedAtEveryScale) {
  const FitCase cases[] = {
      {u"0.0", 600, 3, true},
      {u"999.9", 600, 3, true},
      {u"125,000.0", 600, 3, false},     // 1 Gbit/s in the rate box
      {u"1.073.741,8", 600, 3, false},   // the most an interval holds, point grouping
      {u"-1,073,741.8", 600, 3, false},  // and backwards
      {u"1,000.0", 355, 0, false},       // 1 Gbit/s in the peak box
      {u"8,589.9", 355, 0, false},
      {u"480.2", 355, 0, false},  // once shown as "l80.2"
      {u"99.9", 355, 0, true},
      {u"-2,147,483,648", 1815, 0, true},  // the widest total fits its box
      {u"2,147,483,647 2,147,483,647", 1815, 0, false},
  };
  for (const FitCase& c : cases) {
    for (qreal ratio : {1.0, 1.5, 2.0}) {
      const QString text = QString::fromStdU16String(c.text);
      SCOPED_TRACE(text.toStdString() + " at " + std::to_string(ratio) + "x");
      DesignLabel label(RateDesign(c.boxTwips), nullptr);
      label.resize(TwipsToPixels(c.boxTwips), 16);
      const QRectF room(c.roomLeft, 0, label.width() - c.roomLeft, 16);
      label.SetTextRoom(room);
      label.setText(text);
      EXPECT_EQ(label.TextScale() == 1, c.fits);

      const std::optional<InkColumns> ink = Ink(Draw(label, ratio));
      ASSERT_TRUE(ink.has_value());
      EXPECT_GE(ink->first, static_cast<int>(room.left() * ratio)) << "inside on the left";
      EXPECT_LT(ink->last, static_cast<int>(std::ceil(room.right() * ratio)))
          << "inside on the right";
      EXPECT_GE(ink->last, static_cast<int>(room.right() * ratio) - 2 * ratio - 1) << "flush right";
      if (!c.fits) {
        // Condensed just enough: the text spans nearly all of its room.
        EXPECT_GT(ink->last - ink->first, room.width() * ratio * 0.85);
        // In the same face and size: as tall as the text drawn at full width, on the same rows.
        DesignLabel wide(RateDesign(c.boxTwips * 4), nullptr);
        wide.resize(TwipsToPixels(c.boxTwips * 4), 16);
        wide.setText(text);
        EXPECT_EQ(InkRows(Draw(label, ratio)), InkRows(Draw(wide, ratio)));
        EXPECT_EQ(QFontInfo(label.FittedFont()).family().toStdString(),
                  QFontInfo(label.font()).family().toStdString());
      }
    }
  }
}

TEST(FittedDrawingTest, ReadableUpToAGigabitAtOneX) {
  // Condensed, not shrunk to nothing: 1 Gbit/s keeps at least three fifths of its width, and
  // every digit stays apart from the next (a column without ink between them).
  DesignLabel rate(Design(ControlId::Label10), nullptr);
  rate.resize(40, 16);
  rate.SetTextRoom(QRectF(3, 0, 37, 16));
  rate.setText(QStringLiteral("125,000.0"));
  DesignLabel peak(Design(ControlId::Label7), nullptr);
  peak.resize(24, 16);
  peak.setText(QStringLiteral("1,000.0"));
  for (DesignLabel* label : {&rate, &peak}) {
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_GE(label->TextScale(), 0.6);
    const QImage image = Draw(*label, 1);
    int runs = 0;
    bool inInk = false;
    for (int x = 0; x < image.width(); ++x) {
      int darkest = 0;
      for (int y = 0; y < image.height(); ++y) {
        darkest = std::max(darkest, qAlpha(image.pixel(x, y)));
      }
      const bool ink = darkest > 200;
      runs += ink && !inInk ? 1 : 0;
      inInk = ink;
    }
    const QString text = label->text();
    const auto digits = static_cast<int>(
        std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }));
    EXPECT_GE(runs, digits);
  }
}

TEST(FittedDrawingTest, ATextThatFitsIsDrawnAsAPlainLabelDrawsIt) {
  const ControlDesign design = Design(ControlId::Label10);
  for (qreal ratio : {1.0, 1.5, 2.0}) {
    for (const QString& text : {QStringLiteral("0,0"), QStringLiteral("1.234,5")}) {
      DesignLabel fitted(design, nullptr);
      fitted.resize(40, 16);
      fitted.SetTextRoom(QRectF(3, 0, 37, 16));
      fitted.setText(text);
      QLabel plain;
      plain.setFont(fitted.font());
      plain.setAlignment(fitted.alignment());
      plain.setPalette(fitted.palette());
      plain.setForegroundRole(fitted.foregroundRole());
      plain.setText(text);
      plain.resize(40, 16);
      EXPECT_EQ(Draw(fitted, ratio), Draw(plain, ratio)) << text.toStdString() << " " << ratio;
    }
  }
}

// The whole window with the widest numbers it can show: each live label's ink inside its room,
// and the room off the captions beside it.
TEST(FittedDrawingTest, TheWindowsNumbersKeepOffTheirCaptions) {
  MonitorWindow window;
  QtToolkit toolkit(window);
  for (ControlId id : {ControlId::Label10, ControlId::Label9}) {
    const QRectF room = window.Label(id)->TextRoom();
    EXPECT_GE(room.left(), 2) << ControlName(id) << ": the caption's colon reaches into the box";
    EXPECT_EQ(room.right(), window.Label(id)->width());
  }
  const std::pair<ControlId, const char16_t*> widest[] = {
      {ControlId::Label10, u"1,073,741.8"},    {ControlId::Label9, u"-1,073,741.8"},
      {ControlId::Label7, u"8,589.9"},         {ControlId::Label8, u"10,737.4"},
      {ControlId::lblSent, u"-2,147,483,648"},
  };
  for (qreal ratio : {1.0, 1.5, 2.0}) {
    for (const auto& [id, text] : widest) {
      SCOPED_TRACE(std::string(ControlName(id)) + " at " + std::to_string(ratio) + "x");
      DesignLabel* label = window.Label(id);
      toolkit.SetCaption(id, text);
      const QRectF room = label->TextRoom();
      const std::optional<InkColumns> ink = Ink(Draw(*label, ratio));
      ASSERT_TRUE(ink.has_value());
      EXPECT_GE(ink->first, static_cast<int>(room.left() * ratio));
      EXPECT_LT(ink->last, static_cast<int>(std::ceil(room.right() * ratio)));
      // The caption to the left ends before the room begins.
      for (const ControlDesign& other : WindowLayout()) {
        DesignLabel* neighbour = window.Label(other.id);
        if (neighbour == nullptr || neighbour == label || !other.visible ||
            WrittenAtRunTime(other.id) || neighbour->parentWidget() != label->parentWidget()) {
          continue;
        }
        const QRectF theirs = neighbour->InkExtent().translated(neighbour->pos());
        const QRectF ours = room.translated(label->pos());
        const bool sameRow = theirs.bottom() > ours.top() && theirs.top() < ours.bottom();
        EXPECT_FALSE(sameRow && theirs.right() > ours.left() && theirs.left() < ours.right())
            << "runs into " << ControlName(other.id);
      }
    }
  }
}

}  // namespace
}  // namespace tidewatch::window::qt

namespace tidewatch::window::qt {
namespace {

// The design's face has no narrow no-break space (French grouping): the label draws a space
// there, exactly as the same text with spaces, fitting or condensed, and keeps its own text.
TEST(SeparatorDrawingTest, ASeparatorTheFaceLacksIsDrawnAsASpace) {
  struct Case {
    const char16_t* text;
    int boxTwips;
    bool fits;
  };
  const Case cases[] = {
      {u"62\u202F615\u202F744", 1815, true},
      {u"12\u202F345,6", 600, false},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromStdU16String(c.text);
    SCOPED_TRACE(text.toStdString());
    DesignLabel french(RateDesign(c.boxTwips), nullptr);
    DesignLabel spaced(RateDesign(c.boxTwips), nullptr);
    for (DesignLabel* label : {&french, &spaced}) {
      label->resize(TwipsToPixels(c.boxTwips), 16);
    }
    ASSERT_FALSE(QRawFont::fromFont(french.font()).supportsCharacter(QChar(0x202F)))
        << "the face was expected to lack U+202F";
    french.setText(text);
    spaced.setText(QString(text).replace(QChar(0x202F), QLatin1Char(' ')));
    EXPECT_EQ(french.TextScale() == 1, c.fits);
    EXPECT_EQ(Draw(french, 1), Draw(spaced, 1));
    EXPECT_EQ(french.text(), text) << "the label's own text keeps the locale's separator";
    EXPECT_EQ(french.DrawnText(), spaced.text());
  }
}

}  // namespace
}  // namespace tidewatch::window::qt
