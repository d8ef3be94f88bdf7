"""The meter under low open-file limits: it raises its soft limit to the hard one, and where even
that is too low to open the display it says so in one line and ends with status 1, rather than
aborting or mapping a window it never paints."""

import re
import subprocess

import meter_layout
from meter_run import Meter, MeterTestCase
from screenshot import region_rows
from xsession import XSession

# Far past what a refusal takes: a meter that hangs or runs on fails here.
REFUSAL_DEADLINE_S = 30


class LowFileLimits(MeterTestCase):

    def setUp(self):
        # Each case starts meters of its own; none is started here.
        self.session = XSession()
        self.addCleanup(self.session.close)

    def limited(self, limit: str) -> list[str]:
        return ["prlimit", f"--nofile={limit}", "--", self.meter_program]

    def captions(self, meter: Meter) -> list[list[bytes]]:
        """The pixels of the captions, which no reading changes: a window that was never
        painted shows none of them."""
        origin = meter.geometry()
        return [region_rows(self.session.display, self.session.env, origin.x + round(x),
                            origin.y + round(y), round(width), round(height))
                for x, y, width, height in meter_layout.CAPTIONS.values()]

    def painted_meter(self, name: str, command: list[str]) -> tuple[Meter, list]:
        meter = Meter(self.session, command[0], self.artifacts / f"file-limit-{name}.log",
                      arguments=command[1:])
        self.addCleanup(meter.stop)
        meter.wait_labels("the labels on the accessibility bus", lambda shown: True)
        return meter, self.captions(meter)

    def refusal(self, limit: str) -> tuple[int, list[str]]:
        result = subprocess.run(self.limited(limit), env=self.session.env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=REFUSAL_DEADLINE_S)
        return result.returncode, (result.stdout + result.stderr).splitlines()

    def test_too_low_to_open_the_display(self):
        for limit in ("8", "10", "11", "12"):
            with self.subTest(limit=limit):
                status, lines = self.refusal(limit)
                self.assertEqual(status, 1, f"a failure status, not a signal: {lines}")
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("open-file limit", lines[0])

    def test_the_soft_limit_is_raised_to_the_hard_one(self):
        meter, reference = self.painted_meter("unlimited", [self.meter_program])
        meter.stop()
        raised, shown = self.painted_meter("8-of-4096", self.limited("8:4096"))
        limits = open(f"/proc/{raised.process.pid}/limits").read()
        self.assertRegex(limits, r"Max open files\s+4096\s+4096")
        self.assertEqual(shown, reference, "the window is painted as without a limit")

    def test_the_limit_the_refusal_names_is_enough(self):
        status, lines = self.refusal("12")
        self.assertEqual(status, 1, lines)
        needed = int(re.search(r"needs (\d+)", lines[0]).group(1))
        meter, reference = self.painted_meter("unlimited", [self.meter_program])
        meter.stop()
        _, shown = self.painted_meter("enough", self.limited(str(needed)))
        self.assertEqual(shown, reference, f"the window is painted at a limit of {needed}")
        status, lines = self.refusal(str(needed - 1))
        self.assertEqual((status, len(lines)), (1, 1), lines)
