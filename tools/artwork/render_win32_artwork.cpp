// Writes the Win32 window's artwork, drawn by the Qt window's own artwork code, as the bitmaps
// that the cross build compiles into the program: <dir>/<name>_<dpi>.bmp for every picture of
// window/win32/artwork_resources.h at each of its scales.
#include <QDir>
#include <cstdio>

#include "artwork/win32_artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  for (const auto& picture : tidewatch::window::win32::kArtworkPictures) {
    for (int dpi : tidewatch::window::win32::kArtworkDpis) {
      const QImage image = tidewatch::artwork::RenderWin32Picture(picture, dpi);
      const QString path = out.filePath(tidewatch::artwork::Win32PictureFile(picture, dpi));
      if (image.isNull() || !image.save(path, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
      }
    }
  }
  return 0;
}
