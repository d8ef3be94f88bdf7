"""The Windows meter over a table of 600 rows, whose read under Wine takes long enough that a
refresh tick falls due inside the refresh before it: the window must appear once start-up's
reads are done, and go on answering, rather than start each refresh inside the last."""

import subprocess
import time

import netns
from wine_meter import WineMeterTestCase

LINKS = 600
# The longest a WM_GETTEXT of a label may wait: it is answered between two refreshes, so at
# most one read of the table and the event passes around it, with time for a loaded machine.
ANSWER_ALLOWANCE_S = 10.0


class AWideTable(WineMeterTestCase):

    def before_meter_starts(self):
        commands = "".join(f"link add twifb{n} type ifb\n" for n in range(LINKS))
        subprocess.run(["ip", "-batch", "-"], input=commands, text=True, check=True)
        netns.send_loopback(1_000_000)  # totals to show in both directions

    def test_the_window_appears_and_answers_between_its_refreshes(self):
        # setUp has waited for the window: start-up's reads returned.
        slowest, readings = 0.0, []
        for _ in range(8):
            asked = time.monotonic()
            readings.append(self.labels())
            slowest = max(slowest, time.monotonic() - asked)
            time.sleep(0.5)
        self.assertLess(slowest, ANSWER_ALLOWANCE_S, "the window answers between refreshes")
        self.assertEqual(readings[-1]["lblType"], "Tidewatch: Loopback")
        self.assertNotEqual(readings[-1]["lblRecv"], "", readings[-1])
        self.assertNotEqual(readings[-1]["lblSent"], "", readings[-1])
        self.assertIsNone(self.process.poll(), "the meter runs on")
