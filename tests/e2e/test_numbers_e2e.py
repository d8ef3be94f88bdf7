"""The meter's numbers at speed and through a stop, on the desktop and read back through the
accessibility bus, under two locales: fast loopback traffic until the rates and peaks run to
seven to nine characters, with a screenshot that must show every number inside its box and
every caption exactly as at rest; then steady traffic with the meter stopped for 10 s while
3 GB more pass (past 2^31 bytes, which 32-bit totals cannot tell from their difference), after
which the rates show the true traffic or, for the interval across the stop, none, and the
peaks stay the true ones; and a veth pair that carried traffic deleted, which lowers both
totals: no rate below zero, no new peak, and the traffic after it measured again."""

import os
import re
import signal
import subprocess
import threading
import time

import meter_layout
import netns
from meter_run import MeterTestCase
from screenshot import region_rows, save_rows

# Fast enough that rates run to 9 characters and peaks to 7, paced well below 1 GB/s so that one
# 2 s interval stays far below 2^31 bytes.
FAST_BYTES_PER_S = 400_000_000
STEADY_BYTES_PER_S = 2_000_000
STOP_S = 10
# Sent over lo while the meter is stopped: between 2^31 and 2^32 bytes, whose difference modulo
# 2^32 reads as a negative signed number.
BURST_DURING_STOP = 3_000_000_000
# A veth pair with both ends in the meter's namespace: what one end sends, the other receives.
LEAVING_LINK, LEAVING_PEER = "tw-e2e-gone", "tw-e2e-gone-far"
# Carried by the pair before it is deleted, each way: what both totals lose, far more than the
# steady traffic of an interval and far below 2^31.
LEAVING_BYTES = 60_000_000


class PacedLoopback:
    """UDP datagrams over lo at a steady rate from a thread of its own, for at most limit_s.
    lo counts every datagram once as sent and once as received."""

    def __init__(self, bytes_per_s: int, datagram_size: int, limit_s: float):
        self._rate, self._size, self._limit = bytes_per_s, datagram_size, limit_s
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *_):
        self._stop.set()
        self._thread.join()

    def _run(self) -> None:
        with netns.LoopbackUdp() as udp:
            payload = b"\x5a" * self._size
            start = time.monotonic()
            sent = 0
            while not self._stop.is_set():
                elapsed = time.monotonic() - start
                if elapsed > self._limit:
                    return
                while sent < elapsed * self._rate:
                    udp.send(payload)
                    sent += self._size
                time.sleep(0.001)


def pixel_box(rect) -> tuple[int, int, int, int]:
    """A design rectangle on the window as whole pixels: left, top, right, bottom (exclusive),
    its edges rounded as the window rounds them, clipped to the client area."""
    area = meter_layout.CLIENT_AREA
    left, top = max(rect[0], area[0]), max(rect[1], area[1])
    right = min(rect[0] + rect[2], area[0] + area[2])
    bottom = min(rect[1] + rect[3], area[1] + area[3])
    return round(left), round(top), round(right), round(bottom)


def inside(box, x: int, y: int) -> bool:
    return box[0] <= x < box[2] and box[1] <= y < box[3]


