"""The Windows meter under Wine at 96 dpi, seen through the probe and driven with real pointer
input: where it opens and how the desktop treats it, its title and totals against the kernel's
counters, rates and peaks under steady traffic, the glyphs' tooltips, dragging, minimizing,
restoring and exit."""

import unittest
from pathlib import Path

import meter_layout
import netns
from netns import KernelCounters, total_text
from wine_meter import WineMeterTestCase
from xsession import SCREEN_HEIGHT, SCREEN_WIDTH, wait_at, wait_for

# Before the meter starts, lo's counters are pushed this far past 2^31 (modulo 2^32), so that
# both totals lie past 2^31, where a signed 32-bit reading of them would turn negative: the
# meter must show them as the counts they are.
LOOPBACK_PAST_SIGN_BIT = 1 << 27
VETH_BEFORE_START = 3_000_000
UPLOAD_RATE = 400_000  # bytes a second: 400.0 KB/sec, 3.2 Mbps


def totals_shown(counters: KernelCounters) -> dict[str, str]:
    received, sent = counters.totals()
    return {"lblRecv": total_text(received), "lblSent": total_text(sent)}


class WindowPlacement:
    """Checks shared with the other DPI: outer size, corner placement, controls, a window out
    of the task bar."""

    def check_opened_window(self) -> dict:
        window = self.window()
        self.check_size_and_place(window)
        self.check_controls(window)
        self.assertTrue(window["toolwindow"], window)
        return window

    def check_size_and_place(self, window: dict) -> None:
        x, y, width, height = window["rect"]
        # Exact at 96 dpi; at other DPIs the frame on each side and the client area each round
        # to whole pixels.
        slack = 0 if self.dpi == 96 else 1.5
        self.assertAlmostEqual(width, meter_layout.OUTER_WIDTH * self.scale, delta=slack)
        self.assertAlmostEqual(height, meter_layout.OUTER_HEIGHT * self.scale, delta=slack)
        # Left and Top: 10 and 20 twips short of the screen's right and bottom edges.
        twips_per_pixel = 1440 / self.dpi
        self.assertAlmostEqual(x, SCREEN_WIDTH - width - 10 / twips_per_pixel, delta=1)
        self.assertAlmostEqual(y, SCREEN_HEIGHT - height - 20 / twips_per_pixel, delta=1)
        # Not GetDpiForWindow, which says 96 for a per-monitor aware window under Wine 8 at any
        # system DPI: the scale shows in the sizes, and the system's DPI is what the run set.
        self.assertEqual(self.probe.ask("system")["dpi"], self.dpi)

    def check_controls(self, window: dict) -> None:
        for name, rect in {**meter_layout.LABELS, "lblType": meter_layout.TITLE}.items():
            control = self.control_at(window, rect, "Static")
            self.assertIsNotNone(control, f"{name} at {rect}: {window['controls']}")
            self.assertAlmostEqual(control["rect"][2], rect[2] * self.scale, delta=1 + self.scale,
                                   msg=name)
        for name, rect in (("Minimize", meter_layout.MINIMIZE_GLYPH),
                           ("Exit", meter_layout.EXIT_GLYPH)):
            glyph = [c for c in window["controls"] if c["text"] == name]
            self.assertEqual(len(glyph), 1, f"one control named {name!r}: {window['controls']}")
            self.assertAlmostEqual(glyph[0]["rect"][0], rect[0] * self.scale,
                                   delta=1 + self.scale, msg=name)
            self.assertAlmostEqual(glyph[0]["rect"][1], rect[1] * self.scale,
                                   delta=1 + self.scale, msg=name)
        # The hidden labels are there, never shown.
        hidden = [c for c in window["controls"] if c["class"].lower() == "static" and
                  not c["visible"]]
        self.assertEqual(len(hidden), 2, window["controls"])


