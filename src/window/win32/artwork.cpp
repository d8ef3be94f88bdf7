/*
 * Locates the program's bitmap resources once, when an Artwork is constructed, and later paints
 * the one that best suits a box. The entries point into the loaded module, so they hold only while
 * it stays loaded. A resource that fails a check in Find leaves an entry with null info, which
 * Draw skips.
 */
#include "window/win32/artwork.h"

#include <cstdint>
#include <limits>

namespace tidewatch::window::win32 {

Artwork::PackedBitmap Artwork::Find(HINSTANCE instance, int resourceId) {
  PackedBitmap bitmap;
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(2));
  HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  // Each step runs only if the one before it succeeded, so the null test below covers all three.
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = found != nullptr ? SizeofResource(instance, found) : 0;
  if (data == nullptr || size < sizeof(BITMAPINFOHEADER)) {
    return bitmap;
  }
  const auto* info = static_cast<const BITMAPINFO*>(data);
  const BITMAPINFOHEADER& header = info->bmiHeader;
  // The pictures are written as uncompressed 24-bit bitmaps without a palette.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biBitCount != 24 ||
      header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0) {
    return bitmap;
  }
  const LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  // Rows are padded to four bytes: a width of 5 needs 15 bytes and takes (120 + 31) / 32 * 4 = 16.
  const uint64_t stride = ((static_cast<uint64_t>(header.biWidth) * 24 + 31) / 32) * 4;
  // The pixels start right after the header, and a resource too short for all its rows is rejected
  // before anything reads them.
  if (header.biSize + stride * static_cast<uint64_t>(rows) > size) {
    return bitmap;
  }
  bitmap.info = info;
  bitmap.pixels = static_cast<const uint8_t*>(data) + header.biSize;
  bitmap.width = header.biWidth;
  bitmap.height = rows;
  return bitmap;
}

Artwork::Artwork(HINSTANCE instance) {
  for (size_t p = 0; p < kArtworkPictures.size(); ++p) {
    for (size_t s = 0; s < kArtworkDpis.size(); ++s) {
      bitmaps_[p][s] = Find(instance, kArtworkPictures[p].resourceIds[s]);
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
  const PackedBitmap* chosen = nullptr;
  LONG chosenExcess = std::numeric_limits<LONG>::max();
  for (const PackedBitmap& bitmap : bitmaps_[p]) {
    if (bitmap.info == nullptr) {
      continue;
    }
    const bool covers = bitmap.width >= width && bitmap.height >= height;
    // A bitmap smaller than the box gets nearly the largest excess, so one that covers it wins.
    // For a 20-pixel box, square bitmaps of 16, 24 and 32 give the 24; for a 40-pixel box all tie
    // and the widest, 32, is taken.
    const LONG excess = covers ? (bitmap.width - width) : std::numeric_limits<LONG>::max() - 1;
    if (chosen == nullptr || excess < chosenExcess ||
        (excess == chosenExcess && bitmap.width > chosen->width)) {
      chosen = &bitmap;
      chosenExcess = excess;
    }
  }
  if (chosen == nullptr) {
    return;
  }
  if (chosen->width == width && chosen->height == height) {
    SetDIBitsToDevice(dc, box.left, box.top, static_cast<DWORD>(width), static_cast<DWORD>(height),
                      0, 0, 0, static_cast<UINT>(chosen->height), chosen->pixels, chosen->info,
                      DIB_RGB_COLORS);
    return;
  }
  // HALFTONE averages source pixels when shrinking, and Windows asks for the brush origin to be
  // set after choosing it. Both settings belong to the caller's device context, so they are put
  // back below.
  const int previousMode = SetStretchBltMode(dc, HALFTONE);
  POINT origin;
  SetBrushOrgEx(dc, 0, 0, &origin);
  StretchDIBits(dc, box.left, box.top, width, height, 0, 0, chosen->width, chosen->height,
                chosen->pixels, chosen->info, DIB_RGB_COLORS, SRCCOPY);
  SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
  SetStretchBltMode(dc, previousMode);
}

}  // namespace tidewatch::window::win32
