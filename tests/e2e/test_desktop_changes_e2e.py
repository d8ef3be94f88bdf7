"""The desktop changing under the meter: a panel that starts after it (as a session's autostart
has it), a screen made smaller, and two monitors with the primary on the right. A window the
user has not dragged goes to its start position in the new work area; one that was dragged
stays while its title can be grabbed."""

import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import meter_layout
from meter_run import Meter
from tint2_panel import PANEL_CONFIG, PANEL_HEIGHT
from xsession import Geometry, XSession, wait_for

# The left monitor 1024 x 768 at the origin, the primary 1920 x 1080 right of it.
LEFT_MONITOR = Geometry(0, 0, 1024, 768)
PRIMARY_MONITOR = Geometry(1024, 0, 1920, 1080)
TWO_MONITORS = (LEFT_MONITOR.width + PRIMARY_MONITOR.width, PRIMARY_MONITOR.height)


def start_position(right: int, bottom: int) -> tuple[float, float]:
    """The window's outer corner 10 twips left of a work area's right edge, 20 above its
    bottom."""
    return (right - meter_layout.OUTER_WIDTH - 10 / 15,
            bottom - meter_layout.OUTER_HEIGHT - 20 / 15)


class DesktopTestCase(unittest.TestCase):

    meter_program = os.environ.get("TIDEWATCH_E2E_METER", "")
    artifacts = Path(os.environ.get("TIDEWATCH_E2E_ARTIFACTS", "e2e"))

    def start(self, session: XSession) -> None:
        """The meter on the session, which ends after it."""
        if getattr(self, "session", None) is not session:
            self.session = session
            self.addCleanup(session.close)
        self.meter = Meter(session, self.meter_program,
                           self.artifacts / "desktop-changes" / f"{self.id().split('.')[-1]}.log")
        self.addCleanup(self.meter.stop)

    def wait_at(self, what: str, position: tuple[float, float], deadline_s: float = 20) -> float:
        """Waits for the window's corner within a pixel of position; returns the seconds it
        took."""
        began = time.monotonic()
        try:
            wait_for(what, lambda: abs(self.meter.geometry().x - position[0]) <= 1 and
                     abs(self.meter.geometry().y - position[1]) <= 1, deadline_s=deadline_s)
        except AssertionError as error:
            raise AssertionError(f"{error}: at {self.meter.geometry()}, expected {position}, "
                                 f"work area {self.session.work_area()}") from None
        return time.monotonic() - began

    def drag_to(self, x: int, y: int) -> None:
        self.meter.wait_labels("the labels on the accessibility bus", lambda shown: True)
        at = self.meter.geometry()
        grab = (at.x + meter_layout.TITLE_GRAB[0], at.y + meter_layout.TITLE_GRAB[1])
        self.session.drag(*grab, x - at.x, y - at.y, steps=10)
        self.wait_at("the window dragged", (x, y))


class LatePanel(DesktopTestCase):
    """tint2 started 4 s after the meter, the order a session's autostart may give."""

    AFTER_S = 4

    def setUp(self):
        self.start(XSession())
        self.screen = self.session.screen
        self.wait_at("the window at the whole screen's corner", start_position(*self.screen))

    def test_window_not_dragged_goes_above_the_panel(self):
        time.sleep(self.AFTER_S)  # the session's own order, not a wait for anything
        self.session.start_panel(PANEL_CONFIG, PANEL_HEIGHT)
        took = self.wait_at("the window above the panel",
                            start_position(self.screen[0], self.screen[1] - PANEL_HEIGHT))
        print(f"placed above the late panel {took:.3f} s after its strut was published")

    def test_dragged_window_stays_where_the_user_put_it(self):
        self.drag_to(200, 150)
        time.sleep(self.AFTER_S)
        self.session.start_panel(PANEL_CONFIG, PANEL_HEIGHT)
        # The panel changed the work area and the window heard of it: a second change it hears
        # of comes after the first, and the window is still where the user left it.
        self.session.tool("xdotool", "set_desktop", "0")
        for _ in range(5):
            self.assertEqual((self.meter.geometry().x, self.meter.geometry().y), (200, 150))


