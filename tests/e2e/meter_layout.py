"""Where the meter's controls lie, in pixels from the window's outer top-left corner, worked out
from the window's design in twips (15 to the pixel at 96 dpi)."""

TWIPS_PER_PIXEL = 15
FRAME = 3  # the fixed dialog frame, on every side
STRIP_EDGE = 2  # the title strip's sunken edge
OUTER_WIDTH, OUTER_HEIGHT = 3150 / TWIPS_PER_PIXEL, 1185 / TWIPS_PER_PIXEL


def _window_rect(left, top, width, height, offset):
    return (offset + left / TWIPS_PER_PIXEL, offset + top / TWIPS_PER_PIXEL,
            width / TWIPS_PER_PIXEL, height / TWIPS_PER_PIXEL)


def on_window(left, top, width, height):
    return _window_rect(left, top, width, height, FRAME)


def in_strip(left, top, width, height):
    return _window_rect(left, top, width, height, FRAME + STRIP_EDGE)


# Labels on the window whose texts the tests read, by their design rectangles.
LABELS = {
    "lblSent": on_window(780, 255, 1815, 240),
    "lblRecv": on_window(780, 435, 1815, 240),
    "Label10": on_window(720, 670, 600, 240),  # upload rate
    "Label9": on_window(720, 890, 600, 240),  # download rate
    "Label7": on_window(2240, 675, 355, 240),  # upload peak
    "Label8": on_window(2240, 870, 355, 240),  # download peak
    "Label1": on_window(0, 255, 770, 240),
    "Label2": on_window(0, 430, 770, 240),
}
# The labels whose texts never change, and the client area that clips them.
CAPTIONS = {
    "Label1": on_window(0, 255, 770, 240),  # Sent:
    "Label11": on_window(2640, 255, 405, 255),  # Byte
    "Label2": on_window(0, 430, 770, 240),  # Received:
    "Label12": on_window(2640, 435, 405, 255),  # Byte
    "Label3": on_window(10, 670, 750, 240),  # UpSpeed:
    "Label13": on_window(1300, 670, 525, 240),  # KB/sec
    "Label17": on_window(1940, 670, 300, 240),  # Max
    "Label15": on_window(2580, 675, 435, 240),  # Mbps
    "Label4": on_window(10, 870, 750, 240),  # DwSpeed:
    "Label14": on_window(1300, 870, 525, 240),  # KB/sec
    "Label18": on_window(1940, 870, 300, 225),  # Max
    "Label16": on_window(2580, 870, 435, 240),  # Mbps
}
CLIENT_AREA = on_window(0, 0, 3060, 1095)
NUMBERS = ("lblSent", "lblRecv", "Label10", "Label9", "Label7", "Label8")
TITLE = in_strip(15, -15, 2505, 255)
MINIMIZE_GLYPH = in_strip(2540, 0, 225, 210)
EXIT_GLYPH = in_strip(2770, 0, 225, 210)
STRIP_INNER = in_strip(0, 0, 3000, 195)


def centre(rect, clip=STRIP_INNER):
    """Middle of the part of rect that lies inside clip, rounded to a whole pixel."""
    x0, y0 = max(rect[0], clip[0]), max(rect[1], clip[1])
    x1 = min(rect[0] + rect[2], clip[0] + clip[2])
    y1 = min(rect[1] + rect[3], clip[1] + clip[3])
    return round((x0 + x1) / 2), round((y0 + y1) / 2)


# Points that must not start a drag. The strip's own edges lie inside the title label's design
# rectangle (it reaches one pixel above and below the inner area) but outside the part of it
# that is shown; the others are a body label and a spot where only the background shows.
TITLE_GRAB = (40, round(TITLE[1] + 7))
NOT_A_HANDLE = {
    "strip top edge": (100, FRAME + 1),
    "strip bottom edge": (100, FRAME + 16),
    "lblSent": (100, FRAME + 25),
    "background left of the rate separator": (FRAME + 123, FRAME + 52),
}
