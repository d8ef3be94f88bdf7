// What a refresh draws: each label's text laid out once and drawn from that layout exactly as
// QLabel draws it, its advance exactly as the font's metrics measure it; a changed label
// redrawn without redrawing the texts around it; and the window after any refreshes pixel for
// pixel the window drawn afresh with the same texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "window/layout.h"
#include "window/pixel_layout.h"
#include "window/qt/artwork.h"
#include "window/qt/design_label.h"
#include "window/qt/design_style.h"
#include "window/qt/label_line.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"

namespace tidewatch::window::qt {
namespace {

// Texts of every kind the labels show: totals and rates with the separators of several
// locales (a no-break space and a narrow one among them), captions, a title, spaces at either
// end, letters beyond ASCII, and one too wide for a number's room.
const QString kTexts[] = {
    QStringLiteral("0"),
    QStringLiteral("7"),
    QStringLiteral("1,234,567"),
    QStringLiteral("4.294.967.295"),
    QString::fromUtf8("12\u00A0345,6"),
    QString::fromUtf8("98\u202F765"),
    QStringLiteral("0,0"),
    QStringLiteral("111.1"),
    QStringLiteral("UpSpeed:"),
    QStringLiteral("KB/sec"),
    QStringLiteral("Tidewatch: Ethernet"),
    QStringLiteral(" 42 "),
    QString::fromUtf8("Größe Ünïcödé"),
    QStringLiteral("4,294,967,2954,294,967,295"),
};

std::vector<ControlId> ShownLabels() {
  std::vector<ControlId> ids;
  for (const ControlDesign& design : WindowLayout()) {
    if (design.kind == ControlKind::kLabel && design.visible) {
      ids.push_back(design.id);
    }
  }
  return ids;
}

TEST(LabelLineTest, AdvancesAsTheFontsMetricsMeasure) {
  for (const ControlId id : ShownLabels()) {
    const DesignLabel label(Design(id), nullptr);
    const QFontMetricsF metrics(label.font());
    for (const QString& text : kTexts) {
      SCOPED_TRACE(std::string(ControlName(id)) + " " + text.toStdString());
      const LabelLine line(text, label.font(), Qt::LeftToRight);
      EXPECT_EQ(line.Advance(), metrics.horizontalAdvance(text));
    }
  }
}

// The label over a piece of the background picture, with the text given, drawn by itself.
QImage Drawn(QWidget& label) {
  QImage image(label.size(), QImage::Format_RGB32);
  image.fill(Qt::white);  // where a box reaches out of the background
  QPainter painter(&image);
  DrawBackground(painter, QRectF(-label.x(), -label.y(), 208, 79));
  painter.end();
  label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

TEST(LabelDrawingTest, EachTextThatFitsIsDrawnAsQLabelDrawsIt) {
  int compared = 0;
  const PixelLayout layout = LayOut(kDesignDpi);
  for (const ControlId id : ShownLabels()) {
    DesignLabel label(Design(id), nullptr);
    label.setGeometry(ToQRect(layout[id]));
    QLabel plain;
    plain.setFont(label.font());
    plain.setAlignment(label.alignment());
    plain.setPalette(label.palette());
    plain.setForegroundRole(label.foregroundRole());
    plain.setGeometry(label.geometry());
    for (const QString& text : kTexts) {
      SCOPED_TRACE(std::string(ControlName(id)) + " " + text.toStdString());
      label.setText(text);
      plain.setText(label.DrawnText());  // with the stand-ins for separators the face lacks
      if (label.TextScale() < 1) {
        continue;  // condensed: drawn by the label's own rule
      }
      EXPECT_EQ(Drawn(label), Drawn(plain));
      ++compared;
    }
  }
  EXPECT_GT(compared, 100) << "most texts fit most labels";
}

// The pixels of `image` that differ from `background`, as the rectangle around them.
QRect Changed(const QImage& image, QRgb background) {
  QRect changed;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background) {
        changed |= QRect(x, y, 1, 1);
      }
    }
  }
  return changed;
}

TEST(LabelDrawingTest, EveryPixelATextDrawsLiesInTheLabelsPaintedArea) {
  const PixelLayout layout = LayOut(kDesignDpi);
  int drawn = 0;
  for (const ControlId id : ShownLabels()) {
    DesignLabel label(Design(id), nullptr);
    label.setGeometry(ToQRect(layout[id]));
    for (const QString& text : kTexts) {
      SCOPED_TRACE(std::string(ControlName(id)) + " " + text.toStdString());
      label.setText(text);
      for (const QColor background : {QColor(Qt::white), QColor(Qt::black)}) {
        QImage image(label.size(), QImage::Format_RGB32);
        image.fill(background);
        label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        const QRect changed = Changed(image, background.rgb());
        EXPECT_TRUE(changed.isEmpty() || label.PaintedArea().contains(changed))
            << "drawn " << changed.x() << "," << changed.y() << " " << changed.width() << "x"
            << changed.height();
        drawn += changed.isEmpty() ? 0 : 1;
      }
    }
  }
  EXPECT_GT(drawn, 100);
}

