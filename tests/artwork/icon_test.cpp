// The program icon exists in three forms besides the window's own: the PNG files of the icon
// theme (written by the same drawing code), the hand-written scalable SVG and the Windows icon
// file committed for the cross build, which has no Qt to draw it. These tests keep the last two
// in step with the drawing.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>

#include "artwork/ico_file.h"
#include "artwork/icon_sizes.h"
#include "window/qt/artwork.h"

namespace tidewatch::icon {
namespace {

struct Difference {
  int max = 0;          // largest difference of one channel of one pixel, 0 to 255
  double mean = 0;      // mean difference over all channels of all pixels
  double farApart = 0;  // share of the pixels with a channel more than 32 apart
};

Difference Compare(const QImage& a, const QImage& b) {
  const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  Difference difference;
  double sum = 0;
  int far = 0;
  for (int y = 0; y < left.height(); ++y) {
    for (int x = 0; x < left.width(); ++x) {
      const QRgb p = left.pixel(x, y);
      const QRgb q = right.pixel(x, y);
      int pixelMax = 0;
      for (int channel : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))}) {
        pixelMax = std::max(pixelMax, channel);
        sum += channel;
      }
      difference.max = std::max(difference.max, pixelMax);
      far += pixelMax > 32 ? 1 : 0;
    }
  }
  const double pixels = static_cast<double>(left.width()) * left.height();
  difference.mean = sum / (4 * pixels);
  difference.farApart = far / pixels;
  return difference;
}

QImage Filled(int size, QColor colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  image.setPixelColor(0, size - 1, QColor(1, 2, 3, 4));
  return image;
}

TEST(IcoFile, KeepsImagesAndSizesThroughARoundTrip) {
  const QList<QImage> images = {Filled(16, Qt::red), Filled(48, QColor(0, 128, 255, 100)),
                                Filled(256, Qt::green)};
  const QByteArray file = WriteIco(images);

  EXPECT_EQ(static_cast<unsigned char>(file[6]), 16);
  EXPECT_EQ(static_cast<unsigned char>(file[6 + 16]), 48);
  EXPECT_EQ(static_cast<unsigned char>(file[6 + 32]), 0) << "a side of 256 is written as 0";
  const auto read = ReadIco(file);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    EXPECT_EQ((*read)[i].size(), images[i].size());
    EXPECT_EQ(Compare((*read)[i], images[i]).max, 0) << "image " << i;
  }
}

TEST(IcoFile, RejectsFilesItCouldNotHaveWritten) {
  const QByteArray good = WriteIco({Filled(32, Qt::blue)});
  EXPECT_FALSE(ReadIco(QByteArray()).has_value());
  EXPECT_FALSE(ReadIco(good.left(good.size() - 1)).has_value()) << "truncated image";
  EXPECT_FALSE(ReadIco(good.left(10)).has_value()) << "truncated directory";
  QByteArray cursor = good;
  cursor[2] = 2;
  EXPECT_FALSE(ReadIco(cursor).has_value()) << "a cursor file";
  QByteArray wrongSide = good;
  wrongSide[6] = 16;
  EXPECT_FALSE(ReadIco(wrongSide).has_value()) << "directory disagrees with the image";
}

TEST(ProgramIcon, CommittedWindowsIconMatchesTheDrawing) {
  QFile file(QStringLiteral(TIDEWATCH_WINDOWS_ICON));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << TIDEWATCH_WINDOWS_ICON;
  const auto images = ReadIco(file.readAll());
  ASSERT_TRUE(images.has_value());
  ASSERT_EQ(images->size(), static_cast<qsizetype>(kThemeSizes.size()));
  for (std::size_t i = 0; i < kThemeSizes.size(); ++i) {
    const int size = kThemeSizes[i];
    const QImage drawn = window::qt::ProgramIconImage(size);
    ASSERT_EQ((*images)[static_cast<qsizetype>(i)].size(), drawn.size());
    // Only rounding in another build of Qt may differ; a changed design differs by far more.
    EXPECT_LE(Compare((*images)[static_cast<qsizetype>(i)], drawn).max, 8)
        << size << " px: regenerate with `cmake --build <dir> --target update_windows_icon`";
  }
}

class ScalableIcon : public testing::TestWithParam<int> {};

TEST_P(ScalableIcon, MatchesTheDrawing) {
  const int size = GetParam();
  QSvgRenderer svg(QStringLiteral(TIDEWATCH_SCALABLE_ICON));
  ASSERT_TRUE(svg.isValid()) << TIDEWATCH_SCALABLE_ICON;
  QImage rendered(size, size, QImage::Format_ARGB32_Premultiplied);
  rendered.fill(Qt::transparent);
  {
    QPainter painter(&rendered);
    svg.render(&painter, QRectF(0, 0, size, size));
  }
  const Difference difference = Compare(rendered, window::qt::ProgramIconImage(size));
  // The two renderers antialias edges a little differently, which stays well below these; a
  // shape moved by a tenth of the grid, a corner left square or a shifted colour does not.
  EXPECT_LT(difference.mean, 0.5) << "max " << difference.max;
  EXPECT_LT(difference.farApart, 0.002) << "max " << difference.max;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScalableIcon, testing::Values(16, 32, 256));

}  // namespace
}  // namespace tidewatch::icon
