/*
 * Packs images into a Windows icon file and unpacks such a file again. Writing encodes each image
 * as PNG, then emits a header, one directory entry per image and the PNG data in the same order,
 * with integers in little-endian form. Reading follows the directory back to the data and gives up
 * on the whole file at the first entry that fails a check.
 */
#include "artwork/ico_file.h"

#include <QBuffer>
#include <QtEndian>
#include <cstdint>

namespace tidewatch::icon {
namespace {

constexpr qsizetype kHeaderSize = 6;
constexpr qsizetype kEntrySize = 16;
constexpr std::uint16_t kTypeIcon = 1;

void PutU8(QByteArray& out, int value) {
  out.append(static_cast<char>(value & 0xff));
}

void PutU16(QByteArray& out, std::uint16_t value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void PutU32(QByteArray& out, std::uint32_t value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

std::uint16_t U16At(const QByteArray& in, qsizetype at) {
  return qFromLittleEndian<std::uint16_t>(in.constData() + at);
}

std::uint32_t U32At(const QByteArray& in, qsizetype at) {
  return qFromLittleEndian<std::uint32_t>(in.constData() + at);
}

QByteArray EncodePng(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
  return png;
}

}  // namespace

QByteArray WriteIco(const QList<QImage>& images) {
  QList<QByteArray> pngs;
  for (const QImage& image : images) {
    pngs.append(EncodePng(image));
  }

  QByteArray out;
  PutU16(out, 0);
  PutU16(out, kTypeIcon);
  PutU16(out, static_cast<std::uint16_t>(images.size()));
  // Image data starts right after the directory: with four images the first offset is 6 + 16 * 4 =
  // 70, and a first PNG of 500 bytes puts the second at 570.
  auto offset = static_cast<std::uint32_t>(kHeaderSize + kEntrySize * images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    // A side of 256 does not fit the byte and is written as 0.
    PutU8(out, images[i].width() % 256);
    PutU8(out, images[i].height() % 256);
    PutU8(out, 0);  // no palette
    PutU8(out, 0);
    PutU16(out, 1);   // colour planes
    PutU16(out, 32);  // bits per pixel
    PutU32(out, static_cast<std::uint32_t>(pngs[i].size()));
    PutU32(out, offset);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  for (const QByteArray& png : pngs) {
    out.append(png);
  }
  return out;
}

std::optional<QList<QImage>> ReadIco(const QByteArray& file) {
  if (file.size() < kHeaderSize || U16At(file, 0) != 0 || U16At(file, 2) != kTypeIcon) {
    return std::nullopt;
  }
  const qsizetype count = U16At(file, 4);
  // A count of zero passes with the header alone and yields an empty list, not nullopt.
  if (file.size() < kHeaderSize + kEntrySize * count) {
    return std::nullopt;
  }
  QList<QImage> images;
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype entry = kHeaderSize + kEntrySize * i;
    const qsizetype size = U32At(file, entry + 8);
    const qsizetype offset = U32At(file, entry + 12);
    // Testing offset first keeps the subtraction from going below zero.
    if (offset > file.size() || size > file.size() - offset) {
      return std::nullopt;
    }
    const QByteArray data = file.mid(offset, size);
    if (!data.startsWith("\x89PNG\r\n\x1a\n")) {
      return std::nullopt;
    }
    QImage image = QImage::fromData(data, "PNG");
    // Plain char may be signed, so the cast keeps widths of 128 to 255 positive; a 256-pixel image
    // gives 0 on both sides.
    const int side = static_cast<unsigned char>(file[entry]);
    if (image.isNull() || image.width() % 256 != side) {
      return std::nullopt;
    }
    images.append(image);
  }
  return images;
}

}  // namespace tidewatch::icon