class FastAndStoppedNumbers(MeterTestCase):
    locale = "C.UTF-8"
    group, decimal = ",", "."

    def meter_env(self) -> dict:
        return {"LANG": self.locale, "LC_ALL": self.locale}

    def number(self, text: str) -> float:
        return float(text.replace(self.group, "").replace(self.decimal, "."))

    def total(self, text: str) -> int:
        """A total text read back; the empty text is a total of 0."""
        return int(text.replace(self.group, "")) if text else 0

    def before_meter_starts(self) -> None:
        # Totals that are not 0 from the start: a zero total shows as the empty text, and no
        # interval is measured from one.
        netns.send_loopback(65000)

    def assert_rate_text(self, text: str, what: str) -> None:
        pattern = (rf"-?\d{{1,3}}({re.escape(self.group)}\d{{3}})*{re.escape(self.decimal)}\d")
        self.assertRegex(text, f"^{pattern}$", f"{what} is a whole rate text")

    def window_rows(self) -> list[bytes]:
        geometry = self.meter.geometry()
        return region_rows(self.session.display, self.session.env, geometry.x, geometry.y,
                           geometry.width, geometry.height)

    def rest(self) -> dict[str, str]:
        zero = f"0{self.decimal}0"
        return self.meter.wait_labels("rates and peaks of 0 at rest", lambda shown: all(
            shown[name] == zero for name in ("Label10", "Label9", "Label7", "Label8")))

    def test_fast_traffic_shows_whole_numbers_inside_their_boxes(self):
        self.rest()
        at_rest = self.window_rows()
        with PacedLoopback(FAST_BYTES_PER_S, 65000, limit_s=40):
            shown = self.meter.wait_labels(
                "rates and peaks of 7 to 9 characters",
                lambda labels: all(7 <= len(labels[name]) <= 9
                                   for name in ("Label10", "Label9", "Label7", "Label8")),
                deadline_s=30)
            time.sleep(0.3)  # the repaint of the texts just read
            loaded = self.window_rows()
            shown_after = self.meter.labels()
        name = self.id().split(".")[-2]
        save_rows(at_rest, self.artifacts / f"numbers-{name}-rest.png")
        save_rows(loaded, self.artifacts / f"numbers-{name}-fast.png")

        # The accessible texts are the full numbers, as the meter formed them.
        for label in ("Label10", "Label9", "Label7", "Label8"):
            self.assert_rate_text(shown[label], label)
        self.assertGreater(self.number(shown["Label10"]), 100_000, shown)
        self.assertGreater(self.number(shown["Label7"]), 1_000, shown)
        self.assertAlmostEqual(self.number(shown["Label7"]), self.number(shown["Label8"]),
                               delta=self.number(shown["Label8"]) * 0.01,
                               msg="lo sends and receives every datagram")

        # Every pixel that changed belongs to a number's box: none spilled out of it.
        boxes = {name: pixel_box(meter_layout.LABELS[name]) for name in meter_layout.NUMBERS}
        strays = []
        for y, (before, after) in enumerate(zip(at_rest, loaded)):
            for x in range(len(before) // 3):
                if before[3 * x:3 * x + 3] != after[3 * x:3 * x + 3] and not any(
                        inside(box, x, y) for box in boxes.values()):
                    strays.append((x, y))
        self.assertEqual(strays[:20], [], f"pixels changed outside the numbers' boxes; "
                         f"labels {shown} then {shown_after}")

        # Every caption is drawn exactly as at rest, also where a number's box reaches into
        # it (the colon of "UpSpeed:" lies inside the rate's box). Left out is only the part
        # of a caption's box that lies over a number's box on its left, which holds that
        # number's last digit and none of the caption's text.
        for caption, rect in meter_layout.CAPTIONS.items():
            box = pixel_box(rect)
            covering = [number for number in boxes.values() if number[0] < box[0]]
            changed = [(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2])
                       if at_rest[y][3 * x:3 * x + 3] != loaded[y][3 * x:3 * x + 3] and
                       not any(inside(number, x, y) for number in covering)]
            self.assertEqual(changed, [], f"{caption} changed under fast traffic")

    def test_rates_and_peaks_stay_true_through_a_stop(self):
        self.rest()
        expected_kb = STEADY_BYTES_PER_S / 1000
        expected_mbps = STEADY_BYTES_PER_S * 8 / 1e6
        with PacedLoopback(STEADY_BYTES_PER_S, 8000, limit_s=120):
            before = netns.KernelCounters.read().sent_of("lo")
            started = time.monotonic()
            self.meter.wait_labels("the steady rate", lambda shown: all(
                abs(self.number(shown[name]) - expected_kb) < expected_kb * 0.03
                for name in ("Label10", "Label9")), deadline_s=30)
            os.kill(self.meter.process.pid, signal.SIGSTOP)
            try:
                stopped = time.monotonic()
                stopped_at = netns.KernelCounters.read().sent_of("lo")
                netns.send_loopback(BURST_DURING_STOP)
                time.sleep(max(0.0, STOP_S - (time.monotonic() - stopped)))
                passed = netns.KernelCounters.read().sent_of("lo") - stopped_at
            finally:
                os.kill(self.meter.process.pid, signal.SIGCONT)
            self.assertTrue(1 << 31 < passed < 1 << 32, f"{passed} bytes passed during the stop")
            # From the tick that runs first on waking, through the one whose interval spans the
            # stop, to those after it.
            readings = []
            end = time.monotonic() + 12
            while time.monotonic() < end:
                labels = self.meter.labels()
                if labels is not None:
                    readings.append(labels)
                time.sleep(0.5)
            sent = netns.KernelCounters.read().sent_of("lo") - before - passed
            true_kb = sent / (time.monotonic() - started - STOP_S) / 1000
        self.assertAlmostEqual(true_kb, expected_kb, delta=expected_kb * 0.03,
                               msg="the traffic ran at its pace")
        self.assertGreater(len(readings), 5)
        zero = f"0{self.decimal}0"
        for labels in readings:
            for rate in ("Label10", "Label9"):
                # The interval across the stop is too long to be measured: it shows no traffic.
                if labels[rate] != zero:
                    self.assertAlmostEqual(self.number(labels[rate]), expected_kb,
                                           delta=expected_kb * 0.06, msg=f"{rate}: {labels}")
            for peak in ("Label7", "Label8"):
                self.assertAlmostEqual(self.number(labels[peak]), expected_mbps,
                                       delta=expected_mbps * 0.06, msg=f"{peak}: {labels}")


    def test_a_link_that_leaves_shows_no_traffic(self):
        zero = f"0{self.decimal}0"
        self.rest()
        subprocess.run(["ip", "link", "add", LEAVING_LINK, "type", "veth", "peer", "name",
                        LEAVING_PEER], check=True)
        try:
            for link in (LEAVING_LINK, LEAVING_PEER):
                subprocess.run(["ip", "link", "set", link, "up"], check=True)
            netns.send_out_of_veth(LEAVING_BYTES, link=LEAVING_LINK)
            carried = netns.KernelCounters.read()
            # The burst is shown and over: its peaks raised, the rates back at 0.
            before = self.meter.wait_labels("the burst shown, then over", lambda shown: (
                self.total(shown["lblRecv"]) == carried.totals()[0] and
                self.total(shown["lblSent"]) == carried.totals()[1] and
                shown["Label10"] == zero and shown["Label9"] == zero and
                shown["Label7"] != zero and shown["Label8"] != zero), deadline_s=20)
        finally:
            subprocess.run(["ip", "link", "del", LEAVING_LINK], check=False)
        received, sent = netns.KernelCounters.read().totals()
        # Modulo 2^32, as the totals count: the earlier tests' traffic left them anywhere.
        for total, shown in ((received, before["lblRecv"]), (sent, before["lblSent"])):
            fall = (self.total(shown) - total) % (1 << 32)
            self.assertTrue(LEAVING_BYTES <= fall < 1 << 31, f"{shown} fell to {total}")
        # The totals fall on screen within a refresh; the interval that holds the fall ends
        # within 2 s of it, and the next one, which starts at the lower totals, within 4 s.
        readings = []
        end = time.monotonic() + 6
        while time.monotonic() < end:
            labels = self.meter.labels()
            if labels is not None:
                readings.append(labels)
            time.sleep(0.2)
        self.assertTrue(any(self.total(labels["lblSent"]) == sent for labels in readings),
                        f"the fallen totals are shown: {readings}")
        for labels in readings:
            for name in ("Label10", "Label9"):
                self.assertEqual(labels[name], zero, f"{name}: {labels}")
            for name in ("Label7", "Label8"):
                self.assertEqual(labels[name], before[name], f"{name}: {labels}")
        # Measured again from the lower totals.
        expected_kb = STEADY_BYTES_PER_S / 1000
        with PacedLoopback(STEADY_BYTES_PER_S, 8000, limit_s=30):
            self.meter.wait_labels("the steady rate after the fall", lambda shown: all(
                abs(self.number(shown[name]) - expected_kb) < expected_kb * 0.03
                for name in ("Label10", "Label9")), deadline_s=20)


class NumbersInC(FastAndStoppedNumbers):
    pass


class NumbersInGerman(FastAndStoppedNumbers):
    locale = "de_DE.UTF-8"
    group, decimal = ".", ","


# The base class holds the tests for both locales; it is not run on its own.
del FastAndStoppedNumbers