// The pixels the window shows, as its backing store holds them after its incremental repaints
// (QWidget::grab would draw the window afresh).
QImage Shown(MonitorWindow& window) {
  QApplication::processEvents();
  return window.screen()
      ->grabWindow(window.winId())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

void ShowPainted(MonitorWindow& window) {
  window.show();
  window.repaint();
  QApplication::processEvents();
}

struct Step {
  ControlId label;
  const char16_t* text;
};

// Each live label in turn, to longer texts and back to short ones, a total too wide for its room
// and the title.
constexpr Step kRefreshes[] = {
    {ControlId::lblSent, u"4,294,967,295"},
    {ControlId::lblRecv, u"1,234,567"},
    {ControlId::Label10, u"12,345.6"},
    {ControlId::Label9, u"999.9"},
    {ControlId::Label7, u"88.8"},
    {ControlId::Label8, u"1,000.0"},
    {ControlId::lblSent, u"7"},
    {ControlId::Label10, u"0.0"},
    {ControlId::lblRecv, u"4,294,967,2954,294,967,295"},
    {ControlId::lblType, u"Tidewatch: Wireless"},
    {ControlId::Label9, u"5.5"},
    {ControlId::lblRecv, u"12"},
    {ControlId::Label8, u"0.1"},
    {ControlId::lblType, u"Tidewatch: Loopback"},
};

TEST(WindowRefreshTest, TheRefreshedWindowIsTheWindowDrawnAfreshWithItsTexts) {
  MonitorWindow refreshed;
  QtToolkit toolkit(refreshed);
  ShowPainted(refreshed);
  std::map<ControlId, std::u16string> texts;
  for (const Step& step : kRefreshes) {
    SCOPED_TRACE(std::string(ControlName(step.label)) + " to " +
                 QString::fromStdU16String(step.text).toStdString());
    toolkit.SetCaption(step.label, step.text);
    texts[step.label] = step.text;
    const QImage shown = Shown(refreshed);

    MonitorWindow afresh;
    QtToolkit afreshToolkit(afresh);
    for (const auto& [label, text] : texts) {
      afreshToolkit.SetCaption(label, text);
    }
    ShowPainted(afresh);
    ASSERT_EQ(shown, Shown(afresh));
  }
}

std::map<ControlId, int> DrawingsByLabel(const MonitorWindow& window) {
  std::map<ControlId, int> counts;
  for (const ControlId id : ShownLabels()) {
    counts[id] = window.Label(id)->Drawings();
  }
  return counts;
}

// In the client area's pixels: where the label's text may put ink, and the label's box.
QRect PaintedInClient(const MonitorWindow& window, ControlId id) {
  const DesignLabel* label = window.Label(id);
  return label->PaintedArea().translated(label->mapTo(window.ClientArea(), QPoint(0, 0)));
}
QRect BoxInClient(const MonitorWindow& window, ControlId id) {
  const DesignLabel* label = window.Label(id);
  return label->rect().translated(label->mapTo(window.ClientArea(), QPoint(0, 0)));
}

TEST(WindowRefreshTest, ANewTextRedrawsItsLabelAndNoTextWhoseInkLiesOutsideItsBox) {
  MonitorWindow window;
  QtToolkit toolkit(window);
  ShowPainted(window);
  int neighboursLeftAlone = 0;
  for (const Step& step : kRefreshes) {
    SCOPED_TRACE(std::string(ControlName(step.label)));
    const auto before = DrawingsByLabel(window);
    toolkit.SetCaption(step.label, step.text);
    Shown(window);
    const auto after = DrawingsByLabel(window);
    EXPECT_EQ(after.at(step.label), before.at(step.label) + 1);
    const QRect changed = BoxInClient(window, step.label);
    for (const auto& [id, count] : after) {
      if (id == step.label || PaintedInClient(window, id).intersects(changed)) {
        continue;
      }
      SCOPED_TRACE(std::string(ControlName(id)));
      EXPECT_EQ(count, before.at(id)) << "a text whose ink the change does not reach";
      neighboursLeftAlone += BoxInClient(window, id).intersects(changed) ? 1 : 0;
    }
  }
  EXPECT_GT(neighboursLeftAlone, 0) << "some neighbours' boxes overlap the changed label's";
}

}  // namespace
}  // namespace tidewatch::window::qt
