// The Win32 window's pictures drawn with the Qt window's artwork code, at the size in pixels
// that the Win32 window gives their control at a scale.
#pragma once

#include <QImage>
#include <QString>

#include "window/win32/artwork_resources.h"

namespace tidewatch::artwork {

// Opaque RGB; null if the Qt drawing and the Win32 layout disagree on the size.
QImage RenderWin32Picture(const window::win32::ArtworkPicture& picture, int dpi);
QString Win32PictureFile(const window::win32::ArtworkPicture& picture, int dpi);

}  // namespace tidewatch::artwork
