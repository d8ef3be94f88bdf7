"""The meter's numbers at speed and through a stop, on the desktop and read back through the
accessibility bus, under two locales: fast loopback traffic until the rates and peaks run to
seven to nine characters, with a screenshot that must show every number inside its box and
every caption exactly as at rest; then steady traffic with the meter stopped for 10 s while
3 GB more pass (past 2^31 bytes, which 32-bit totals cannot tell from their difference), after
which the rates show the true traffic or, for the interval across the stop, none, and the
peaks stay the true ones (judged by what the kernel counted over the intervals the meter may
have measured, not by the test's pacing, which a busy machine upsets); and a veth pair that
carried traffic deleted, which lowers both totals: no rate below zero, no new peak, and the
traffic after it measured again."""

import bisect
import os
import re
import signal
import subprocess
import sys
import threading
import time

import meter_layout
import netns
from meter_run import MeterTestCase
from screenshot import region_rows, save_rows
from tidewatch_testing import METER_PERIOD_MS, REFRESH_PERIOD_MS

# Fast enough that rates run to 9 characters and peaks to 7, paced well below 1 GB/s so that one
# 2 s interval stays far below 2^31 bytes.
FAST_BYTES_PER_S = 400_000_000
STEADY_BYTES_PER_S = 2_000_000
STOP_S = 10
# Sent over lo while the meter is stopped: between 2^31 and 2^32 bytes, whose difference modulo
# 2^32 reads as a negative signed number.
BURST_DURING_STOP = 3_000_000_000
# The meter's two periods, its window's Timer1 and Timer2.
REFRESH_PERIOD_S = REFRESH_PERIOD_MS / 1000
METER_PERIOD_S = METER_PERIOD_MS / 1000
# How far a rate the meter shows may lie outside what the kernel counted: the meter takes the
# moment of a reading beside the read itself, not at the kernel's instant.
RATE_SLACK = 0.02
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


# The sampler of CounterLog, a process of its own so that the test's other threads cannot hold
# it back: lo's sent bytes every `every` seconds, each with the moment it was read (the monotonic
# clock is the machine's, the same in every process). A reading the scheduler broke off tells no
# moment and is left out.
COUNTER_SAMPLER = """
import sys, time
every = float(sys.argv[1])
while True:
    before = time.monotonic()
    with open("/proc/net/dev", "rb") as table:
        text = table.read()
    after = time.monotonic()
    if after - before < 0.002:
        for line in text.splitlines():
            name, _, counters = line.partition(b":")
            if name.strip() == b"lo":
                print((before + after) / 2, int(counters.split()[8]), flush=True)
    time.sleep(every)
"""


class CounterLog:
    """lo's sent bytes as the kernel counts them, read every few milliseconds with the moment
    of each reading: what the kernel counted over any stretch of the run, to judge the meter's
    rates by the intervals it measured itself, whatever the test's pacing made of the traffic on
    a busy machine."""

    def __init__(self, every_s: float = 0.01):
        self._every = every_s
        self._sampler = None
        self.samples: list[tuple[float, int]] = []

    def __enter__(self):
        self._sampler = subprocess.Popen([sys.executable, "-c", COUNTER_SAMPLER, str(self._every)],
                                         stdout=subprocess.PIPE, text=True)
        return self

    def __exit__(self, *_):
        self._sampler.terminate()
        out, _ = self._sampler.communicate()
        # The last line may be cut off by the end.
        self.samples = [(float(fields[0]), int(fields[1])) for fields in
                        (line.split() for line in out.splitlines()) if len(fields) == 2]

    def rate_bounds(self, shortest_s: float, longest_s: float,
                    outside: tuple[float, float]) -> list[tuple[float, float, float, float]]:
        """For each stretch between two readings: where it starts and ends, and the least and
        the most bytes per second the counter can have moved over an interval of shortest_s to
        longest_s that ends in it, neither end within `outside` (while the meter could not
        read). Each end of the interval lies somewhere between two readings: its bytes and its
        time each take their least and their most."""
        samples = self.samples
        moments = [moment for moment, _ in samples]
        bounds = []
        for j in range(len(samples) - 1):
            if outside[0] < samples[j + 1][0] and samples[j][0] < outside[1]:
                continue
            least, most = float("inf"), 0.0
            first = bisect.bisect_left(moments, samples[j][0] - longest_s) - 1
            for i in range(max(first, 0), j):
                if samples[i + 1][0] > outside[0] and samples[i][0] < outside[1]:
                    continue
                shortest = max(shortest_s, samples[j][0] - samples[i + 1][0])
                longest = min(longest_s, samples[j + 1][0] - samples[i][0])
                if shortest > longest:
                    continue
                least = min(least, max(0, samples[j][1] - samples[i + 1][1]) / longest)
                most = max(most, (samples[j + 1][1] - samples[i][1]) / shortest)
            if most > 0:
                bounds.append((samples[j][0], samples[j + 1][0], least, most))
        return bounds


