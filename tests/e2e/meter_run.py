"""One running meter on a private desktop, and what a test can see of it: its X window, its
labels through the accessibility bus, its exit."""

import json
import os
import subprocess
import sys
import unittest
from pathlib import Path
from typing import Optional

import meter_layout
from xsession import Geometry, XSession, wait_for, wait_for_reading

HERE = Path(__file__).resolve().parent


class Meter:

    def __init__(self, session: XSession, program: str, log: Path,
                 extra_env: Optional[dict] = None, arguments: tuple[str, ...] = ()):
        """arguments: what program is given; a program such as prlimit starts the meter."""
        self.session = session
        log.parent.mkdir(parents=True, exist_ok=True)
        self._log = log.open("w")
        self.process = session.spawn([program, *arguments],
                                     {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                                      **(extra_env or {})},
                                     stdout=self._log, stderr=subprocess.STDOUT)
        self.window = wait_for("the meter's window",
                               lambda: self._exited_early() or session.window_of(self.process.pid),
                               deadline_s=30)

    @classmethod
    def attach(cls, session: XSession, process: subprocess.Popen, window: str) -> "Meter":
        """A meter that the test started itself, whose window it has found."""
        meter = cls.__new__(cls)
        meter.session, meter.process, meter.window, meter._log = session, process, window, None
        return meter

    def _exited_early(self) -> None:
        if self.process.poll() is not None:
            raise AssertionError(f"the meter exited with status {self.process.returncode} "
                                 f"before showing a window; see {self._log.name}")

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if self._log is not None:
            self._log.close()

    def geometry(self) -> Geometry:
        return self.session.geometry(self.window)

    # --- accessibility -------------------------------------------------------------------

    def accessibles(self) -> Optional[list[dict]]:
        dump = subprocess.run([sys.executable, str(HERE / "atspi_dump.py"),
                               str(self.process.pid)], env=self.session.env,
                              capture_output=True, text=True, timeout=30)
        return json.loads(dump.stdout) if dump.returncode == 0 else None

    def labels(self) -> Optional[dict[str, str]]:
        """The texts of the labels in meter_layout.LABELS, found by where they lie on screen;
        None until every one of them is on the accessibility bus."""
        found = self.accessibles()
        if found is None:
            return None
        texts = {}
        for name, (x, y, _, _) in meter_layout.LABELS.items():
            for entry in found:
                rect = entry["window_rect"]
                if (entry["role"] == "label" and rect and abs(rect[0] - x) <= 1 and
                        abs(rect[1] - y) <= 1):
                    shown = entry["text"] if entry["text"] is not None else entry["name"]
                    # Qt names an empty label after the caption that labels it.
                    texts[name] = "" if shown in entry.get("labelled_by", []) else shown
                    break
        return texts if len(texts) == len(meter_layout.LABELS) else None

    def wait_labels(self, what: str, condition, deadline_s: float = 60.0) -> dict[str, str]:
        """Polls the labels until condition(labels) holds; the last reading goes into the
        failure message."""
        return wait_for_reading(what, self.labels, condition, deadline_s=deadline_s, every_s=0.2)


class MeterTestCase(unittest.TestCase):
    """Gives each test a desktop of its own with a freshly started meter."""

    meter_program = os.environ.get("TIDEWATCH_E2E_METER", "")
    ifdump_program = os.environ.get("TIDEWATCH_E2E_IFDUMP", "")
    artifacts = Path(os.environ.get("TIDEWATCH_E2E_ARTIFACTS", "e2e"))

    def setUp(self):
        self.session = XSession()
        self.addCleanup(self.session.close)
        self.before_meter_starts()
        self.meter = Meter(self.session, self.meter_program,
                           self.artifacts / f"{self.id().split('.')[-1]}.log",
                           self.meter_env())
        self.addCleanup(self.meter.stop)

    def before_meter_starts(self) -> None:
        """Traffic that the meter's first totals must already contain."""

    def meter_env(self) -> dict:
        """Environment of the meter beyond the session's (a locale, say)."""
        return {}

    def ifdump(self) -> str:
        return subprocess.run([self.ifdump_program], capture_output=True, text=True).stdout

    def point(self, x: int, y: int) -> tuple[int, int]:
        """A point given relative to the window's outer corner, on the screen."""
        origin = self.meter.geometry()
        return origin.x + x, origin.y + y
