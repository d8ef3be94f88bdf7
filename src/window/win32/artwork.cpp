#include "window/win32/artwork.h"

#include <limits>

namespace tidewatch::window::win32 {
namespace {

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) {
    return {0, 0};
  }
  return {info.bmWidth, info.bmHeight};
}

}  // namespace

Artwork::Artwork(HINSTANCE instance) {
  for (size_t p = 0; p < kArtworkPictures.size(); ++p) {
    for (size_t s = 0; s < kArtworkDpis.size(); ++s) {
      bitmaps_[p][s] = static_cast<HBITMAP>(
          LoadImageW(instance, MAKEINTRESOURCEW(kArtworkPictures[p].resourceIds[s]), IMAGE_BITMAP,
                     0, 0, LR_CREATEDIBSECTION));
    }
  }
}

Artwork::~Artwork() {
  for (auto& scales : bitmaps_) {
    for (HBITMAP bitmap : scales) {
      if (bitmap != nullptr) {
        DeleteObject(bitmap);
      }
    }
  }
}

void Artwork::Draw(HDC dc, Picture picture, const RECT& box) const {
  size_t p = 0;
  while (p < kArtworkPictures.size() && kArtworkPictures[p].picture != picture) {
    ++p;
  }
  if (p == kArtworkPictures.size()) {
    return;
  }
  const LONG width = box.right - box.left;
  const LONG height = box.bottom - box.top;
  // The smallest drawn scale at least as large as the box; the largest if none is.
  HBITMAP chosen = nullptr;
  SIZE chosenSize{0, 0};
  LONG chosenExcess = std::numeric_limits<LONG>::max();
  for (HBITMAP bitmap : bitmaps_[p]) {
    const SIZE size = BitmapSize(bitmap);
    if (size.cx == 0) {
      continue;
    }
    const bool covers = size.cx >= width && size.cy >= height;
    const LONG excess = covers ? (size.cx - width) : std::numeric_limits<LONG>::max() - 1;
    if (chosen == nullptr || excess < chosenExcess ||
        (excess == chosenExcess && size.cx > chosenSize.cx)) {
      chosen = bitmap;
      chosenSize = size;
      chosenExcess = excess;
    }
  }
  if (chosen == nullptr) {
    return;
  }
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(source, chosen);
  if (chosenSize.cx == width && chosenSize.cy == height) {
    BitBlt(dc, box.left, box.top, width, height, source, 0, 0, SRCCOPY);
  } else {
    const int previousMode = SetStretchBltMode(dc, HALFTONE);
    POINT origin;
    SetBrushOrgEx(dc, 0, 0, &origin);
    StretchBlt(dc, box.left, box.top, width, height, source, 0, 0, chosenSize.cx, chosenSize.cy,
               SRCCOPY);
    SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
    SetStretchBltMode(dc, previousMode);
  }
  SelectObject(source, previous);
  DeleteDC(source);
}

}  // namespace tidewatch::window::win32
