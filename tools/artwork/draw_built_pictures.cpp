// Writes the C++ source of the window's built pictures (window/qt/built_pictures.h), drawn by the
// window's own artwork code: the background picture at the background control's size at 96 dpi
// and the window icon at each of its sizes.
#include <QImage>
#include <QSize>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "window/pixel_layout.h"
#include "window/qt/artwork.h"

namespace {

using tidewatch::window::ControlId;

// The words of `image` as an array named `name`, eight to a line.
void WriteWords(std::ofstream& out, const QImage& image, const std::string& name) {
  out << "constexpr uint32_t " << name << "[] = {\n";
  char word[16];
  int onLine = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      std::snprintf(word, sizeof word, "0x%08x,", static_cast<unsigned>(row[x]));
      out << (onLine == 0 ? "    " : " ") << word;
      if (++onLine == 8) {
        out << '\n';
        onLine = 0;
      }
    }
  }
  out << (onLine == 0 ? "" : "\n") << "};\n\n";
}

std::string Entry(const QImage& image, const std::string& name) {
  return "{" + std::to_string(image.width()) + ", " + std::to_string(image.height()) + ", " + name +
         "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output .cpp>\n", argv[0]);
    return 2;
  }
  namespace window = tidewatch::window;
  const window::PixelRect box = window::LayOut(window::kDesignDpi)[ControlId::imgBack];
  const QImage background = window::qt::BackgroundImage(QSize(box.width, box.height), 1);

  std::ofstream out(argv[1], std::ios::trunc);
  out << "// Drawn when building by tools/artwork/draw_built_pictures.cpp.\n"
         "#include \"window/qt/built_pictures.h\"\n\n"
         "namespace tidewatch::window::qt {\n"
         "namespace {\n\n";
  WriteWords(out, background, "kBackgroundWords");
  std::string icons;
  for (size_t i = 0; i < window::qt::kWindowIconSizes.size(); ++i) {
    const QImage icon = window::qt::ProgramIconImage(window::qt::kWindowIconSizes[i]);
    const std::string name = "kIconWords" + std::to_string(i);
    WriteWords(out, icon, name);
    icons += (i == 0 ? "" : ", ") + Entry(icon, name);
  }
  out << "}  // namespace\n\n"
      << "const BuiltPicture kBuiltBackground = " << Entry(background, "kBackgroundWords") << ";\n"
      << "const BuiltPicture kBuiltIcons[kWindowIconSizes.size()] = {" << icons << "};\n\n"
      << "}  // namespace tidewatch::window::qt\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
