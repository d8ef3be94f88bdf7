// Writes the program icon, drawn by the same code as the window's icon, as the PNG files of the
// desktop icon theme and as the Windows icon file:
//   <dir>/hicolor/<n>x<n>/apps/tidewatch.png for n = 16, 32, 48, 256
//   <dir>/tidewatch.ico with the same four sizes
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <cstdio>

#include "artwork/ico_file.h"
#include "artwork/icon_sizes.h"
#include "window/qt/artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QList<QImage> images;
  for (int size : tidewatch::icon::kThemeSizes) {
    const QImage image = tidewatch::window::qt::ProgramIconImage(size);
    const QString dir = QStringLiteral("hicolor/%1x%1/apps").arg(size);
    const QString path = out.filePath(dir + QStringLiteral("/tidewatch.png"));
    if (!out.mkpath(dir) || !image.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
    images.append(image);
  }
  QFile ico(out.filePath(QStringLiteral("tidewatch.ico")));
  if (!ico.open(QIODevice::WriteOnly) || ico.write(tidewatch::icon::WriteIco(images)) < 0 ||
      !ico.flush()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(ico.fileName()));
    return 1;
  }
  return 0;
}
