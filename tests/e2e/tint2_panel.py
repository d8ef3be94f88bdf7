"""The tests' bottom panel: tint2 with tint2rc, 40 px, a task list in flat colours, and where
its task buttons show on the screen."""

from pathlib import Path

from screenshot import region_rows
from xsession import SCREEN_HEIGHT, SCREEN_WIDTH

PANEL_HEIGHT = 40
PANEL_CONFIG = str(Path(__file__).resolve().parent / "tint2rc")
# The task buttons' colours in tint2rc.
SHOWN_ENTRY = (0, 255, 0)
MINIMIZED_ENTRY = (255, 0, 255)


def panel_entry(session, colour: tuple[int, int, int]):
    """The middle of the panel's task button of that colour, on the screen; None while there
    is none."""
    top = SCREEN_HEIGHT - PANEL_HEIGHT
    rows = region_rows(session.display, session.env, 0, top, SCREEN_WIDTH, PANEL_HEIGHT)
    wanted = bytes(colour)
    found = [(x, top + y) for y, row in enumerate(rows) for x in range(0, len(row) // 3, 4)
             if row[3 * x:3 * x + 3] == wanted]
    if not found:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2
