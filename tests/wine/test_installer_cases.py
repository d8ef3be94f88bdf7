"""The installer's cases under Wine, each from a clean prefix: a fresh silent install; silent
upgrades from an older version's installer with the meter stopped, running, and hung; an
interactive install over a running meter, answered "close" and "cancel"; silent uninstalls with
the meter running and hung. After each: exactly which files, shortcuts and keys exist, the
Uninstall key's values, and the version resources of what is installed against DisplayVersion,
read by the probe as Windows reads them."""

import os
import re
import signal
import subprocess
import unittest
from pathlib import Path

import wine_registry
from wine_desktop import stop
from wine_meter import ARTIFACTS, new_desktop
from xsession import wait_for

INSTALLER = Path(os.environ.get("TIDEWATCH_WINE_INSTALLER", ""))
PREVIOUS = Path(os.environ.get("TIDEWATCH_WINE_PREVIOUS_INSTALLER", ""))
LICENSE = Path(__file__).resolve().parents[2] / "LICENSE"
UNINSTALL_KEYS = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
UNINSTALL_KEY = UNINSTALL_KEYS + "\\Tidewatch"
VENDOR_KEY = "HKLM\\Software\\Tidewatch developers"
FOLDER = "C:\\Program Files\\Tidewatch"
METER = FOLDER + "\\tidewatch.exe"
INSTALLED = {"tidewatch.exe", "tidewatch-ifdump.exe", "LICENSE.txt", "Uninstall.exe"}
SIGNED_RELEASE = PREVIOUS.parent.parent
# The wizard's buttons, as the probe reads them (without the mnemonic's ampersand).
NEXT, AGREE, INSTALL, FINISH = "Next >", "I Agree", "Install", "Finish"
RUNNING_TEXT = f"Tidewatch is running from {FOLDER}."
DESCRIPTIONS = {"tidewatch.exe": "Tidewatch network-traffic meter",
                "tidewatch-ifdump.exe": "Tidewatch interface table dump",
                "Uninstall.exe": "Tidewatch uninstaller"}


def version_of(installer: Path) -> str:
    found = re.fullmatch(r"tidewatch-(\d+\.\d+\.\d+)-win64\.exe", installer.name)
    assert found, installer
    return found.group(1)


def copyright_line() -> str:
    return re.search(r"^Copyright \(c\) .+$", LICENSE.read_text(), re.M).group(0)


