"""A session bus whose daemon is stopped (it takes connections and never answers) keeps no
window away: the meter runs without the bus, says so in one line, and a second start in that
state shows a meter of its own."""

import os
import signal
import time

from meter_run import Meter, MeterTestCase
from xsession import XSession, wait_for

NOTICE = "the session bus does not answer"


class StoppedSessionBus(MeterTestCase):

    def setUp(self):
        # Each case starts its meters itself, around the bus's stop.
        self.session = XSession()
        self.addCleanup(self.session.close)

    def stop_the_bus(self) -> None:
        os.kill(self.session.bus.pid, signal.SIGSTOP)
        self.addCleanup(self.continue_the_bus)

    def continue_the_bus(self) -> None:
        os.kill(self.session.bus.pid, signal.SIGCONT)

    def start(self, name: str) -> tuple[Meter, float]:
        """A meter, with the accessibility bridge asked for, and the seconds until its window
        was mapped (printed: the bus's bound and the toolkit's start, not a limit tested)."""
        started = time.monotonic()
        meter = Meter(self.session, self.meter_program, self.artifacts / f"{name}.log")
        self.addCleanup(meter.stop)
        shown_after = time.monotonic() - started
        print(f"\n{name}: window after {shown_after:.2f} s", end=" ", flush=True)
        return meter, shown_after

    def log_of(self, name: str) -> str:
        return (self.artifacts / f"{name}.log").read_text()

    def test_the_window_appears_while_the_bus_is_stopped(self):
        self.stop_the_bus()
        meter, _ = self.start("stopped-bus")
        wait_for("the notice", lambda: NOTICE in self.log_of("stopped-bus"))
        self.assertEqual(len(self.log_of("stopped-bus").splitlines()), 1,
                         self.log_of("stopped-bus"))
        # The bus answering again changes nothing for a meter that runs without it.
        self.continue_the_bus()
        self.assertIsNone(meter.process.poll())
        self.assertEqual(self.session.map_state(meter.window), "IsViewable")

    def test_a_second_start_while_the_bus_is_stopped(self):
        first, _ = self.start("before-the-stop")  # holds the name
        self.stop_the_bus()
        second, _ = self.start("after-the-stop")
        self.assertNotEqual(second.window, first.window)
        self.assertIn(NOTICE, self.log_of("after-the-stop"))
        # The running meter's window thread never waits on the bus it holds its name on.
        self.assertIsNone(first.process.poll())
        self.assertEqual(self.session.map_state(first.window), "IsViewable")
        first_at = first.geometry()
        self.session.tool("xdotool", "windowmove", "--sync", first.window, "100", "100")
        wait_for("the first meter to follow a move",
                 lambda: (first.geometry().x, first.geometry().y) != (first_at.x, first_at.y))