class ShrunkScreen(DesktopTestCase):
    """Xephyr from 1600 x 1200 to 1024 x 768 with tint2 at the bottom, which follows it."""

    LARGE, SMALL = (1600, 1200), (1024, 768)

    def setUp(self):
        session = XSession(nested=self.LARGE)
        try:
            session.start_panel(PANEL_CONFIG, PANEL_HEIGHT, screen_height=self.LARGE[1])
        except BaseException:
            session.close()
            raise
        self.start(session)
        self.wait_at("the window above the panel",
                     start_position(self.LARGE[0], self.LARGE[1] - PANEL_HEIGHT))

    def test_window_goes_above_the_panel_of_the_smaller_screen(self):
        self.session.tool("xrandr", "-s", f"{self.SMALL[0]}x{self.SMALL[1]}")
        wait_for("the panel's strut on the smaller screen",
                 lambda: (area := self.session.work_area()) and
                 (area.width, area.height) == (self.SMALL[0], self.SMALL[1] - PANEL_HEIGHT),
                 deadline_s=30)
        self.wait_at("the window above the smaller screen's panel",
                     start_position(self.SMALL[0], self.SMALL[1] - PANEL_HEIGHT))


class TwoMonitors(DesktopTestCase):
    """Two RandR monitors on one Xvfb screen, the primary on the right and taller, with tint2
    at the primary's bottom."""

    def setUp(self):
        def monitor(name: str, at: Geometry, output: str) -> list[str]:
            # Sizes in millimetres at 96 dpi.
            return ["xrandr", "--setmonitor", name,
                    f"{at.width}/{round(at.width * 25.4 / 96)}x{at.height}/"
                    f"{round(at.height * 25.4 / 96)}+{at.x}+{at.y}", output]

        self.session = XSession(screen=TWO_MONITORS, screen_commands=(
            monitor("left", LEFT_MONITOR, "none"),
            # Named after the screen's one output it replaces that output's own monitor.
            monitor("*primary", PRIMARY_MONITOR, "screen")))
        self.addCleanup(self.session.close)
        self.config = Path(tempfile.mkdtemp(prefix="tw-e2e-tint2-"))
        self.addCleanup(shutil.rmtree, self.config, True)

    def start_panel_on(self, monitor: int) -> None:
        """tint2 at the bottom of a monitor, counted from the left as tint2 counts them."""
        config = self.config / f"tint2rc-{monitor}"
        config.write_text(Path(PANEL_CONFIG).read_text() + f"panel_monitor = {monitor}\n")
        self.session.spawn(["tint2", "-c", str(config)])

    def primary_start(self, panel: int) -> tuple[float, float]:
        return start_position(PRIMARY_MONITOR.x + PRIMARY_MONITOR.width,
                              PRIMARY_MONITOR.y + PRIMARY_MONITOR.height - panel)

    def test_opens_on_the_primary_and_goes_above_its_panel(self):
        self.start(self.session)
        self.wait_at("the window at the primary's corner", self.primary_start(0))
        self.start_panel_on(2)
        self.wait_at("the window above the primary's panel", self.primary_start(PANEL_HEIGHT))
        at = self.meter.geometry()
        self.assertGreaterEqual(at.x, PRIMARY_MONITOR.x, "on the primary monitor")

    def test_a_panel_on_the_other_monitor_leaves_the_primary_whole(self):
        # The desktop's one work area loses the panel's whole band, 312 px above the primary's
        # bottom; the primary itself keeps all of its height.
        self.start_panel_on(1)
        panel_top = LEFT_MONITOR.height - PANEL_HEIGHT
        wait_for("the panel's strut in the desktop's work area",
                 lambda: (area := self.session.work_area()) and area.height == panel_top,
                 deadline_s=30)
        self.start(self.session)
        self.wait_at("the window at the primary's own corner", self.primary_start(0))
