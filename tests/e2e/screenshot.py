"""Screenshots of the test display: xwd dumps the root window, and the part that shows the meter
is written out as a PNG (no image library needed for a 24-bit true-colour Xvfb screen)."""

import struct
import subprocess
import zlib
from pathlib import Path

_XWD_HEADER = struct.Struct(">25I")


def _rgb_rows(dump: bytes, left: int, top: int, width: int, height: int) -> list[bytes]:
    fields = _XWD_HEADER.unpack_from(dump)
    header_size, pixmap_format, image_width, image_height = fields[0], fields[2], fields[4], \
        fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask, colormap_entries = fields[14], fields[15], fields[16], \
        fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"unexpected xwd image: format {pixmap_format}, {bits_per_pixel} bpp")
    pixels = header_size + 12 * colormap_entries
    order = "little" if byte_order == 0 else "big"
    step = bits_per_pixel // 8
    shifts = [(mask, (mask & -mask).bit_length() - 1) for mask in (red_mask, green_mask,
                                                                    blue_mask)]
    rows = []
    for y in range(max(top, 0), min(top + height, image_height)):
        line = pixels + y * bytes_per_line
        row = bytearray()
        for x in range(max(left, 0), min(left + width, image_width)):
            value = int.from_bytes(dump[line + step * x:line + step * (x + 1)], order)
            row += bytes((value & mask) >> shift for mask, shift in shifts)
        rows.append(bytes(row))
    return rows


def _png(rows: list[bytes]) -> bytes:
    width, height = len(rows[0]) // 3, len(rows)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0,
                                                               0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def region_rows(display: str, env: dict, left: int, top: int, width: int,
                height: int) -> list[bytes]:
    """The screen's pixels in a rectangle: one bytes object of RGB triples per row."""
    dump = subprocess.run(["xwd", "-root", "-silent", "-display", display], env=env,
                          check=True, capture_output=True).stdout
    return _rgb_rows(dump, left, top, width, height)


def save_rows(rows: list[bytes], target: Path) -> None:
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(_png(rows))


def save_region(display: str, env: dict, target: Path, left: int, top: int, width: int,
                height: int) -> None:
    save_rows(region_rows(display, env, left, top, width, height), target)
