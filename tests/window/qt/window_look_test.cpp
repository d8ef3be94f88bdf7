// The rendered window: the offscreen picture is kept as window.png next to the test binary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QThreadPool>
#include <functional>
#include <utility>

#include "window/qt/artwork.h"
#include "window/qt/built_pictures.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"

namespace tidewatch::window::qt {
namespace {

// Renders the monitor window and its artwork offscreen, then checks pixels, repaint counts and
// thread counts. The window tests share a fixture in which captions go through a QtToolkit into a
// real MonitorWindow; two of them grab the shown window as a QImage and count matching pixels in
// rectangles given in window coordinates. The repaint test runs the event loop instead, because
// paint events arrive there. The artwork tests call the drawing functions directly, without a
// window.
bool IsStripBlue(QColor c) {
  return c == QColor(29, 98, 215);
}
bool IsLight(QColor c) {
  return c.lightness() > 200;
}

// Pixels inside `area` (window coordinates) that match `wanted`.
template <typename Predicate>
int Count(const QImage& image, QRect area, Predicate wanted) {
  int count = 0;
  // QRect's bottom() and right() are the last row and column inside the area, hence `<=`: QRect(5,
  // 5, 200, 13) covers y 5 to 17 and x 5 to 204.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += wanted(image.pixelColor(x, y)) ? 1 : 0;
    }
  }
  return count;
}

// Runs the event loop until `done` holds or five seconds have passed.
bool WaitUntil(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(5000);
  // The condition is tested before the deadline, so one that already holds returns true without
  // running any events.
  while (!done()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Counts paints from outside through an event filter, so the label under test needs no subclass.
// Qt drops the filter when the counter is destroyed, so a counter may go before its widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    count += event->type() == QEvent::Paint ? 1 : 0;
    // False passes the event on; true would swallow the paint and leave the widget undrawn.
    return false;
  }
};

