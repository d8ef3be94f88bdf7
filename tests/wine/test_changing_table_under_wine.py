"""tidewatch-ifdump under Wine over a table of 300 rows that changes while it is read: every
50 ms a veth pair is added, or deleted again, so that the table has often grown between the size
GetIfTable gave and the fill. A fill that finds more rows than there is room for is made again
with the size it gave, so every reading comes through; the share of empty readings is printed.
Only veth pairs come and go, so the table never holds more than two rows beyond the size any
call saw: the second fill always has room."""

import subprocess
import threading
import unittest
from pathlib import Path

from wine_meter import METER, new_desktop

IFDUMP = Path(METER).with_name("tidewatch-ifdump.exe")
LINKS = 300
READINGS = 20
CHANGE_EVERY_S = 0.05
EXIT_READ_FAILED = 1


def ip_batch(commands: list[str]) -> None:
    subprocess.run(["ip", "-batch", "-"], input="".join(f"{c}\n" for c in commands), text=True,
                   check=True)


class LinksThatComeAndGo:
    """Every CHANGE_EVERY_S adds a veth pair or deletes it again, while the block runs."""

    def __init__(self):
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._change)
        self.changes = 0

    def _change(self) -> None:
        change = ["link add twchv type veth peer name twchp", "link del twchv"]
        while not self._stop.wait(CHANGE_EVERY_S):
            ip_batch([change[self.changes % 2]])
            self.changes += 1

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        if self.changes % 2:
            ip_batch(["link del twchv"])


class ATableThatChangesWhileRead(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        ip_batch([f"link add twch{n} type ifb" for n in range(LINKS)])
        cls.addClassCleanup(ip_batch, [f"link del twch{n}" for n in range(LINKS)])
        cls.desktop = new_desktop(cls.__name__)
        cls.addClassCleanup(cls.desktop.close)

    def read_table(self) -> subprocess.CompletedProcess:
        return subprocess.run(["wine", str(IFDUMP)], env=self.desktop.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)

    def test_every_reading_comes_through_while_links_come_and_go(self):
        self.assertEqual(self.read_table().returncode, 0, "the table read while it stands still")
        with LinksThatComeAndGo() as links:
            readings = [self.read_table() for _ in range(READINGS)]
        empty = [r for r in readings if r.returncode == EXIT_READ_FAILED]
        print(f"\n{len(empty)} of {READINGS} readings empty ({len(empty) / READINGS:.0%}) over "
              f"{LINKS} rows, a veth pair added or deleted every {CHANGE_EVERY_S * 1000:.0f} ms "
              f"({links.changes} changes)")
        # The links changed during the readings, or nothing was shown.
        self.assertGreaterEqual(links.changes, READINGS)
        self.assertEqual([r.stderr for r in empty], [])
        self.assertEqual([r.returncode for r in readings], [0] * READINGS)


if __name__ == "__main__":
    unittest.main()
