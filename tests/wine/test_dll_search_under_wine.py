"""Both programs take IP Helper from the system folder only. A stand-in iphlpapi.dll that
answers every read with ERROR_NOT_SUPPORTED lies beside each program, and Wine is told to prefer
a native library to its own, as Windows always does: a program that searched its own folder
first would load the stand-in and find no interface table. The same stand-in put into the system
folder is loaded, which shows that the stand-in beside the program would have been too."""

import contextlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import meter_layout
from wine_desktop import stop
from wine_meter import ARTIFACTS, METER, new_desktop
from xsession import wait_for

STAND_IN = Path(os.environ.get("TIDEWATCH_WINE_PROBE", "")).with_name("iphlpapi.dll")
IFDUMP = Path(METER).with_name("tidewatch-ifdump.exe")
PREFER_NATIVE = {"WINEDLLOVERRIDES": "iphlpapi=n,b;winemenubuilder.exe=d"}
EXIT_NOT_SUPPORTED = 2


class IpHelperFromTheSystemFolder(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.desktop = new_desktop(cls.__name__)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def beside_stand_in(self, program: Path) -> Path:
        """A copy of the program in a folder of its own, with the stand-in beside it."""
        folder = ("downloads", self.id().split(".")[-1])
        copy = self.desktop.prefix.add_file(str(program), *folder, program.name)
        self.desktop.prefix.add_file(str(STAND_IN), *folder, "iphlpapi.dll")
        return Path(copy)

    @contextlib.contextmanager
    def stand_in_as_system_library(self):
        """The stand-in in place of the prefix's own iphlpapi.dll, which comes back after."""
        system_library = Path(self.desktop.prefix.path, "drive_c", "windows", "system32",
                              "iphlpapi.dll")
        kept = Path(tempfile.mkdtemp(dir=self.desktop.prefix.dir)) / "iphlpapi.dll"
        shutil.move(system_library, kept)
        try:
            shutil.copyfile(STAND_IN, system_library)
            yield
        finally:
            shutil.move(kept, system_library)

    def ifdump(self, program: Path) -> subprocess.CompletedProcess:
        # Through files: a pipe could be held open by Wine's services.
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            status = subprocess.run(["wine", str(program)], env={**self.desktop.env,
                                                                 **PREFER_NATIVE},
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    timeout=120).returncode
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(program, status, out.read(), err.read())

    def test_ifdump_reads_the_system_table_with_a_stand_in_beside_it(self):
        self.assertTrue(STAND_IN.is_file() and IFDUMP.is_file(), (STAND_IN, IFDUMP))
        beside = self.ifdump(self.beside_stand_in(IFDUMP))
        self.assertEqual(beside.returncode, 0, beside.stderr)
        self.assertRegex(beside.stdout, r"(?m)^Count=[1-9]")
        self.assertRegex(beside.stdout, r"(?m)^InterfaceType=24$", "the loopback interface's record")

        # The control: where the system's own library lives, the stand-in is what is loaded.
        with self.stand_in_as_system_library():
            system = self.ifdump(IFDUMP)
        self.assertEqual(system.returncode, EXIT_NOT_SUPPORTED, system)

    def test_meter_opens_its_window_with_a_stand_in_beside_it(self):
        program = self.beside_stand_in(Path(METER))
        meter = self.desktop.start(str(program), ARTIFACTS / "meter-beside-stand-in.log",
                                   PREFER_NATIVE)
        self.addCleanup(stop, meter)
        # A meter that loaded the stand-in shows its not-supported message before the window.
        window = wait_for("the meter's window or a message", lambda: (
            self.desktop.probe.dialogs(program.name) or self.desktop.probe.window(program.name) or
            (meter.poll() is not None and f"ended with status {meter.returncode}")),
            deadline_s=60, every_s=0.1)
        self.assertIsInstance(window, dict, window)
        title = [c["text"] for c in window["controls"]
                 if c["class"].lower() == "static" and
                 abs(c["rect"][0] - meter_layout.TITLE[0]) <= 1 and
                 abs(c["rect"][1] - meter_layout.TITLE[1]) <= 1]
        self.assertEqual(title, ["Tidewatch: Loopback"], window)
        # Refreshes read the table again: still no message.
        time.sleep(1.5)
        self.assertEqual(self.desktop.probe.dialogs(program.name), [])


if __name__ == "__main__":
    unittest.main()
