#include "artwork/win32_artwork.h"

#include <QPainter>

#include "window/pixel_layout.h"
#include "window/qt/artwork.h"

namespace tidewatch::artwork {

QImage RenderWin32Picture(const window::win32::ArtworkPicture& picture, int dpi) {
  const window::PixelRect box = window::LayOut(dpi)[picture.control];
  const QSize size(box.width, box.height);
  QImage image;
  if (picture.picture == window::Picture::kBackground) {
    // As the Qt window draws it: the whole picture stretched over the control's pixels.
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    window::qt::DrawBackground(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  } else {
    // The glyph as the Qt window draws it for this scale: its 100 % size at the ratio.
    const window::PixelRect designBox = window::LayOut(window::kDesignDpi)[picture.control];
    image = window::qt::GlyphImage(picture.picture, QSize(designBox.width, designBox.height),
                                   dpi / static_cast<qreal>(window::kDesignDpi));
    image.setDevicePixelRatio(1);
    if (image.size() != size) {
      return {};
    }
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

QString Win32PictureFile(const window::win32::ArtworkPicture& picture, int dpi) {
  return QStringLiteral("%1_%2.bmp")
      .arg(QString::fromLatin1(picture.name.data(), static_cast<qsizetype>(picture.name.size())))
      .arg(dpi);
}

}  // namespace tidewatch::artwork
