"""The two glyphs of the title strip, clicked with real pointer input."""

import meter_layout
import netns
from meter_run import MeterTestCase
from netns import KernelCounters, total_text
from xsession import wait_for


class StripGlyphs(MeterTestCase):

    def click(self, rect):
        self.session.pointer_to(*self.point(*meter_layout.centre(rect)))
        self.session.button("click")

    def test_minimize_glyph_and_restoring_through_the_desktop(self):
        window, session = self.meter.window, self.session
        before = self.meter.geometry()
        self.meter.wait_labels("the labels on the accessibility bus", lambda shown: True)
        self.click(meter_layout.MINIMIZE_GLYPH)
        wait_for("the window to be iconic", lambda: session.wm_state(window) == "Iconic")
        state = session.net_wm_state(window)
        self.assertIn("_NET_WM_STATE_HIDDEN", state)
        # While minimized the desktop offers the window in its task list, the only way back.
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", state)

        # The totals go on following the counters while nobody sees them.
        netns.send_out_of_veth(2_000_000)
        received, sent = KernelCounters.read().totals()
        self.meter.wait_labels("the totals to follow while minimized",
                               lambda shown: shown["lblSent"] == total_text(sent) and
                               shown["lblRecv"] == total_text(received))
        self.assertEqual(session.wm_state(window), "Iconic")

        session.tool("xdotool", "windowactivate", window)
        wait_for("the window to be shown again", lambda: session.wm_state(window) == "Normal" and
                 session.map_state(window) == "IsViewable")
        wait_for("the task-bar entry to go again",
                 lambda: session.net_wm_state(window) >= {"_NET_WM_STATE_SKIP_TASKBAR"})
        self.assertNotIn("_NET_WM_STATE_HIDDEN", session.net_wm_state(window))
        after = self.meter.geometry()
        self.assertEqual((after.x, after.y, after.width, after.height),
                         (before.x, before.y, before.width, before.height))

    def test_exit_glyph_ends_the_program_at_once(self):
        process = self.meter.process
        self.click(meter_layout.EXIT_GLYPH)
        wait_for("the meter to end", lambda: process.poll() is not None, deadline_s=30)
        self.assertEqual(process.returncode, 0)
