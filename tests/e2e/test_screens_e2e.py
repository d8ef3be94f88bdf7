"""A screen that shrinks while the meter runs (Xephyr, 1600 x 1200 to 1024 x 768): the window,
left off the smaller screen, comes back to its start position at the bottom-right."""

import meter_layout
from meter_run import Meter, MeterTestCase
from xsession import XSession, wait_for

LARGE, SMALL = (1600, 1200), (1024, 768)


def start_position(width: int, height: int) -> tuple[float, float]:
    return (width - meter_layout.OUTER_WIDTH - 10 / 15,
            height - meter_layout.OUTER_HEIGHT - 20 / 15)


class ShrinkingScreen(MeterTestCase):

    def setUp(self):
        self.session = XSession(nested=LARGE)
        self.addCleanup(self.session.close)
        self.meter = Meter(self.session, self.meter_program, self.artifacts / "screens.log")
        self.addCleanup(self.meter.stop)

    def assert_near(self, geometry, position) -> None:
        self.assertAlmostEqual(geometry.x, position[0], delta=1)
        self.assertAlmostEqual(geometry.y, position[1], delta=1)

    def test_window_comes_back_when_the_screen_shrinks_away_from_it(self):
        self.assert_near(self.meter.geometry(), start_position(*LARGE))
        self.session.tool("xrandr", "-s", f"{SMALL[0]}x{SMALL[1]}")
        x, y = start_position(*SMALL)
        wait_for("the window back at the smaller screen's bottom-right",
                 lambda: abs(self.meter.geometry().x - x) <= 1 and
                 abs(self.meter.geometry().y - y) <= 1, deadline_s=10)

    def test_window_that_stays_reachable_stays_where_it_is(self):
        # Dragged near the top-left corner, it is still on the smaller screen: nothing moves it.
        self.meter.wait_labels("the labels on the accessibility bus", lambda shown: True)
        grab = self.meter.geometry()
        start = (grab.x + meter_layout.TITLE_GRAB[0], grab.y + meter_layout.TITLE_GRAB[1])
        self.session.drag(*start, 200 - grab.x, 150 - grab.y, steps=10)
        wait_for("the window dragged", lambda: abs(self.meter.geometry().x - 200) <= 1)
        self.session.tool("xrandr", "-s", f"{SMALL[0]}x{SMALL[1]}")
        wait_for("the screen to shrink", lambda: "current 1024 x 768" in
                 self.session.tool("xrandr", "-q"))
        for _ in range(10):
            geometry = self.meter.geometry()
            self.assertEqual((geometry.x, geometry.y), (200, 150))