class InstallerCases(unittest.TestCase):
    """Each case on a Wine desktop of its own, from a prefix that has never seen Tidewatch."""

    def setUp(self):
        for installer in (INSTALLER, PREVIOUS):
            self.assertTrue(installer.is_file(), f"no installer at {installer}")
        self.desktop = new_desktop()
        self.addCleanup(self.desktop.close)
        # No desktop entries in the home folder for the shortcuts the installer makes.
        self.desktop.env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"
        self.drive_c = Path(self.desktop.prefix.path, "drive_c")
        self.folder = self.drive_c / "Program Files" / "Tidewatch"
        self.start_menu = self.drive_c / "ProgramData" / "Microsoft" / "Windows" / "Start Menu"
        self.stopped: list[int] = []
        self.addCleanup(self.resume_stopped)

    # --- Running things ------------------------------------------------------------------
    def run_wine(self, *args: str, timeout: float = 120) -> int:
        return self.desktop.wine(list(args), timeout=timeout)

    def install(self, installer: Path) -> int:
        return self.run_wine(str(installer), "/S")

    def start_meter(self) -> subprocess.Popen:
        meter = self.desktop.start(METER, ARTIFACTS / f"{self.id().split('.')[-1]}-meter.log")
        self.addCleanup(stop, meter)
        self.desktop.wait_window("tidewatch.exe", meter)
        return meter

    def hang(self, meter: subprocess.Popen) -> None:
        """Stops the meter's process, so that it answers no message, as a hung program."""
        os.kill(meter.pid, signal.SIGSTOP)
        self.stopped.append(meter.pid)

    def resume_stopped(self) -> None:
        for pid in self.stopped:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass

    def uninstaller_copies_gone(self) -> bool:
        """Whether no process of this prefix runs the uninstaller's copy (started with "_?=")."""
        entry = f"WINEPREFIX={self.desktop.prefix.path}".encode()
        for process in Path("/proc").iterdir():
            try:
                if entry in (process / "environ").read_bytes().split(b"\0") and \
                        b"_?=" in (process / "cmdline").read_bytes():
                    return False
            except OSError:
                continue
        return True

    # --- What the prefix holds -----------------------------------------------------------
    def registry(self, key: str) -> str | None:
        return wine_registry.query(self.desktop.env, key)

    def values(self, key: str) -> dict[str, tuple[str, str]] | None:
        return wine_registry.values(self.desktop.env, key)

    def state(self) -> dict:
        """Everything of Tidewatch's that the prefix holds."""
        uninstall_keys = self.registry(UNINSTALL_KEYS) or ""
        return {
            "files": sorted(p.name for p in self.folder.iterdir()) if self.folder.exists()
            else None,
            "shortcuts": sorted(str(p.relative_to(self.drive_c))
                                for p in self.drive_c.rglob("*.lnk")),
            "uninstall keys": sorted(k.rsplit("\\", 1)[-1] for k in uninstall_keys.splitlines()
                                     if "tidewatch" in k.lower()),
            "vendor key": self.registry(VENDOR_KEY + "\\Tidewatch") is not None,
        }

    def version(self, windows_path: str) -> dict:
        return self.desktop.probe.ask("version", windows_path)

    def assert_installed(self, version: str) -> None:
        """One complete installation of that version, registered once, with one shortcut."""
        self.assertEqual(self.state(), {
            "files": sorted(INSTALLED),
            "shortcuts": ["ProgramData/Microsoft/Windows/Start Menu/Programs/Tidewatch/"
                          "Tidewatch.lnk"],
            "uninstall keys": ["Tidewatch"],
            "vendor key": True})
        values = self.values(UNINSTALL_KEY)
        size_kb = sum((self.folder / name).stat().st_size for name in INSTALLED) / 1024
        estimated = values.pop("EstimatedSize", ("", "0x0"))
        self.assertEqual(estimated[0], "REG_DWORD")
        self.assertLessEqual(abs(int(estimated[1], 16) - size_kb), len(INSTALLED),
                             f"EstimatedSize {estimated} for {size_kb:.1f} KB")
        self.assertEqual(values, {
            "DisplayName": ("REG_SZ", "Tidewatch"),
            "DisplayVersion": ("REG_SZ", version),
            "Publisher": ("REG_SZ", "Tidewatch developers"),
            "DisplayIcon": ("REG_SZ", METER),
            "InstallLocation": ("REG_SZ", FOLDER),
            "UninstallString": ("REG_SZ", f'"{FOLDER}\\Uninstall.exe"'),
            "QuietUninstallString": ("REG_SZ", f'"{FOLDER}\\Uninstall.exe" /S'),
            "URLInfoAbout": ("REG_SZ", "https://github.com/tidewatch/tidewatch"),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1")})
        for name, description in DESCRIPTIONS.items():
            resource = self.version(f"{FOLDER}\\{name}")
            self.assertEqual(resource, {
                "found": True, "fixed": [*map(int, version.split(".")), 0],
                "CompanyName": "Tidewatch developers", "FileDescription": description,
                "FileVersion": version, "InternalName": name.removesuffix(".exe"),
                "LegalCopyright": copyright_line(), "OriginalFilename": name,
                "ProductName": "Tidewatch", "ProductVersion": version}, name)

    def assert_nothing_installed(self) -> None:
        self.assertEqual(self.state(), {"files": None, "shortcuts": [], "uninstall keys": [],
                                        "vendor key": False})
        self.assertIsNone(self.registry(VENDOR_KEY))

    def installed_bytes(self) -> dict[str, bytes]:
        return {p.name: p.read_bytes() for p in self.folder.iterdir()}

    # --- The interactive wizard ----------------------------------------------------------
    def dialog_with(self, program: str, what: str, found) -> dict:
        return wait_for(what, lambda: next((d for d in self.desktop.probe.dialogs(program)
                                            if found(d)), None), deadline_s=60, every_s=0.2)

    def press(self, program: str, label: str) -> dict:
        """Presses the wizard's button of that label once the page that shows it is up."""
        def has_button(dialog):
            return any(b["text"].replace("&", "") == label for b in dialog["buttons"])
        dialog = self.dialog_with(program, f"the button {label!r}", has_button)
        button = next(b for b in dialog["buttons"] if b["text"].replace("&", "") == label)
        self.assertTrue(self.desktop.probe.ask("press", dialog["hwnd"], button["id"])["pressed"])
        return dialog

    def interactive_install_over_running_meter(self, answer: str):
        """Starts the current installer with its wizard over a running meter of the previous
        version and goes through the pages to the box that says the meter runs, which is
        answered; returns the installer's process, the meter's and the pages seen."""
        self.assertEqual(self.install(PREVIOUS), 0)
        meter = self.start_meter()
        before = self.installed_bytes()
        program = INSTALLER.name
        log = (ARTIFACTS / f"{self.id().split('.')[-1]}-installer.log").open("w")
        self.addCleanup(log.close)
        installer = subprocess.Popen(["wine", str(INSTALLER)], env=self.desktop.env,
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.addCleanup(stop, installer)
        pages = [self.press(program, NEXT), self.press(program, AGREE)]
        pages.append(self.press(program, INSTALL))
        box = self.dialog_with(program, "the box that says Tidewatch runs",
                               lambda d: any(RUNNING_TEXT in t for t in d["texts"]))
        self.assertEqual([b["text"] for b in box["buttons"]], ["OK", "Cancel"], box)
        button = {"close": 1, "cancel": 2}[answer]
        self.assertTrue(self.desktop.probe.ask("press", box["hwnd"], button)["pressed"])
        return installer, meter, before, pages

    # --- The cases -----------------------------------------------------------------------
    def test_fresh_silent_install(self):
        self.assert_nothing_installed()
        self.assertEqual(self.install(INSTALLER), 0)
        self.assert_installed(version_of(INSTALLER))
        resource = self.version(f"Z:{INSTALLER}".replace("/", "\\"))
        self.assertEqual(resource, {
            "found": True, "fixed": [*map(int, version_of(INSTALLER).split(".")), 0],
            "CompanyName": "Tidewatch developers",
            "FileDescription": f"Tidewatch {version_of(INSTALLER)} Setup",
            "FileVersion": version_of(INSTALLER), "InternalName": INSTALLER.stem,
            "LegalCopyright": copyright_line(), "OriginalFilename": INSTALLER.name,
            "ProductName": "Tidewatch", "ProductVersion": version_of(INSTALLER)})

    def test_silent_upgrade_with_the_meter_stopped(self):
        self.assertEqual(self.install(PREVIOUS), 0)
        self.assert_installed(version_of(PREVIOUS))
        # The signed release's uninstaller went in as it was signed.
        certificate = SIGNED_RELEASE / "signing" / "certificate.pem"
        for name in ("Uninstall.exe", "tidewatch.exe", "tidewatch-ifdump.exe"):
            verified = subprocess.run(["osslsigncode", "verify", "-CAfile", certificate,
                                       "-in", self.folder / name], capture_output=True, text=True)
            self.assertEqual(verified.returncode, 0, f"{name}: {verified.stdout}")
        self.assertEqual(self.install(INSTALLER), 0)
        self.assert_installed(version_of(INSTALLER))

    def test_silent_upgrade_with_the_meter_running(self):
        self.assertEqual(self.install(PREVIOUS), 0)
        meter = self.start_meter()
        self.assertEqual(self.install(INSTALLER), 0)
        # Closed as its window is closed: the meter ends with status 0.
        self.assertEqual(meter.wait(timeout=30), 0)
        self.assert_installed(version_of(INSTALLER))

    def test_silent_upgrade_over_a_hung_meter_fails_and_changes_nothing(self):
        self.assertEqual(self.install(PREVIOUS), 0)
        meter = self.start_meter()
        before = self.installed_bytes()
        self.hang(meter)
        self.assertNotEqual(self.install(INSTALLER), 0)
        self.assertEqual(self.installed_bytes(), before)
        self.assert_installed(version_of(PREVIOUS))

    def test_silent_upgrade_with_a_file_in_use_fails_and_changes_nothing(self):
        self.assertEqual(self.install(PREVIOUS), 0)
        before = self.installed_bytes()
        # The uninstaller is the last file an upgrade writes: held open, it would fail the
        # upgrade after every other file had been replaced.
        self.assertTrue(self.desktop.probe.ask("hold", f"{FOLDER}\\Uninstall.exe")["held"])
        try:
            self.assertEqual(self.install(INSTALLER), 2)
        finally:
            self.desktop.probe.ask("release")
        self.assertEqual(self.installed_bytes(), before)
        self.assert_installed(version_of(PREVIOUS))

    def test_interactive_install_over_a_running_meter_closes_it(self):
        installer, meter, _, pages = self.interactive_install_over_running_meter("close")
        self.assertEqual(meter.wait(timeout=30), 0)
        finish = self.dialog_with(INSTALLER.name, "the finish page", lambda d: any(
            b["text"].replace("&", "") == FINISH for b in d["buttons"]))
        run = [b for b in finish["buttons"] if b["text"].replace("&", "") == "Run Tidewatch"]
        self.assertEqual(len(run), 1, finish)
        # The pages name the program and its version, not the tool that made them.
        name = f"Tidewatch {version_of(INSTALLER)}"
        for page in [*pages, finish]:
            self.assertIn(f"{name} Setup", page["title"], page)
            self.assertFalse([t for t in page["texts"] if "Nullsoft" in t], page)
        self.assertIn(f"Welcome to {name} Setup", pages[0]["texts"])
        # Pressed, "Run Tidewatch" is off: the meter is not started again.
        self.assertTrue(self.desktop.probe.ask("press", finish["hwnd"], run[0]["id"])["pressed"])
        self.press(INSTALLER.name, FINISH)
        self.assertEqual(installer.wait(timeout=60), 0)
        self.assertIsNone(self.desktop.probe.window("tidewatch.exe"))
        self.assert_installed(version_of(INSTALLER))

    def test_interactive_install_over_a_running_meter_cancelled_changes_nothing(self):
        installer, meter, before, _ = self.interactive_install_over_running_meter("cancel")
        self.assertEqual(installer.wait(timeout=60), 1)
        self.assertIsNone(meter.poll(), "the meter ended")
        self.assertIsNotNone(self.desktop.probe.window("tidewatch.exe"))
        self.assertEqual(self.installed_bytes(), before)
        self.assert_installed(version_of(PREVIOUS))

    def test_finish_page_runs_the_meter(self):
        self.assertEqual(self.install(PREVIOUS), 0)
        installer = subprocess.Popen(["wine", str(INSTALLER)], env=self.desktop.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.addCleanup(stop, installer)
        for label in (NEXT, AGREE, INSTALL, FINISH):
            self.press(INSTALLER.name, label)
        self.assertEqual(installer.wait(timeout=60), 0)
        wait_for("the meter started by the finish page",
                 lambda: self.desktop.probe.window("tidewatch.exe"), deadline_s=60)
        self.assert_installed(version_of(INSTALLER))

    def test_silent_uninstall_with_the_meter_running(self):
        self.assertEqual(self.install(INSTALLER), 0)
        before = set(self.drive_c.rglob("*"))
        meter = self.start_meter()
        # As Windows runs it, from the Uninstall key.
        quiet = self.values(UNINSTALL_KEY)["QuietUninstallString"][1]
        program, switch = re.fullmatch(r'"(.*)" (/S)', quiet).groups()
        self.assertEqual(self.run_wine(program, switch), 0)
        wait_for("the uninstaller's copy to end", self.uninstaller_copies_gone, deadline_s=60,
                 every_s=0.2)
        self.assertEqual(meter.wait(timeout=30), 0)
        self.assert_nothing_installed()
        # Nothing new but the uninstaller's copy in the temporary folder, which Windows deletes
        # when it next starts.
        left = set(self.drive_c.rglob("*")) - before
        self.assertEqual([p for p in left if "Temp" not in p.parts], [])

    def test_silent_upgrade_leaves_a_meter_of_another_folder_running(self):
        self.assertEqual(self.install(PREVIOUS), 0)
        portable = self.desktop.prefix.add_file(str(self.folder / "tidewatch.exe"), "Portable",
                                                "tidewatch.exe")
        other = self.desktop.start(portable, ARTIFACTS / "portable-meter.log")
        self.addCleanup(stop, other)
        self.desktop.wait_window("tidewatch.exe", other)
        self.assertEqual(self.install(INSTALLER), 0)
        self.assertIsNone(other.poll(), "the meter of another folder ended")
        self.assert_installed(version_of(INSTALLER))

    def uninstall_in_place(self, *switches: str) -> subprocess.Popen:
        """Starts the uninstaller in place ("_?=", which takes the rest of the command line
        unquoted), as its own copy runs, so that its status shows: from a batch file, which
        waits for it and ends with its status."""
        (self.drive_c / "uninstall.bat").write_text(
            f'"{FOLDER}\\Uninstall.exe" {" ".join(switches)} _?={FOLDER}\r\n'
            "exit /b %ERRORLEVEL%\r\n")
        process = subprocess.Popen(["wine", "cmd", "/c", "C:\\uninstall.bat"],
                                   env=self.desktop.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, process)
        return process

    def silent_uninstall_in_place(self) -> int:
        return self.uninstall_in_place("/S").wait(timeout=120)

    def interactive_uninstall_over_running_meter(self, answer: str):
        """Starts the uninstaller's wizard over a running meter and answers the box that says
        the meter runs; returns the uninstaller's process and the meter's."""
        self.assertEqual(self.install(INSTALLER), 0)
        meter = self.start_meter()
        uninstaller = self.uninstall_in_place()
        box = self.dialog_with("Uninstall.exe", "the box that says Tidewatch runs",
                               lambda d: any(RUNNING_TEXT in t for t in d["texts"]))
        self.assertEqual([b["text"] for b in box["buttons"]], ["OK", "Cancel"], box)
        button = {"close": 1, "cancel": 2}[answer]
        self.assertTrue(self.desktop.probe.ask("press", box["hwnd"], button)["pressed"])
        return uninstaller, meter

    def test_interactive_uninstall_over_a_running_meter_closes_it(self):
        uninstaller, meter = self.interactive_uninstall_over_running_meter("close")
        self.assertEqual(meter.wait(timeout=30), 0)
        self.press("Uninstall.exe", "Uninstall")
        # Run in place, the uninstaller is itself a file in use, and the box says so.
        box = self.dialog_with("Uninstall.exe", "the box about files in use", lambda d: any(
            "Windows removes them when it next starts" in t for t in d["texts"]))
        self.assertTrue(self.desktop.probe.ask("press", box["hwnd"], 1)["pressed"])
        self.press("Uninstall.exe", "Close")
        self.assertEqual(uninstaller.wait(timeout=60), 3010 % 256)
        self.assertEqual(self.state(), {"files": ["Uninstall.exe"], "shortcuts": [],
                                        "uninstall keys": [], "vendor key": False})

    def test_interactive_uninstall_over_a_running_meter_cancelled_changes_nothing(self):
        uninstaller, meter = self.interactive_uninstall_over_running_meter("cancel")
        self.assertEqual(uninstaller.wait(timeout=60), 2)
        self.assertIsNone(meter.poll(), "the meter ended")
        self.assert_installed(version_of(INSTALLER))

    def test_silent_uninstall_with_a_file_in_use_schedules_it_and_says_so(self):
        self.assertEqual(self.install(INSTALLER), 0)
        self.assertTrue(self.desktop.probe.ask("hold", f"{FOLDER}\\LICENSE.txt")["held"])
        try:
            status = self.silent_uninstall_in_place()
        finally:
            self.desktop.probe.ask("release")
        # ERROR_SUCCESS_REBOOT_REQUIRED, of which a Linux exit status keeps the low byte.
        self.assertEqual(status, 3010 % 256, "success, with a restart to finish")
        # The uninstaller itself ran in place: it too is left for the next start.
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()),
                         ["LICENSE.txt", "Uninstall.exe"])
        self.assertEqual(wine_registry.deleted_at_next_start(self.desktop.env),
                         sorted([f"{FOLDER}\\LICENSE.txt", f"{FOLDER}\\Uninstall.exe", f"{FOLDER}\\"]))
        self.assertEqual(self.state()["shortcuts"], [])
        self.assertEqual(self.state()["uninstall keys"], [])

    def test_silent_uninstall_over_a_hung_meter_fails_and_changes_nothing(self):
        self.assertEqual(self.install(INSTALLER), 0)
        meter = self.start_meter()
        before = self.installed_bytes()
        self.hang(meter)
        self.assertEqual(self.silent_uninstall_in_place(), 2)
        self.assertEqual(self.installed_bytes(), before)
        self.assert_installed(version_of(INSTALLER))


if __name__ == "__main__":
    unittest.main()