class MeterUnderWine(WindowPlacement, WineMeterTestCase):

    def before_meter_starts(self):
        netns.send_loopback_past_sign_bit(LOOPBACK_PAST_SIGN_BIT)
        netns.send_out_of_veth(VETH_BEFORE_START)
        # Off the place where the window opens, so that no test starts with a hover.
        self.session.pointer_to(0, 0)

    def common_controls_loaded(self) -> bool:
        return "comctl32.dll" in Path(f"/proc/{self.process.pid}/maps").read_text().lower()

    def shown_tooltip(self, text: str) -> bool:
        return any(w["class"].lower() == "tooltips_class32" and w["visible"] and
                   w["program"].lower() == self.program.lower() and w["text"] == text
                   for w in self.probe.ask("list")["windows"])

    def test_the_glyphs_tooltips_come_with_the_first_hover(self):
        # The common controls, which draw them, are loaded only then.
        self.assertFalse(self.common_controls_loaded(), "the common controls before any hover")
        # Placed first: a shown tooltip is a second top-level window of the program.
        hovers = [(self.point(meter_layout.centre(glyph)), tip)
                  for glyph, tip in ((meter_layout.MINIMIZE_GLYPH, "Minimize"),
                                     (meter_layout.EXIT_GLYPH, "Exit"))]
        for (x, y), tip in hovers:
            self.session.pointer_to(x, y)
            self.session.pointer_to(x + 1, y)
            wait_for(f"the tooltip {tip!r}", lambda: self.shown_tooltip(tip), deadline_s=10)
        self.assertTrue(self.common_controls_loaded(), "a tooltip without the common controls")

    def test_opens_at_the_bottom_right_out_of_the_task_bar(self):
        window = self.check_opened_window()
        self.assertFalse(window["appwindow"], window)
        self.assertFalse(window["topmost"], window)
        self.assertFalse(window["iconic"], window)
        # What the desktop makes of it: no frame of the window manager's, no task-bar entry.
        extents = self.session.xprop("-id", self.x_window, "_NET_FRAME_EXTENTS")
        self.assertNotRegex(extents, r"= [1-9]", "the window manager must not add a frame")
        state = self.session.net_wm_state(self.x_window)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertNotIn("_NET_WM_STATE_ABOVE", state)
        geometry = self.session.geometry(self.x_window)
        self.assertEqual([geometry.x, geometry.y, geometry.width, geometry.height],
                         window["rect"])

    def test_title_totals_rates_and_peaks_follow_the_kernel(self):
        at_start = KernelCounters.read()
        self.assertTrue(all(total >= 1 << 31 for total in at_start.totals()), at_start)
        expected = totals_shown(at_start)
        self.assertNotEqual(expected["lblRecv"], expected["lblSent"])
        shown = self.wait_labels(f"the totals {expected}",
                                 lambda labels: all(labels[k] == v for k, v in expected.items()))
        self.assertEqual(shown["lblType"], "Tidewatch: Loopback")
        self.assertEqual((shown["Label1"], shown["Label2"]), ("Sent:", "Received:"))

        quiet = {"Label10": "0.0", "Label9": "0.0", "Label7": "0.0", "Label8": "0.0"}
        self.wait_labels("rates and peaks of 0 while nothing is sent",
                         lambda labels: all(labels[k] == v for k, v in quiet.items()))

        shown, upload = self.labels_under_upload(UPLOAD_RATE, "0.0")
        kb_per_second = upload.sent / upload.seconds / 1000
        rate = netns.rate_value(shown["Label10"])
        self.assertGreater(rate, kb_per_second * 0.7, shown)
        self.assertLess(rate, kb_per_second * 1.3, shown)
        self.assertEqual(shown["Label9"], "0.0", f"nothing was received: {shown}")
        self.assertEqual(shown["Label8"], "0.0", f"nothing was received: {shown}")
        peak = netns.rate_value(shown["Label7"])
        self.assertGreaterEqual(peak, round(rate * 0.008, 1) - 0.05, shown)
        self.assertLess(peak, kb_per_second * 0.008 * 1.5, shown)

        # After the stream: the rate drops to 0, the peak stays, the totals are the kernel's.
        after = KernelCounters.read()
        shown = self.wait_labels("the rate to fall back to 0 with the totals after the stream",
                                 lambda labels: labels["Label10"] == "0.0" and all(
                                     labels[k] == v for k, v in totals_shown(after).items()))
        self.assertGreaterEqual(netns.rate_value(shown["Label7"]), peak, shown)

    def test_title_drag_moves_the_window_by_the_pointer_travel(self):
        start = self.drag(meter_layout.TITLE_GRAB, -200, -150, steps=8)
        self.wait_window_at(start[0] - 200, start[1] - 150)
        # A quick drag with few pauses ends with the grabbed point under the pointer too.
        start = self.drag(meter_layout.TITLE_GRAB, 120, 90, steps=20, follow=False)
        self.wait_window_at(start[0] + 120, start[1] + 90)

    def test_only_the_title_with_the_left_button_drags(self):
        # Windows sends pointer moves to the control under the pointer unless one captured it,
        # and a move over the title with the left button down moves the window even when the
        # press was elsewhere. So the drags that start below the title lead away from it.
        attempts = [(where, point, 1, (-60, -40) if where == "strip top edge" else (60, 40))
                    for where, point in meter_layout.NOT_A_HANDLE.items()]
        attempts += [("title with the right button", meter_layout.TITLE_GRAB, 3, (-60, -40)),
                     ("title with the middle button", meter_layout.TITLE_GRAB, 2, (-60, -40))]
        expected = self.window()["rect"][:2]
        for where, point, button, (dx, dy) in attempts:
            with self.subTest(where):
                self.drag(point, dx, dy, steps=4, button=button, follow=False)
                # A short drag by the title afterwards must move the window by itself alone,
                # which also shows the meter has handled the attempt before it.
                self.drag(meter_layout.TITLE_GRAB, -7, -5, steps=1)
                expected = [expected[0] - 7, expected[1] - 5]
                self.wait_window_at(*expected)

    def test_minimize_glyph_and_restoring_through_the_task_bar_entry(self):
        before = self.window()
        self.click(meter_layout.MINIMIZE_GLYPH)
        # The window is hidden for a moment as its task-bar entry changes, both ways.
        minimized = wait_for("the window to be minimized",
                             lambda: (w := self.probe.window(self.program)) and w["iconic"] and w)
        # Minimized it has a task-bar entry, the desktop's only way back to it.
        self.assertTrue(minimized["appwindow"], minimized)
        self.assertFalse(minimized["toolwindow"], minimized)
        wait_for("the desktop to see it iconic",
                 lambda: self.session.wm_state(self.x_window) == "Iconic")
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", self.session.net_wm_state(self.x_window))

        # The timers go on while minimized.
        netns.send_out_of_veth(2_000_000)
        after = KernelCounters.read()
        self.wait_labels("the totals to follow while minimized",
                         lambda labels: all(labels[k] == v
                                            for k, v in totals_shown(after).items()))

        # What a task bar does on a click on the entry.
        self.session.tool("xdotool", "windowactivate", self.x_window)
        restored = wait_for("the window to be restored",
                            lambda: (w := self.probe.window(self.program)) and
                            not w["iconic"] and w["toolwindow"] and w, deadline_s=20)
        self.assertFalse(restored["appwindow"], restored)
        self.assertEqual(restored["rect"], before["rect"])
        wait_for("the task-bar entry to go again",
                 lambda: "_NET_WM_STATE_SKIP_TASKBAR" in self.session.net_wm_state(self.x_window))
        self.assertEqual(self.session.map_state(self.x_window), "IsViewable")

    def test_exit_glyph_ends_the_program_with_status_0(self):
        self.click(meter_layout.EXIT_GLYPH)
        wait_for("the meter to end", lambda: self.process.poll() is not None, deadline_s=30)
        self.assertEqual(self.process.returncode, 0)

    # --- dragging --------------------------------------------------------------------------

    def drag(self, grab, dx, dy, steps, button=1, follow=True):
        """Presses at grab (design pixels from the window's corner), moves the pointer by
        (dx, dy) in steps and releases; with follow, waits after each step for the window."""
        start = self.window()["rect"][:2]

        def follow_window(mx, my):
            if follow:
                self.wait_window_at(start[0] + mx, start[1] + my)

        self.session.drag(*self.point(grab), dx, dy, steps, button, follow_window)
        return start

    def wait_window_at(self, x, y):
        wait_at("the window", lambda: self.window()["rect"][:2], x, y)


if __name__ == "__main__":
    unittest.main()
