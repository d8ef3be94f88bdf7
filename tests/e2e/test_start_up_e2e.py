"""Start-up when the reader cannot be created: the error box comes before the window, and after
Abort the window opens where it was designed to, the top-left corner of the screen, with its
designed texts."""

import os
import subprocess
import unittest

import meter_layout
from meter_run import Meter
from xsession import XSession, wait_for


class AbortAtTheFirstStep(unittest.TestCase):
    program = os.environ.get("TIDEWATCH_E2E_METER", "")

    def setUp(self):
        self.session = XSession()
        self.addCleanup(self.session.close)

    def visible_windows(self, pid: int) -> dict[str, str]:
        """The process's visible windows, by id, with their titles."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=self.session.env, capture_output=True, text=True).stdout
        return {window: self.session.tool("xdotool", "getwindowname", window).strip()
                for window in found.split()}

    def test_abort_opens_the_window_at_its_designed_place(self):
        process = self.session.spawn([self.program], {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: Meter.attach(self.session, process, "").stop())
        def one_window(box_or_not: bool):
            found = self.visible_windows(process.pid)
            return next(iter(found)) if len(found) == 1 and (
                list(found.values()) == ["Error"]) == box_or_not else None

        # The window is not shown before the box is answered: the box is all there is.
        box = wait_for("the error box alone", lambda: one_window(True), deadline_s=30)
        # Abort is the default button: Enter chooses it.
        self.session.tool("xdotool", "windowactivate", "--sync", box)
        self.session.tool("xdotool", "key", "Return")
        window = wait_for("the meter's window after Abort", lambda: one_window(False),
                          deadline_s=30)

        geometry = self.session.geometry(window)
        self.assertEqual((geometry.x, geometry.y, geometry.width, geometry.height),
                         (0, 0, meter_layout.OUTER_WIDTH, meter_layout.OUTER_HEIGHT),
                         "the outer corner at the screen's, the client area 45 twips in")
        meter = Meter.attach(self.session, process, window)
        shown = meter.wait_labels("the designed texts", lambda labels: True)
        self.assertEqual(shown["lblSent"], "")
        self.assertEqual(shown["Label10"], "0,0")
        titles = [entry["text"] or entry["name"] for entry in meter.accessibles()
                  if entry["role"] == "label"]
        self.assertIn("Tidewatch:", titles)
        # The hidden labels hold their designed "0" now; a screen reader must not find them.
        self.assertNotIn("0", titles)
        self.assertEqual(len(titles), 19, "the shown labels, and only those")