// Linux keeps one directory per thread in /proc/self/task, so the result includes the calling
// thread.
int ThreadsOfThisProcess() {
  return static_cast<int>(
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class WindowLookTest : public ::testing::Test {
 protected:
  // Declared before the toolkit, which is built from it: members are destroyed in reverse order,
  // so the window outlives the toolkit.
  MonitorWindow window;
  QtToolkit toolkit{window};

  QImage Render() {
    window.show();
    // grab() draws the widget with its children at once, without waiting for the event loop. RGB32
    // gives the pixel checks one known format without alpha.
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(WindowLookTest, StripTextGlyphsAndBackgroundAreWhereTheyBelong) {
  toolkit.SetCaption(ControlId::lblType, u"Tidewatch: Ethernet");
  toolkit.SetCaption(ControlId::lblSent, u"1,234,567");
  toolkit.SetCaption(ControlId::lblRecv, u"89,012,345");
  const QImage image = Render();
  image.save(QStringLiteral(TIDEWATCH_SCREENSHOT));
  // Stops the test on another size, since a scale factor would shift the coordinates below. The
  // picture is saved before this, so it can be looked at when the check fails.
  ASSERT_EQ(image.size(), QSize(210, 79)) << "the checks below are in pixels at scale 1";

  // Window coordinates: client area at (3,3), strip inner area at (5,5), 200 x 13.
  const QRect stripInner(5, 5, 200, 13);
  const QRect titleText(6, 5, 120, 13);
  // One column at x = 173, right before the glyph box that starts at 174. It has 13 pixels, so a
  // count of 13 means the whole column is blue.
  const QRect gapBeforeGlyphs(5 + 168, 5, 1, 13);
  EXPECT_GT(Count(image, titleText, [](QColor c) { return c.lightness() > 230; }), 20)
      << "white title text on the strip";
  EXPECT_EQ(Count(image, gapBeforeGlyphs, IsStripBlue), 13);
  EXPECT_TRUE(IsStripBlue(image.pixelColor(stripInner.left(), stripInner.bottom())));
  // The box holds 15 x 14 = 210 pixels, of which at most 14 may still be strip blue.
  const QRect minimizeGlyph(5 + 169, 5, 15, 14);
  EXPECT_LT(Count(image, minimizeGlyph, IsStripBlue), 15) << "the glyph covers its box";

  // The sunken edge: dark above the inner area, light below it.
  EXPECT_LT(image.pixelColor(50, 3).lightness(), image.pixelColor(50, 19).lightness());

  // Below the strip the light background shows, between and around the letters.
  const QRect belowStrip(3, 3 + 17, 204, 73 - 17);
  // The area is 204 x 56 = 11424 pixels, so more than 8568 must be light. Multiplying before
  // dividing keeps the integer arithmetic from losing the fraction.
  EXPECT_GT(Count(image, belowStrip, IsLight), belowStrip.width() * belowStrip.height() * 3 / 4);
  const QRect sentDigits(3 + 52, 3 + 17, 121, 16);
  EXPECT_GT(Count(image, sentDigits, [](QColor c) { return c.lightness() < 90; }), 20)
      << "dark digits of the sent total";

  // The separator line runs to the client area's right edge, one pixel high.
  EXPECT_LT(image.pixelColor(3 + 203, 3 + 43).lightness(), 90);
  EXPECT_TRUE(IsLight(image.pixelColor(3 + 203, 3 + 42)));
}

// A dark desktop palette: light text on dark faces, as dark themes give it.
QPalette DarkDesktopPalette() {
  QPalette dark(QColor(53, 53, 53));
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::BrightText}) {
    dark.setColor(role, QColor(238, 238, 238));
  }
  dark.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
  dark.setColor(QPalette::Highlight, QColor(200, 220, 255));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  return dark;
}

TEST(WindowPalette, ADarkDesktopPaletteChangesNoPixelOfTheWindow) {
  const auto render = [](MonitorWindow& window) {
    QtToolkit toolkit(window);
    toolkit.SetCaption(ControlId::lblType, u"Tidewatch: Loopback");
    toolkit.SetCaption(ControlId::lblSent, u"1,234,567");
    toolkit.SetCaption(ControlId::Label10, u"12,345.6");
    window.show();
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QPalette desktop = QApplication::palette();
  MonitorWindow before;
  const QImage designed = render(before);

  QApplication::setPalette(DarkDesktopPalette());
  QCoreApplication::processEvents();
  MonitorWindow built;
  EXPECT_EQ(render(built), designed) << "a window built under the dark palette";
  EXPECT_EQ(render(before), designed) << "a window that was open when the palette changed";
  QApplication::setPalette(desktop);
}

// The fixed shades themselves, once: the test above compares the window under two palettes
// with each other, which a changed shade passes. The frame is a raised two-pixel edge, its
// shadow outermost on the right and at the bottom, and one pixel of face inside it.
TEST_F(WindowLookTest, TheFrameIsDrawnInTheFixedShades) {
  const QImage image = Render();
  const int middle = image.height() / 2;
  const QColor shadow(118, 118, 118);
  const QColor face(239, 239, 239);
  EXPECT_EQ(image.pixelColor(image.width() - 1, middle), shadow);
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 1), shadow);
  EXPECT_EQ(image.pixelColor(2, middle), face);
  EXPECT_EQ(image.pixelColor(image.width() - 3, middle), face);
}

TEST_F(WindowLookTest, RightAlignedTextEndsAtTheLabelsRightEdge) {
  // geometry() is relative to the parent, so the client area's offset of 3 is added to get window
  // coordinates.
  const QRect box = window.Control(ControlId::lblSent)->geometry().translated(3, 3);
  toolkit.SetCaption(ControlId::lblSent, u"7");
  const QImage image = Render();
  const auto dark = [](QColor c) { return c.lightness() < 90; };
  EXPECT_GT(Count(image, QRect(box.right() - 8, box.top(), 9, box.height()), dark), 0);
  // The last 12 columns are left out as room for the digit; dark pixels further left would mean
  // the text is not right-aligned.
  EXPECT_EQ(Count(image, QRect(box.left(), box.top(), box.width() - 12, box.height()), dark), 0);
}

TEST_F(WindowLookTest, ALabelRepaintsOnlyWhenItsTextChanges) {
  QWidget* sent = window.Control(ControlId::lblSent);
  QWidget* rate = window.Control(ControlId::Label9);
  // Overlapping labels would repaint together and spoil the separate counts.
  ASSERT_FALSE(sent->geometry().intersects(rate->geometry()));
  PaintCounter sentPaints(*sent);
  PaintCounter ratePaints(*rate);
  window.show();
  // The first paints caused by show() have to be over, or they would be taken for paints caused by
  // a caption.
  ASSERT_TRUE(WaitUntil([&] { return sentPaints.count > 0 && ratePaints.count > 0; }));

  toolkit.SetCaption(ControlId::lblSent, u"1,234");
  ASSERT_TRUE(WaitUntil([&] { return sentPaints.count > 1; })) << "a new text is painted";
  const int sentBefore = sentPaints.count;
  const int rateBefore = ratePaints.count;

  toolkit.SetCaption(ControlId::lblSent, u"1,234");
  // The other label's repaint comes in the same pass as any pending one of this label.
  toolkit.SetCaption(ControlId::Label9, u"5.6");
  ASSERT_TRUE(WaitUntil([&] { return ratePaints.count > rateBefore; }));
  EXPECT_EQ(sentPaints.count, sentBefore) << "the same text again paints nothing";
}

TEST_F(WindowLookTest, TheBackgroundShowsTheDrawnPictureOnEveryPaint) {
  QWidget* background = window.Control(ControlId::imgBack);
  // A new QImage has undefined pixels, so the comparison also relies on DrawBackground covering
  // the whole rectangle.
  QImage drawn(background->size(), QImage::Format_RGB32);
  {
    // The inner scope ends the painter before the image is compared.
    QPainter painter(&drawn);
    DrawBackground(painter, QRectF(background->rect()));
  }
  window.show();
  for (int paint = 0; paint < 2; ++paint) {
    SCOPED_TRACE(paint);
    EXPECT_EQ(background->grab().toImage().convertToFormat(QImage::Format_RGB32), drawn);
  }
}

TEST(ArtworkTest, DrawingTheArtworkStartsNoThreads) {
  // Threads left from earlier drawing would hide new ones; this removes them.
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
  const int before = ThreadsOfThisProcess();
  for (qreal ratio : {1.0, 1.5, 2.0}) {
    // The image is sized in device pixels while the drawing stays in 208 x 79 logical units: at
    // ratio 1.5 it is 312 x 119, with 118.5 rounded up.
    QImage image((QSizeF(208, 79) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    DrawBackground(painter, QRectF(0, 0, 208, 79));
    painter.end();
    GlyphImage(Picture::kMinimizeGlyph, QSize(15, 14), ratio);
    GlyphImage(Picture::kExitGlyph, QSize(15, 14), ratio);
  }
  for (int size : {16, 32, 48, 256}) {
    ProgramIconImage(size);
  }
  // Idle pool threads linger for a while by default, so one started by the drawing would still be
  // counted here.
  EXPECT_EQ(ThreadsOfThisProcess(), before);
}

TEST(ArtworkTest, TheWindowIconHasTheWindowSizesOnly) {
  const QList<QSize> sizes = WindowIcon().availableSizes();
  EXPECT_EQ(sizes, QList<QSize>({QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
}

// The built pictures are the drawing code's, and the window shows them from the program's data
// rather than from a copy; other screens and sizes get pictures drawn for them.
TEST(ArtworkTest, TheWindowShowsTheBuiltPicturesWhereTheyFit) {
  const QSize backgroundBox(kBuiltBackground.width, kBuiltBackground.height);
  const QImage shown = WindowBackground(backgroundBox, 1);
  EXPECT_EQ(shown, BackgroundImage(backgroundBox, 1));
  EXPECT_EQ(shown.constBits(), reinterpret_cast<const uchar*>(kBuiltBackground.pixels));

  for (const auto& [box, ratio] : {std::pair{backgroundBox, 1.5}, std::pair{backgroundBox, 2.0},
                                   std::pair{backgroundBox + QSize(10, 0), 1.0}}) {
    SCOPED_TRACE(testing::Message() << box.width() << "x" << box.height() << " at " << ratio);
    const QImage drawn = WindowBackground(box, ratio);
    EXPECT_EQ(drawn, BackgroundImage(box, ratio));
    EXPECT_EQ(drawn.size(), (QSizeF(box) * ratio).toSize());
  }

  for (size_t i = 0; i < kWindowIconSizes.size(); ++i) {
    SCOPED_TRACE(kWindowIconSizes[i]);
    const QImage built = ImageOf(kBuiltIcons[i]);
    EXPECT_EQ(built, ProgramIconImage(kWindowIconSizes[i]));
    const QSize size(kWindowIconSizes[i], kWindowIconSizes[i]);
    EXPECT_EQ(WindowIcon().pixmap(size).toImage().convertToFormat(built.format()), built);
  }
}

TEST(ArtworkTest, GlyphsAndIconRenderAtAnyScale) {
  for (qreal ratio : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    const QImage minimize = GlyphImage(Picture::kMinimizeGlyph, QSize(15, 14), ratio);
    const QImage exit = GlyphImage(Picture::kExitGlyph, QSize(15, 14), ratio);
    // At ratio 1.5 the expected size is 23 x 21, because toSize() rounds 22.5 up.
    EXPECT_EQ(minimize.size(), (QSizeF(15, 14) * ratio).toSize()) << "one pixel per device pixel";
    EXPECT_NE(minimize, exit) << "the two glyphs differ";
  }
  for (int size : {16, 32, 48, 256}) {
    const QImage icon = ProgramIconImage(size);
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(icon.pixelColor(size / 2, size / 4).alpha(), 255) << "opaque in the middle";
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "rounded corners stay clear";
  }
}

}  // namespace
}  // namespace tidewatch::window::qt
