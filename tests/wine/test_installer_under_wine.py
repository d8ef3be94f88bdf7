"""The Windows installer under Wine: a silent install puts both programs into Program
Files\\Tidewatch with a Start-menu shortcut and an uninstaller registered with Windows; the
installed meter starts and shows its window; a silent uninstall takes all of it away again."""

import os
import re
import unittest
from pathlib import Path

import meter_layout
import wine_registry
from wine_desktop import stop
from wine_meter import ARTIFACTS, new_desktop
from xsession import wait_for

INSTALLER = os.environ.get("TIDEWATCH_WINE_INSTALLER", "")
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tidewatch"
VENDOR_KEY = "HKLM\\Software\\Tidewatch developers"
PROGRAMS = ("tidewatch.exe", "tidewatch-ifdump.exe")


class InstallerUnderWine(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.desktop = new_desktop(cls.__name__)
        # No desktop entries in the home folder for the shortcut the installer makes.
        cls.desktop.env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.drive_c = Path(self.desktop.prefix.path, "drive_c")
        self.folder = self.drive_c / "Program Files" / "Tidewatch"
        self.menu = self.drive_c / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / \
            "Programs" / "Tidewatch"

    def registry(self, key: str) -> str | None:
        return wine_registry.query(self.desktop.env, key)

    def files(self) -> set[Path]:
        return set(self.drive_c.rglob("*"))

    def deleted_at_next_start(self) -> set[Path]:
        return {self.drive_c.joinpath(*path[len("C:\\"):].split("\\"))
                for path in wine_registry.deleted_at_next_start(self.desktop.env)
                if path.startswith("C:\\")}

    def uninstaller_copies(self) -> list[str]:
        """The command lines of this prefix's processes that run the uninstaller's copy, which
        is told the folder to clear by a "_?=" argument."""
        found = []
        for process in Path("/proc").iterdir():
            try:
                environment = (process / "environ").read_bytes().split(b"\0")
                command = (process / "cmdline").read_bytes().replace(b"\0", b" ").decode(
                    "utf-8", "replace")
            except (OSError, ValueError):
                continue  # not a process, gone meanwhile, or not ours to read
            if self.prefix_entry in environment and "_?=" in command:
                found.append(command)
        return found

    @property
    def prefix_entry(self) -> bytes:
        return f"WINEPREFIX={self.desktop.prefix.path}".encode()

    def shortcuts(self) -> list[Path]:
        return sorted(self.drive_c.rglob("Tidewatch*.lnk"))

    def test_silent_install_start_and_silent_uninstall(self):
        self.assertTrue(INSTALLER and Path(INSTALLER).is_file(), f"no installer at {INSTALLER!r}")
        self.assertFalse(self.folder.exists())
        self.assertIsNone(self.registry(UNINSTALL_KEY))

        before = self.files()
        self.assertEqual(self.desktop.wine([INSTALLER, "/S"]), 0)
        for program in PROGRAMS:
            with open(self.folder / program, "rb") as installed:
                self.assertEqual(installed.read(2), b"MZ", program)
        uninstaller = self.folder / "Uninstall.exe"
        self.assertTrue(uninstaller.is_file(), sorted(os.listdir(self.folder)))

        self.assertEqual(self.shortcuts(), [self.menu / "Tidewatch.lnk"],
                         "one shortcut, in the Start menu's Tidewatch folder")
        self.assertIn("Program Files\\Tidewatch\\tidewatch.exe",
                      (self.menu / "Tidewatch.lnk").read_bytes().decode("latin-1"))

        registration = self.registry(UNINSTALL_KEY)
        self.assertIsNotNone(registration, "no Uninstall key")
        self.assertRegex(registration, r"DisplayName\s+REG_SZ\s+Tidewatch")
        self.assertIsNotNone(self.registry(VENDOR_KEY + "\\Tidewatch"), "the installer's own key")
        uninstall = re.search(r"UninstallString\s+REG_SZ\s+\"(.*)\"", registration)
        self.assertIsNotNone(uninstall, registration)
        self.assertEqual(uninstall.group(1), "C:\\Program Files\\Tidewatch\\Uninstall.exe")

        # The installed meter runs and shows its window, its title read from the label.
        meter = self.desktop.start(str(self.folder / "tidewatch.exe"),
                                   ARTIFACTS / "installed-meter.log")
        try:
            window = self.desktop.wait_window("tidewatch.exe", meter)
            title = [c["text"] for c in window["controls"]
                     if c["class"].lower() == "static" and
                     abs(c["rect"][0] - meter_layout.TITLE[0]) <= 1 and
                     abs(c["rect"][1] - meter_layout.TITLE[1]) <= 1]
            self.assertEqual(title, ["Tidewatch: Loopback"], window)
        finally:
            stop(meter)

        # The uninstaller hands over to a copy of itself in the temporary folder and returns;
        # the copy does the work.
        # As Windows runs it, from its registration.
        self.assertEqual(self.desktop.wine([uninstall.group(1), "/S"]), 0)
        wait_for("the uninstaller to remove the folder", lambda: not self.folder.exists(),
                 deadline_s=60, every_s=0.2)
        # The folder goes first; the Start-menu entry and the keys after it. Only once the copy
        # has ended is its work done.
        wait_for("the uninstaller's copy to end", lambda: not self.uninstaller_copies(),
                 deadline_s=60, every_s=0.2)
        self.assertEqual(self.shortcuts(), [])
        self.assertFalse(self.menu.exists())
        self.assertIsNone(self.registry(UNINSTALL_KEY))
        self.assertIsNone(self.registry(VENDOR_KEY), "the installer's own key under the vendor")
        # All that is left is the uninstaller's running copy, which cannot delete itself; it
        # goes when Windows next starts.
        left = self.files() - before
        self.assertEqual(left - self.deleted_at_next_start(), set())


if __name__ == "__main__":
    unittest.main()