def within_bounds(bounds, first_end: float, last_end: float) -> tuple[float, float]:
    """The least and the most rate of intervals that end between first_end and last_end."""
    chosen = [(least, most) for start, end, least, most in bounds
              if start <= last_end and end >= first_end]
    if not chosen:
        raise AssertionError(f"no counter readings between {first_end} and {last_end}")
    return min(least for least, _ in chosen), max(most for _, most in chosen)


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
        with PacedLoopback(STEADY_BYTES_PER_S, 8000, limit_s=120), CounterLog() as counted:
            self.meter.wait_labels("the steady traffic", lambda shown: all(
                self.number(shown[name]) > expected_kb / 2 for name in ("Label10", "Label9")),
                deadline_s=30)
            os.kill(self.meter.process.pid, signal.SIGSTOP)
            stopped = time.monotonic()  # the meter reads nothing from here until woken
            try:
                stopped_at = netns.KernelCounters.read().sent_of("lo")
                netns.send_loopback(BURST_DURING_STOP)
                time.sleep(max(0.0, STOP_S - (time.monotonic() - stopped)))
                passed = netns.KernelCounters.read().sent_of("lo") - stopped_at
            finally:
                woken = time.monotonic()
                os.kill(self.meter.process.pid, signal.SIGCONT)
            self.assertTrue(1 << 31 < passed < 1 << 32, f"{passed} bytes passed during the stop")
            # From the tick that runs first on waking, through the one whose interval spans the
            # stop, to those after it; each with the moments its labels were read between. For
            # 12 s and six readings at least, however slowly a busy machine answers.
            readings = []
            end = time.monotonic() + 12
            while time.monotonic() < end or len(readings) < 6:
                self.assertLess(time.monotonic(), end + 90, f"{len(readings)} readings")
                asked = time.monotonic()
                labels = self.meter.labels()
                if labels is not None:
                    readings.append((asked, time.monotonic(), labels))
                time.sleep(0.5)
            time.sleep(0.1)  # a reading beyond the last interval's end
        # The meter reads the table every refresh and forms a rate every meter period over the
        # time between two of its readings, which a busy machine stretches or shortens; one
        # longer than the longest it measures shows no traffic. A rate shown was formed at most
        # two periods and a refresh before its label was read (ticks run late on a busy
        # machine), and none of its intervals has an end within the stop.
        shortest_s, longest_s = 1.0, 4 * METER_PERIOD_S
        stale_s = 2 * METER_PERIOD_S + REFRESH_PERIOD_S
        bounds = counted.rate_bounds(shortest_s, longest_s, (stopped, woken))
        highest = max(most for _, _, _, most in bounds)
        zero = f"0{self.decimal}0"
        shown_highest = 0.0
        for asked, answered, labels in readings:
            # The meter's timers stood still while it was stopped.
            formed_after = asked - stale_s
            if formed_after < woken:
                formed_after -= woken - stopped
            least, most = within_bounds(bounds, formed_after, answered)
            for rate in ("Label10", "Label9"):
                # The interval across the stop is too long to be measured: it shows no traffic.
                if labels[rate] == zero:
                    continue
                shown = self.number(labels[rate]) * 1000
                shown_highest = max(shown_highest, shown)
                self.assertTrue(least * (1 - RATE_SLACK) <= shown <= most * (1 + RATE_SLACK),
                                f"{rate}: {labels}: {shown:.0f} B/s, while the kernel counted "
                                f"{least:.0f} to {most:.0f} B/s over the intervals it may have "
                                f"measured")
            for peak in ("Label7", "Label8"):
                # No interval the meter measured, across the stop least of all, carried more.
                shown = self.number(labels[peak]) * 1e6 / 8
                self.assertLessEqual(shown, highest * (1 + RATE_SLACK), f"{peak}: {labels}")
                self.assertGreaterEqual(shown, shown_highest * (1 - RATE_SLACK),
                                        f"{peak}: below a rate shown; {labels}")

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
        # What the pair held when the burst was shown: a busy machine drops some of the burst's
        # frames at the far end, which then count on neither side.
        held = [sum(row[column] for row in carried.rows if row[0] in (LEAVING_LINK, LEAVING_PEER))
                for column in (1, 2)]
        self.assertGreaterEqual(min(held), LEAVING_BYTES // 2, f"the burst was counted: {held}")
        # Modulo 2^32, as the totals count: the earlier tests' traffic left them anywhere.
        for total, shown, gone in ((received, before["lblRecv"], held[0]),
                                   (sent, before["lblSent"], held[1])):
            fall = (self.total(shown) - total) % (1 << 32)
            self.assertTrue(gone <= fall < 1 << 31, f"{shown} fell to {total}, by less than "
                            f"the {gone} bytes the pair held")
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
