"""A second start of the meter in the same session brings the running meter back, wherever the
user left it, and ends; the session keeps one meter."""

import re
import subprocess

import meter_layout
from meter_run import MeterTestCase
from xsession import wait_at, wait_for

# Far past what a start takes: a second start that waits on something fails here.
SECOND_START_DEADLINE_S = 30


class SecondStart(MeterTestCase):

    def start_again(self) -> subprocess.CompletedProcess:
        return subprocess.run([self.meter_program], env=self.session.env, capture_output=True,
                              text=True, timeout=SECOND_START_DEADLINE_S)

    def meter_windows(self) -> list[int]:
        """The windows the window manager manages whose class is the meter's."""
        listed = self.session.xprop("-root", "_NET_CLIENT_LIST").partition("#")[2]
        windows = []
        for window in re.findall(r"0x[0-9a-f]+", listed):
            if '"tidewatch"' in self.session.xprop("-id", window, "WM_CLASS"):
                windows.append(int(window, 16))
        return windows

    def topmost(self) -> int:
        stacking = self.session.xprop("-root", "_NET_CLIENT_LIST_STACKING").partition("#")[2]
        return int(re.findall(r"0x[0-9a-f]+", stacking)[-1], 16)

    def cover_the_meter(self, at) -> subprocess.Popen:
        """Another program's window over the meter, as a browser opened later would be."""
        cover = self.session.spawn(["xlogo", "-geometry", f"400x300+{at.x - 50}+{at.y - 50}"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(cover.kill)
        wait_for("the other window on top", lambda: self.topmost() != int(self.meter.window))
        return cover

    def move_by_the_title(self, dx: int, dy: int):
        start = self.meter.geometry()
        grab = meter_layout.TITLE_GRAB
        self.session.drag(start.x + grab[0], start.y + grab[1], dx, dy, steps=6)

        def corner():
            geometry = self.meter.geometry()
            return geometry.x, geometry.y

        wait_at("the dragged window", corner, start.x + dx, start.y + dy, tolerance=1)
        return self.meter.geometry()

    def click(self, rect):
        self.session.pointer_to(*self.point(*meter_layout.centre(rect)))
        self.session.button("click")

    def test_the_running_meter_comes_back_in_place(self):
        session, window = self.session, self.meter.window
        # Away from where a fresh start would put it, so that "in place" means the user's place.
        placed = self.move_by_the_title(-400, -300)

        def minimize_by_the_glyph():
            self.click(meter_layout.MINIMIZE_GLYPH)
            wait_for("the window to be iconic", lambda: session.wm_state(window) == "Iconic")

        def minimize_by_the_window_manager():
            session.tool("xdotool", "windowminimize", "--sync", window)
            wait_for("the window to be iconic", lambda: session.wm_state(window) == "Iconic")

        def cover():
            self.cover_the_meter(placed)

        cases = {"minimized by its glyph": minimize_by_the_glyph,
                 "minimized by the window manager": minimize_by_the_window_manager,
                 "shown under another window": cover}
        for name, away in cases.items():
            with self.subTest(name):
                away()
                second = self.start_again()
                self.assertEqual(second.returncode, 0, second.stderr)
                wait_for("the meter back on screen",
                         lambda: session.wm_state(window) == "Normal" and
                         session.map_state(window) == "IsViewable")
                wait_for("the meter on top", lambda: self.topmost() == int(window))
                wait_for("the meter active", lambda: int(session.tool(
                    "xdotool", "getactivewindow").strip() or 0) == int(window))
                # Shown again, it leaves the task bar as at its first show.
                wait_for("no task-bar entry",
                         lambda: "_NET_WM_STATE_SKIP_TASKBAR" in session.net_wm_state(window))
                self.assertNotIn("_NET_WM_STATE_HIDDEN", session.net_wm_state(window))
                after = self.meter.geometry()
                self.assertEqual((after.x, after.y, after.width, after.height),
                                 (placed.x, placed.y, placed.width, placed.height))
                self.assertEqual(self.meter_windows(), [int(window)])
                self.assertIsNone(self.meter.process.poll(), "the running meter goes on")

    def test_a_meter_that_ended_leaves_the_next_start_a_meter_of_its_own(self):
        first = self.meter.process
        self.click(meter_layout.EXIT_GLYPH)
        wait_for("the meter to end", lambda: first.poll() is not None)
        # The bus gives the name up with the meter's connection; the next start holds it and
        # shows a window, and a start after that brings that one back.
        from meter_run import Meter
        second = Meter(self.session, self.meter_program,
                       self.artifacts / "second-start-after-exit.log")
        self.addCleanup(second.stop)
        again = self.start_again()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.meter_windows(), [int(second.window)])
