"""The meter beside a bottom panel (tint2, 40 px): it opens above the panel, and every minimize
leaves an entry in the panel's task list, named after the window, that restores it in place."""

import os

import meter_layout
from meter_run import MeterTestCase
from screenshot import save_region
from tint2_panel import MINIMIZED_ENTRY, PANEL_CONFIG, PANEL_HEIGHT, SHOWN_ENTRY, panel_entry
from xsession import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for

MINIMIZES = int(os.environ.get("TIDEWATCH_E2E_MINIMIZES", "20"))


class BottomPanel(MeterTestCase):

    def before_meter_starts(self):
        self.session.start_panel(PANEL_CONFIG, PANEL_HEIGHT)

    def entry(self, colour: tuple[int, int, int]):
        """The middle of the panel's task button of that colour; None while there is none."""
        return panel_entry(self.session, colour)

    def test_opens_in_the_work_area_above_the_panel(self):
        work = self.session.work_area()
        self.assertEqual((work.x, work.y, work.width, work.height),
                         (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT - PANEL_HEIGHT))
        geometry = self.meter.geometry()
        # The bottom edge 20 twips above the panel, the right edge 10 twips from the screen's.
        self.assertAlmostEqual(geometry.x, work.width - meter_layout.OUTER_WIDTH - 10 / 15,
                               delta=1)
        self.assertAlmostEqual(geometry.y, work.height - meter_layout.OUTER_HEIGHT - 20 / 15,
                               delta=1)
        self.assertLessEqual(geometry.y + geometry.height, work.height)
        self.assertEqual(self.entry(SHOWN_ENTRY), None, "shown, the window has no entry")

    def test_every_minimize_leaves_a_named_entry_that_restores_the_window_in_place(self):
        session, window = self.session, self.meter.window
        self.meter.wait_labels("the title", lambda shown: True)
        wait_for("the title to name the interface",
                 lambda: session.tool("xdotool", "getwindowname", window).strip() ==
                 "Tidewatch: Loopback")
        before = self.meter.geometry()
        glyph = self.point(*meter_layout.centre(meter_layout.MINIMIZE_GLYPH))
        for attempt in range(1, MINIMIZES + 1):
            with self.subTest(minimize=attempt):
                session.pointer_to(*glyph)
                session.button("click")
                try:
                    entry = wait_for("an entry for the minimized window",
                                     lambda: self.entry(MINIMIZED_ENTRY), deadline_s=1.0,
                                     every_s=0.1)
                except AssertionError:
                    save_region(session.display, session.env,
                                self.artifacts / f"panel-lost-entry-{attempt}.png", 0,
                                SCREEN_HEIGHT - PANEL_HEIGHT, SCREEN_WIDTH, PANEL_HEIGHT)
                    raise
                self.assertEqual(session.wm_state(window), "Iconic")
                # The entry shows the window's own name.
                self.assertEqual(session.tool("xdotool", "getwindowname", window).strip(),
                                 "Tidewatch: Loopback")
                session.pointer_to(*entry)
                session.button("click")
                wait_for("the window shown again",
                         lambda: session.wm_state(window) == "Normal" and
                         session.map_state(window) == "IsViewable", deadline_s=10)
                wait_for("the entry to go", lambda: self.entry(MINIMIZED_ENTRY) is None and
                         self.entry(SHOWN_ENTRY) is None, deadline_s=10)
                after = self.meter.geometry()
                self.assertEqual((after.x, after.y), (before.x, before.y))
