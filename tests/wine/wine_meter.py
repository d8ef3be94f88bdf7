"""One running Windows meter on a Wine desktop, and what a test can see of it through the
probe: its window as Windows reports it, its labels by their design rectangles, its exit."""

import os
import threading
import time
import unittest
from pathlib import Path
from typing import Optional

import meter_layout
import netns
from wine_desktop import WineDesktop, stop
from xsession import wait_for, wait_for_reading

METER = os.environ.get("TIDEWATCH_WINE_METER", "")
ARTIFACTS = Path(os.environ.get("TIDEWATCH_E2E_ARTIFACTS", "e2e-wine"))


def new_desktop(name: str, dpi: int = 96, settings: Optional[dict] = None,
                panel: Optional[tuple[str, int]] = None) -> WineDesktop:
    """A desktop whose probe writes its stderr to <name>-probe.log in the artifacts."""
    return WineDesktop(os.environ["TIDEWATCH_WINE_WRAPPER"], os.environ["TIDEWATCH_WINE_PREFIX"],
                       os.environ["TIDEWATCH_WINE_PROBE"], ARTIFACTS / f"{name}-probe.log",
                       dpi=dpi, settings=settings, panel=panel)


def program_name(path: str) -> str:
    return Path(path).name


class SteadyUpload:
    """Frames out of the near veth end at a fixed byte rate, on a thread of its own, while the
    block runs; `sent` is what the kernel counted on the link meanwhile."""

    def __init__(self, bytes_per_second: int):
        self.rate = bytes_per_second
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._send)

    def _send(self) -> None:
        began = time.monotonic()
        sent = 0
        while not self._stop.wait(0.02):
            due = int((time.monotonic() - began) * self.rate)
            if due > sent:
                netns.send_out_of_veth(due - sent)
                sent = due

    def __enter__(self):
        self.kernel_before = netns.KernelCounters.read().sent_of(netns.NEAR_LINK)
        self._began = time.monotonic()
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        self.seconds = time.monotonic() - self._began
        self.sent = netns.KernelCounters.read().sent_of(netns.NEAR_LINK) - self.kernel_before


class WineMeterTestCase(unittest.TestCase):
    """A Wine desktop per test class; a freshly started meter per test."""

    dpi = 96
    settings: Optional[dict] = None
    panel: Optional[tuple[str, int]] = None  # tint2's configuration and the panel's height
    meter_program = METER

    @classmethod
    def setUpClass(cls):
        cls.desktop = new_desktop(cls.__name__, cls.dpi, cls.settings, cls.panel)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.probe = self.desktop.probe
        self.session = self.desktop.session
        self.program = program_name(self.meter_program)
        self.before_meter_starts()
        self.process = self.start_meter()
        self.addCleanup(stop, self.process)
        self.desktop.wait_window(self.program, self.process)
        self.x_window = wait_for("the meter's X window",
                                 lambda: self.session.window_of(self.process.pid))

    def start_meter(self, extra_env: Optional[dict] = None):
        return self.desktop.start(self.meter_program,
                                  ARTIFACTS / f"{self.id().split('.')[-1]}.log", extra_env)

    def before_meter_starts(self) -> None:
        """Traffic that the meter's first totals must already contain."""

    @property
    def scale(self) -> float:
        return self.dpi / 96

    def window(self) -> dict:
        found = self.probe.window(self.program)
        self.assertIsNotNone(found, "the meter's window is gone")
        return found

    def control_at(self, window: dict, design_rect, kind: str) -> Optional[dict]:
        """The child control of that class whose top-left corner lies at the design rectangle's,
        scaled to the window's DPI."""
        x, y = design_rect[0] * self.scale, design_rect[1] * self.scale
        tolerance = 1 + self.scale
        for control in window["controls"]:
            if (control["class"].lower() == kind.lower() and
                    abs(control["rect"][0] - x) <= tolerance and
                    abs(control["rect"][1] - y) <= tolerance):
                return control
        return None

    def labels(self) -> dict[str, str]:
        """The texts of meter_layout's labels and of the title, read by WM_GETTEXT."""
        window = self.window()
        texts = {}
        for name, rect in {**meter_layout.LABELS, "lblType": meter_layout.TITLE}.items():
            control = self.control_at(window, rect, "Static")
            self.assertIsNotNone(control, f"no label at the design rectangle of {name}: {window}")
            texts[name] = control["text"]
        return texts

    def wait_labels(self, what: str, condition, deadline_s: float = 30.0) -> dict[str, str]:
        return wait_for_reading(what, self.labels, condition, deadline_s=deadline_s, every_s=0.2)

    def labels_under_upload(self, bytes_per_second: int, zero_rate: str):
        """The labels at the end of two whole rate intervals inside a SteadyUpload, and the
        upload; zero_rate is the text of a rate of 0 under the meter's separators."""
        with SteadyUpload(bytes_per_second) as upload:
            shown = self.wait_labels("an upload rate",
                                     lambda labels: labels["Label10"] != zero_rate)
            first_rate = shown["Label10"]
            shown = self.wait_labels("the next rate interval",
                                     lambda labels: labels["Label10"] != first_rate)
        return shown, upload

    def point(self, design_point) -> tuple[int, int]:
        """A point given in design pixels from the window's outer corner, on the screen."""
        x, y = self.window()["rect"][:2]
        return round(x + design_point[0] * self.scale), round(y + design_point[1] * self.scale)

    def click(self, design_rect) -> None:
        self.session.pointer_to(*self.point(meter_layout.centre(design_rect)))
        self.session.button("click")
