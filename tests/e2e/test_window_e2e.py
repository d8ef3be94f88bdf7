"""The meter's window as the desktop sees it: where it opens, how the window manager treats it,
and that its title and byte totals come from the kernel's counters of its namespace."""

import re
from pathlib import Path

import meter_layout
import netns
from meter_run import MeterTestCase
from netns import KernelCounters, total_text
from screenshot import save_region
from tidewatch_testing import METER_PERIOD_MS, REFRESH_PERIOD_MS
from xsession import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for

# Before the meter starts, lo's counters are pushed this far past 2^31 (modulo 2^32), so that
# both totals lie past 2^31, where a signed 32-bit reading of them would turn negative: the
# meter must show them as the counts they are.
LOOPBACK_PAST_SIGN_BIT = 1 << 27
VETH_BEFORE_START = 3_000_000
VETH_BURST = 10_000_000
# Bursts sent at most, for one the meter counts.
BURSTS = 3


def megabits(byte_count: float) -> float:
    return byte_count * 8 / 1e6


def totals_shown(counters: KernelCounters) -> dict[str, str]:
    received, sent = counters.totals()
    return {"lblRecv": total_text(received), "lblSent": total_text(sent)}


class WindowOnTheDesktop(MeterTestCase):

    def before_meter_starts(self):
        netns.send_loopback_past_sign_bit(LOOPBACK_PAST_SIGN_BIT)
        netns.send_out_of_veth(VETH_BEFORE_START)

    def test_opens_frameless_at_the_bottom_right_without_task_bar_entry(self):
        geometry = self.meter.geometry()
        self.assertEqual((geometry.width, geometry.height),
                         (meter_layout.OUTER_WIDTH, meter_layout.OUTER_HEIGHT))
        # 10 and 20 twips from the right and bottom edges.
        self.assertAlmostEqual(geometry.x, SCREEN_WIDTH - meter_layout.OUTER_WIDTH - 10 / 15,
                               delta=1)
        self.assertAlmostEqual(geometry.y, SCREEN_HEIGHT - meter_layout.OUTER_HEIGHT - 20 / 15,
                               delta=1)

        extents = self.session.xprop("-id", self.meter.window, "_NET_FRAME_EXTENTS")
        self.assertIn("= 0, 0, 0, 0", extents, "the window manager must not add a frame")
        state = self.session.net_wm_state(self.meter.window)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertNotIn("_NET_WM_STATE_ABOVE", state)
        self.assertEqual(self.session.wm_state(self.meter.window), "Normal")

    def test_window_class_is_the_one_the_menu_entry_names(self):
        # Docks and task bars match a window to its menu entry, and so to its icon, by this.
        entry = (Path(__file__).resolve().parents[2] / "data" / "tidewatch.desktop").read_text()
        wm_class = re.search(r'"([^"]*)", "([^"]*)"',
                             self.session.xprop("-id", self.meter.window, "WM_CLASS")).group(2)
        self.assertIn(f"\nStartupWMClass={wm_class}\n", entry)

    def test_title_names_the_first_interface_and_glyphs_have_names(self):
        def label_texts(found):
            return [entry["text"] or entry["name"] for entry in found if entry["role"] == "label"]

        found = wait_for("the meter on the accessibility bus",
                         lambda: (found := self.meter.accessibles()) and label_texts(found) and
                         found)
        self.assertIn("Tidewatch: Loopback", label_texts(found))

        for name, design in (("Minimize", meter_layout.MINIMIZE_GLYPH),
                             ("Exit", meter_layout.EXIT_GLYPH)):
            glyphs = [entry for entry in found if entry["name"] == name]
            self.assertEqual(len(glyphs), 1, f"one accessible object named {name!r}: {found}")
            x, y = glyphs[0]["window_rect"][:2]
            self.assertAlmostEqual(x, design[0], delta=1, msg=name)
            self.assertAlmostEqual(y, design[1], delta=1, msg=name)

    def test_screen_readers_meet_the_title_first_and_each_value_by_its_caption(self):
        found = wait_for("the meter on the accessibility bus",
                         lambda: (found := self.meter.accessibles()) and any(
                             entry["role"] == "label" for entry in found) and found)
        self.assertEqual(found[1]["name"], "Tidewatch: Loopback", "the window has the title")
        labels = [entry for entry in found if entry["role"] == "label"]
        self.assertEqual(labels[0]["name"], "Tidewatch: Loopback", "the title comes first")
        captions = {"lblSent": "Sent:", "lblRecv": "Received:", "Label10": "UpSpeed:",
                    "Label9": "DwSpeed:", "Label7": "Max", "Label8": "Max"}
        for name, caption in captions.items():
            x, y = meter_layout.LABELS[name][:2]
            value = [entry for entry in labels if abs(entry["window_rect"][0] - x) <= 1 and
                     abs(entry["window_rect"][1] - y) <= 1]
            self.assertEqual(len(value), 1, name)
            self.assertEqual(value[0]["labelled_by"], [caption], name)

    def test_accessible_objects_report_where_the_window_is(self):
        # Screen readers and magnifiers go by these rectangles.
        found = wait_for("the meter on the accessibility bus", self.meter.accessibles)
        top_level = found[1]  # the application's first child is its window
        geometry = self.meter.geometry()
        self.assertEqual(top_level["rect"],
                         [geometry.x, geometry.y, geometry.width, geometry.height])

    def test_totals_and_rates_follow_the_kernel_counters(self):
        at_start = KernelCounters.read()
        self.assertTrue(all(total >= 1 << 31 for total in at_start.totals()),
                        f"the traffic sent before start should pass 2^31: {at_start}")
        expected = totals_shown(at_start)
        self.assertNotEqual(expected["lblRecv"], expected["lblSent"])
        try:
            self.meter.wait_labels(f"the totals {expected}",
                                   lambda shown: all(shown[k] == v for k, v in expected.items()))
        except AssertionError as error:
            raise AssertionError(f"{error}\nkernel: {at_start}\nreader:\n{self.ifdump()}") from None

        quiet = {"Label10": "0.0", "Label9": "0.0", "Label7": "0.0", "Label8": "0.0"}
        self.meter.wait_labels("rates and peaks of 0 while nothing is sent",
                               lambda shown: all(shown[k] == v for k, v in quiet.items()))
        self._save_screenshot()

        # A refresh that runs nested late in a meter tick hands the next interval totals newer
        # than those the tick's rates came from, and the traffic between the two readings is
        # counted in no interval: a burst that falls there leaves the rates and the peak at 0.
        # Another burst is sent then, once the totals show the last and two meter ticks have
        # had the time to take it. A tick so late that two bursts share its interval shows
        # them both, so the peak is bounded by all that was sent.
        before_burst = at_start.sent_of(netns.NEAR_LINK)
        for burst_number in range(1, BURSTS + 1):
            netns.send_out_of_veth(VETH_BURST)
            after = KernelCounters.read()
            self.meter.wait_labels(f"the totals after the burst {totals_shown(after)}",
                                   lambda labels: all(labels[k] == v
                                                      for k, v in totals_shown(after).items()))
            peak_seen = None
            if burst_number < BURSTS:
                try:
                    peak_seen = self.meter.wait_labels(
                        "an upload peak", lambda labels: labels["Label7"] != "0.0",
                        deadline_s=2 * METER_PERIOD_MS / 1000)
                except AssertionError:
                    continue
            break
        sent = after.sent_of(netns.NEAR_LINK) - before_burst
        burst = sent / burst_number

        # The peak is written in the same tick as the rate it came from. The labels are read one
        # by one, so a reading that straddles a tick, or one taken a tick later, shows a rate of
        # another interval beside the peak; the reading of the peak's own tick is waited for.
        def peak_beside_its_rate(labels):
            peak = netns.rate_value(labels["Label7"])
            return peak > 0 and abs(netns.rate_value(labels["Label10"]) * 0.008 - peak) <= 0.06

        shown = peak_seen
        if shown is None or not peak_beside_its_rate(shown):
            shown = self.meter.wait_labels("an upload peak beside the rate it came from",
                                           peak_beside_its_rate)
        # A burst took far less than one rate interval, so at least half of it fell into one.
        # The meter divides by the time between that interval's two readings, not by 2 s: each
        # end is the latest refresh when its tick ran, and a loaded machine delays the reading
        # at one end more than at the other, by up to one refresh.
        peak = netns.rate_value(shown["Label7"])
        shortest_s = (METER_PERIOD_MS - REFRESH_PERIOD_MS) / 1000
        longest_s = (METER_PERIOD_MS + REFRESH_PERIOD_MS) / 1000
        self.assertGreaterEqual(peak, megabits(burst / 2) / longest_s - 0.05, shown)
        self.assertLessEqual(peak, megabits(sent) / shortest_s + 0.05, shown)
        self.assertEqual(shown["Label8"], "0.0", f"nothing was received: {shown}")

    def _save_screenshot(self):
        geometry = self.meter.geometry()
        save_region(self.session.display, self.session.env, self.artifacts / "meter.png",
                    geometry.x, geometry.y, geometry.width, geometry.height)
        # The screen's corner around it, to see how the window sits there.
        left, top = geometry.x - 60, geometry.y - 60
        save_region(self.session.display, self.session.env, self.artifacts / "corner.png", left,
                    top, SCREEN_WIDTH - left, SCREEN_HEIGHT - top)
