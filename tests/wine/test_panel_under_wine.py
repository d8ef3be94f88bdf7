"""The Windows meter under Wine beside a bottom panel (tint2, 40 px, the Linux tests' own): Wine
takes the panel's strut off the primary monitor's work area, the meter opens inside it, its
window text is the title, and every minimize leaves an entry in the panel, under that name,
that restores the window where it was."""

import time
import unittest

import meter_layout
from screenshot import save_region
from tint2_panel import MINIMIZED_ENTRY, PANEL_CONFIG, PANEL_HEIGHT, SHOWN_ENTRY, panel_entry
from wine_meter import ARTIFACTS, WineMeterTestCase
from xsession import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for

MINIMIZES = 20
TITLE = "Tidewatch: Loopback"


class BesideABottomPanel(WineMeterTestCase):
    panel = (PANEL_CONFIG, PANEL_HEIGHT)

    def test_opens_inside_the_work_area_that_wine_takes_from_the_panel(self):
        work = [0, 0, SCREEN_WIDTH, SCREEN_HEIGHT - PANEL_HEIGHT]
        system = self.probe.ask("system")
        self.assertEqual(system["workarea"], work, system)
        primary = [m for m in system["monitors"] if m["primary"]]
        self.assertEqual([m["work"] for m in primary], [work], system)

        x, y, width, height = self.window()["rect"]
        # The bottom edge 20 twips above the panel, the right edge 10 twips from the screen's,
        # to the nearest pixel. (openbox itself keeps a window that would open under the panel
        # just above it, a third of a pixel lower.)
        self.assertEqual(x, round(work[2] - width - 10 / 15))
        self.assertEqual(y, round(work[3] - height - 20 / 15))
        self.assertLessEqual(y + height, work[3])
        self.assertIsNone(panel_entry(self.session, SHOWN_ENTRY), "shown, it has no entry")

    def test_the_window_text_is_the_title(self):
        self.wait_labels("the title", lambda labels: labels["lblType"] == TITLE)
        wait_for("the window text to follow the title",
                 lambda: self.window()["text"] == TITLE)
        self.assertEqual(self.session.tool("xdotool", "getwindowname", self.x_window).strip(),
                         TITLE)

    def test_every_minimize_leaves_a_named_entry_that_restores_the_window_in_place(self):
        self.wait_labels("the title", lambda labels: labels["lblType"] == TITLE)
        before = self.window()["rect"]
        session = self.session
        for attempt in range(1, MINIMIZES + 1):
            # Clicked as a person clicks it, the pointer come to rest on the glyph. Pressed
            # at once after the entry's click, 1 to 4 presses in 20 reached nothing under
            # Wine and openbox, the window shown and in place; after 0.3 s none in 120.
            session.pointer_to(*self.point(meter_layout.centre(meter_layout.MINIMIZE_GLYPH)))
            time.sleep(0.3)
            session.button("click")
            try:
                entry = wait_for("an entry for the minimized window",
                                 lambda: panel_entry(session, MINIMIZED_ENTRY),
                                 deadline_s=1.0, every_s=0.1)
            except AssertionError as lost:
                save_region(session.display, session.env,
                            ARTIFACTS / f"wine-panel-lost-entry-{attempt}.png", 0,
                            SCREEN_HEIGHT - PANEL_HEIGHT, SCREEN_WIDTH, PANEL_HEIGHT)
                raise AssertionError(f"minimize {attempt}: {lost}: {self.states()}") from None
            minimized = wait_for("the window minimized",
                                 lambda: (w := self.probe.window(self.program)) and
                                 w["iconic"] and w)
            self.assertEqual(minimized["text"], TITLE)
            # X windows of Wine's are named after the window text: the entry's name.
            self.assertEqual(session.tool("xdotool", "getwindowname",
                                          self.x_window).strip(), TITLE)
            session.pointer_to(*entry)
            session.button("click")
            restored = wait_for("the window restored out of the task bar",
                                lambda: (w := self.probe.window(self.program)) and
                                not w["iconic"] and w["toolwindow"] and w, deadline_s=10)
            wait_for("the entry to go",
                     lambda: panel_entry(session, MINIMIZED_ENTRY) is None and
                     panel_entry(session, SHOWN_ENTRY) is None, deadline_s=10)
            self.assertEqual(restored["rect"], before, f"restored after minimize {attempt}")
            # Shown again in place on the X side too, where the next click goes.
            wait_for("the X window shown again in place",
                     lambda: session.wm_state(self.x_window) == "Normal" and
                     session.map_state(self.x_window) == "IsViewable" and
                     list(vars(session.geometry(self.x_window)).values()) == before,
                     deadline_s=10)

    def states(self) -> str:
        """What Windows and the X desktop say of the window, for a failure's message."""
        session = self.session
        try:
            x_states = (session.wm_state(self.x_window), session.net_wm_state(self.x_window),
                        session.map_state(self.x_window),
                        self.x_window_id() in session.xprop("-root", "_NET_CLIENT_LIST"))
        except Exception as error:  # noqa: BLE001 - a failure's message, whatever happened
            x_states = error
        window = self.probe.window(self.program)
        windows = window and {k: window[k] for k in ("rect", "iconic", "toolwindow", "appwindow")}
        return f"Windows: {windows}; X: {x_states}"

    def x_window_id(self) -> str:
        return hex(int(self.x_window))


if __name__ == "__main__":
    unittest.main()
