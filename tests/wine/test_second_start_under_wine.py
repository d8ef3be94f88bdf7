"""A second start of the Windows meter in the session of a running one, under Wine: the running
meter is brought back, restored where it was if minimized and put in front, and the second start
ends with status 0, leaving one window; a hung meter does not hang the second start; two starts
at the same moment leave one meter; a meter started from another folder is another program, and
both run."""

import os
import signal
import subprocess
import unittest

from wine_desktop import stop
from wine_meter import ARTIFACTS, WineMeterTestCase
from xsession import wait_for, wait_for_reading
import meter_layout

# Another program's window, put in front of the meter before the second start.
OTHER_PROGRAM = "notepad.exe"


class SecondStart(WineMeterTestCase):

    def start_again(self, program: str = "", log: str = "second") -> subprocess.Popen:
        name = self.id().split(".")[-1]
        started = self.desktop.start(program or self.meter_program,
                                     ARTIFACTS / f"{name}-{log}.log")
        self.addCleanup(stop, started)
        return started

    def windows_of_the_meter(self) -> int:
        return self.probe.ask("window", self.program)["found"]

    def put_another_window_in_front(self) -> None:
        other = self.desktop.start(OTHER_PROGRAM, ARTIFACTS / "other-program.log")
        self.addCleanup(stop, other)
        wait_for("the other program in front",
                 lambda: (w := self.probe.window(OTHER_PROGRAM)) and w["foreground"])
        self.assertFalse(self.window()["foreground"])

    def assert_brought_back(self, before: dict) -> None:
        """The second start ended with status 0; the first window, and only it, is back where
        it was, restored and in front."""
        self.assertEqual(self.start_again().wait(timeout=60), 0)
        back = wait_for_reading("the meter back in front", lambda: self.probe.window(self.program),
                                lambda w: w is not None and not w["iconic"] and w["foreground"],
                                deadline_s=20)
        self.assertEqual((back["hwnd"], back["rect"]), (before["hwnd"], before["rect"]))
        self.assertEqual(self.windows_of_the_meter(), 1)
        self.assertIsNone(self.process.poll(), "the running meter ended")

    def test_a_shown_meter_is_brought_to_the_front(self):
        before = self.window()
        self.put_another_window_in_front()
        self.assert_brought_back(before)

    def test_a_minimized_meter_is_restored_in_place(self):
        before = self.window()
        self.click(meter_layout.MINIMIZE_GLYPH)
        wait_for("the window to be minimized",
                 lambda: (w := self.probe.window(self.program)) and w["iconic"])
        self.assert_brought_back(before)

    def test_a_hung_meter_does_not_hang_the_second_start(self):
        os.kill(self.process.pid, signal.SIGSTOP)
        try:
            self.assertEqual(self.start_again().wait(timeout=60), 0)
        finally:
            os.kill(self.process.pid, signal.SIGCONT)
        self.assertEqual(self.windows_of_the_meter(), 1)

    def test_two_starts_at_once_leave_one_meter(self):
        stop(self.process)
        wait_for("the first meter's window to go", lambda: self.windows_of_the_meter() == 0)
        starts = [self.start_again(log=f"start-{n}") for n in (1, 2)]
        shown = wait_for("a meter's window", lambda: self.probe.window(self.program))
        # One of them found the other's window and ended; the other runs on with its window.
        ended = wait_for("one start to end",
                         lambda: [p for p in starts if p.poll() is not None] or None)
        self.assertEqual([p.returncode for p in ended], [0])
        self.assertEqual(self.windows_of_the_meter(), 1)
        self.assertEqual(self.probe.window(self.program)["hwnd"], shown["hwnd"])

    def test_a_meter_of_another_folder_is_another_program(self):
        copy = self.desktop.prefix.add_file(self.meter_program, "Portable", "tidewatch.exe")
        other = self.start_again(copy)
        wait_for("both meters' windows", lambda: self.windows_of_the_meter() == 2)
        self.assertIsNone(other.poll(), "the meter of another folder ended")
        self.assertIsNone(self.process.poll(), "the first meter ended")


if __name__ == "__main__":
    unittest.main()
