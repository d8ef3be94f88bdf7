// The window's background picture and icon as the build drew them, for a screen of ratio 1.
// Drawing them as the window starts would leave with the window, for its whole life, the
// toolkit's colour tables of their five gradients (12 KB each) beside the pixels themselves:
// pictures taken from the program's read-only data cost neither.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <cstdint>

#include "window/qt/artwork.h"

namespace tidewatch::window::qt {

// Premultiplied ARGB words, row by row, in the machine's byte order.
struct BuiltPicture {
  int width = 0;
  int height = 0;
  const uint32_t* pixels = nullptr;
};

// Written by the build (tools/artwork/draw_built_pictures.cpp).
extern const BuiltPicture kBuiltBackground;  // the background control's size at 96 dpi
extern const BuiltPicture kBuiltIcons[kWindowIconSizes.size()];

// The picture over the built pixels, which it does not copy.
QImage ImageOf(const BuiltPicture& picture);

// The built background where it fits the control and the screen, else one drawn for them.
QImage WindowBackground(QSize box, qreal devicePixelRatio);
// The window icon at kWindowIconSizes.
QIcon WindowIcon();

}  // namespace tidewatch::window::qt
