// The Win32 window's pictures are committed for the cross build, which cannot draw them. They
// must stay what the Qt window's artwork code draws at the Win32 window's sizes, or the two
// windows would show different pictures: redraw them with `update_windows_artwork`.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>

#include "artwork/win32_artwork.h"
#include "window/pixel_layout.h"

namespace tidewatch::artwork {
namespace {

using window::win32::kArtworkDpis;
using window::win32::kArtworkPictures;

int LargestChannelDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return largest;
}

TEST(Win32Artwork, CommittedPicturesAreTheDrawingAtEachScale) {
  const QString dir = QStringLiteral(TIDEWATCH_WIN32_ARTWORK_DIR);
  for (const auto& picture : kArtworkPictures) {
    for (int dpi : kArtworkDpis) {
      const QString file = Win32PictureFile(picture, dpi);
      SCOPED_TRACE(file.toStdString());
      const QImage drawn = RenderWin32Picture(picture, dpi);
      ASSERT_FALSE(drawn.isNull()) << "the Qt glyph and the Win32 control differ in size";
      const window::PixelRect box = window::LayOut(dpi)[picture.control];
      EXPECT_EQ(drawn.size(), QSize(box.width, box.height));

      QImage committed(dir + QLatin1Char('/') + file);
      ASSERT_FALSE(committed.isNull()) << "missing or unreadable";
      committed = committed.convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(committed.size(), drawn.size());
      EXPECT_LE(LargestChannelDifference(committed, drawn), 1);
    }
  }
}

TEST(Win32Artwork, GlyphsAreDrawnForTheirScaleNotStretched) {
  // At 200 % the glyph's edge is two pixels wide: drawn for the scale, not a 100 % picture
  // blown up (which would also give two) nor drawn at 100 % size (one).
  for (const auto& picture : kArtworkPictures) {
    if (picture.picture == window::Picture::kBackground) {
      continue;
    }
    const QImage small = RenderWin32Picture(picture, 96);
    const QImage large = RenderWin32Picture(picture, 192);
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(large.isNull());
    const QRgb edge = small.pixel(0, small.height() / 2);
    EXPECT_NE(small.pixel(1, small.height() / 2), edge) << "one pixel of edge at 100 %";
    EXPECT_EQ(large.pixel(1, large.height() / 2), edge) << "two pixels of edge at 200 %";
    EXPECT_NE(large.pixel(2, large.height() / 2), edge);
  }
}

}  // namespace
}  // namespace tidewatch::artwork
