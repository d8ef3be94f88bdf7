/*
 * Wraps pixel data compiled into the program as Qt images, and has the background drawn afresh
 * when its size or the screen's ratio differs from the built one.
 */
#include "window/qt/built_pictures.h"

#include <QPixmap>

namespace tidewatch::window::qt {

QImage ImageOf(const BuiltPicture& picture) {
  // Rows are packed at four bytes a pixel, so 32 pixels take a stride of 128.
  return QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height,
                picture.width * static_cast<qsizetype>(sizeof(uint32_t)),
                QImage::Format_ARGB32_Premultiplied);
}

QImage WindowBackground(QSize box, qreal devicePixelRatio) {
  if (devicePixelRatio == 1 && box == QSize(kBuiltBackground.width, kBuiltBackground.height)) {
    return ImageOf(kBuiltBackground);
  }
  return BackgroundImage(box, devicePixelRatio);
}

QIcon WindowIcon() {
  QIcon icon;
  for (const BuiltPicture& picture : kBuiltIcons) {
    icon.addPixmap(QPixmap::fromImage(ImageOf(picture)));
  }
  return icon;
}

}  // namespace tidewatch::window::qt
