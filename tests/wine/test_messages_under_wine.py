"""The not-supported message, as a system without the interface table gives it: IP Helper
answers ERROR_NOT_SUPPORTED (a stand-in for the system's library), and every read of the table
shows the message box, which the probe reads and answers."""

import os
import unittest
from pathlib import Path

from wine_desktop import stop
from wine_meter import WineMeterTestCase
from xsession import wait_for

STAND_IN = Path(os.environ.get("TIDEWATCH_WINE_PROBE", "")).with_name("iphlpapi.dll")
MESSAGE = {"title": "Tidewatch", "texts": ["IP Helper is not supported by this system."],
           "icon": False, "buttons": [{"id": 1, "text": "OK", "default": True, "enabled": True}]}


class WithoutTheInterfaceTable(WineMeterTestCase):

    def setUp(self):
        self.probe = self.desktop.probe
        self.session = self.desktop.session
        folder = ("no-ip-helper", self.id().split(".")[-1])
        self.meter_program = self.desktop.prefix.add_file(self.__class__.meter_program, *folder,
                                                          "tidewatch.exe")
        self.program = "tidewatch.exe"
        # The meter loads IP Helper from the system folder only: the stand-in takes the place
        # of the prefix's own library there, and is preferred to Wine's built-in one.
        self.desktop.prefix.add_file(str(STAND_IN), "windows", "system32", "iphlpapi.dll")
        self.process = self.start_meter({"WINEDLLOVERRIDES": "iphlpapi=n"})
        self.addCleanup(stop, self.process)

    def answer_message(self, what: str, window_shown: bool) -> None:
        box = wait_for(f"the message {what}", lambda: self.probe.dialogs(self.program) or
                       (self.process.poll() is not None and []), deadline_s=30)
        self.assertEqual(len(box), 1, box)
        self.assertEqual({k: v for k, v in box[0].items() if k != "hwnd"}, MESSAGE)
        self.assertEqual(self.probe.window(self.program) is not None, window_shown,
                         f"the window while the message {what} is up")
        self.assertTrue(self.probe.ask("press", box[0]["hwnd"], 1)["pressed"])
        wait_for(f"the message {what} to close", lambda: all(
            d["hwnd"] != box[0]["hwnd"] for d in self.probe.dialogs(self.program)))

    def next_on_screen(self) -> str:
        def seen():
            if self.probe.window(self.program) is not None:
                return "window"
            if self.probe.dialogs(self.program):
                return "message"
            return "ended" if self.process.poll() is not None else None

        return wait_for("the window or a message", seen, deadline_s=60)

    def test_message_twice_before_the_window_then_on_every_read(self):
        # Start-up reads the table twice before the window is shown: once for the title, once
        # for the first totals.
        for read in ("of the title's read", "of the first totals' read"):
            self.answer_message(read, window_shown=False)
        # The first totals' refresh passes pending events after its read: a refresh tick that
        # fell due meanwhile (a slow machine, the box open for long) reads the table again, and
        # its message comes before the window. Nothing else may come first.
        while self.next_on_screen() == "message":
            self.answer_message("of a refresh tick inside start-up", window_shown=False)
        self.desktop.wait_window(self.program, self.process)
        labels = self.labels()
        self.assertEqual(labels["lblType"], "Tidewatch: Tidewatch:")
        self.assertEqual((labels["lblSent"], labels["lblRecv"]), ("", ""))
        # The refresh timer reads the table again, and so the message comes again.
        self.answer_message("of the first refresh", window_shown=True)
        self.assertIsNone(self.process.poll())


if __name__ == "__main__":
    unittest.main()
