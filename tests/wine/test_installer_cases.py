"""The installer's cases under Wine, each from a clean prefix: a fresh silent install; silent
upgrades from an older version's installer with the meter stopped, running, and hung; an
interactive install over a running meter, answered "close" and "cancel"; the finish page's "Run
Tidewatch" with a meter running; the registered uninstall commands run exactly as the Uninstall
key states them, quietly with the meter stopped, running and hung and with a file held, and
with the wizard. After each: exactly which files, shortcuts and keys exist, the Uninstall key's
values, and the version resources of what is installed against DisplayVersion, read by the
probe as Windows reads them."""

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
        self.desktop = new_desktop(self.id().split('.')[-1])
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
            "UninstallString": ("REG_SZ", f'"{FOLDER}\\Uninstall.exe" _?={FOLDER}'),
            "QuietUninstallString": ("REG_SZ", f'"{FOLDER}\\Uninstall.exe" /S _?={FOLDER}'),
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
        """Presses the wizard's button of that label once the page that shows it is up and the
        button can be pressed (the last page's Close waits for the work to end)."""
        def has_button(dialog):
            return any(b["text"].replace("&", "") == label and b["enabled"]
                       for b in dialog["buttons"])
        dialog = self.dialog_with(program, f"the button {label!r}", has_button)
        button = next(b for b in dialog["buttons"]
                      if b["text"].replace("&", "") == label and b["enabled"])
        self.assertTrue(self.desktop.probe.ask("press", dialog["hwnd"], button["id"])["pressed"])
        return dialog

    def press_until_gone(self, program: str, label: str) -> None:
        """Presses the last page's button of that label until the wizard has gone: as the work
        ends the button is enabled a moment before the wizard takes its press. Until its last
        page the wizard shows no button of that label (a slow uninstall is still at work), so
        it counts as gone only once a press has been taken."""
        pressed = False

        def gone():
            nonlocal pressed
            dialog = next((d for d in self.desktop.probe.dialogs(program)
                           if any(b["text"].replace("&", "") == label for b in d["buttons"])),
                          None)
            if dialog is None:
                return pressed
            button = next(b for b in dialog["buttons"] if b["text"].replace("&", "") == label)
            if button["enabled"]:
                asked = self.desktop.probe.ask("press", dialog["hwnd"], button["id"])
                pressed = pressed or asked["pressed"]
            return False
        wait_for(f"the wizard to go with {label!r}", gone, deadline_s=60, every_s=0.5)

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

    def other_meters_gone(self, meter: subprocess.Popen) -> bool:
        """Whether no process of this prefix but `meter` runs the meter's program."""
        entry = f"WINEPREFIX={self.desktop.prefix.path}".encode()
        for process in Path("/proc").iterdir():
            try:
                if process.name != str(meter.pid) and \
                        entry in (process / "environ").read_bytes().split(b"\0") and \
                        METER.encode() in (process / "cmdline").read_bytes():
                    return False
            except OSError:
                continue
        return True

    def test_finish_page_run_brings_back_a_running_meter(self):
        installer = subprocess.Popen(["wine", str(INSTALLER)], env=self.desktop.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.addCleanup(stop, installer)
        for label in (NEXT, AGREE, INSTALL):
            self.press(INSTALLER.name, label)
        self.dialog_with(INSTALLER.name, "the finish page", lambda d: any(
            b["text"].replace("&", "") == FINISH for b in d["buttons"]))
        # Started from the Start menu before Finish is pressed with "Run Tidewatch" on.
        meter = self.start_meter()
        first = self.desktop.probe.window("tidewatch.exe")
        self.press(INSTALLER.name, FINISH)
        self.assertEqual(installer.wait(timeout=60), 0)
        # The meter the finish page started has been made by now (Wine's CreateProcess returns
        # once the process has started); it ends, and the first one stays, alone.
        wait_for("the second start to end", lambda: self.other_meters_gone(meter),
                 deadline_s=60, every_s=0.2)
        self.assertIsNone(meter.poll(), "the running meter ended")
        shown = self.desktop.probe.ask("window", "tidewatch.exe")
        self.assertEqual((shown["found"], shown.get("hwnd"), shown.get("rect")),
                         (1, first["hwnd"], first["rect"]), shown)

    # --- The registered uninstall commands ----------------------------------------------
    def run_registered(self, value: str) -> None:
        """Starts the Uninstall key's command of that name exactly as the key states it, as
        Apps & features and deployment tools run it."""
        command = self.values(UNINSTALL_KEY)[value][1]
        self.assertTrue(self.desktop.probe.ask("run", command)["started"], command)

    def registered_status(self) -> int:
        """The status of the registered command once it has ended (3010 in full: the probe is
        its parent)."""
        try:
            ended = wait_for("the registered command to end",
                             lambda: (state := self.desktop.probe.ask("status"))["ended"] and state,
                             deadline_s=120, every_s=0.2)
        except AssertionError as error:
            raise AssertionError(f"{error}; the uninstaller shows "
                                 f"{self.desktop.probe.dialogs('Uninstall.exe')}") from None
        return ended["status"]

    def scheduled_of_the_installation(self) -> list[str]:
        """What of the installation Windows is to delete when it next starts."""
        return [p for p in wine_registry.deleted_at_next_start(self.desktop.env)
                if p.lower().startswith(FOLDER.lower())]

    def quiet_uninstall_case(self, before: str, status: int, left: str) -> None:
        """Runs the key's quiet uninstall with the meter `before` ("stopped", "running",
        "hung") or a file held ("held"), and checks, the moment the command has ended, its
        status against what is `left`: "nothing", "everything" or "the held file"."""
        self.assertEqual(self.install(INSTALLER), 0)
        version = version_of(INSTALLER)
        present = set(self.drive_c.rglob("*"))
        meter = self.start_meter() if before in ("running", "hung") else None
        if before == "hung":
            self.hang(meter)
        if before == "held":
            self.assertTrue(self.desktop.probe.ask("hold", f"{FOLDER}\\LICENSE.txt")["held"])
            self.addCleanup(self.desktop.probe.ask, "release")
        installed = self.installed_bytes()
        self.run_registered("QuietUninstallString")
        self.assertEqual(self.registered_status(), status)
        # Ended means ended: no copy of the uninstaller still at work.
        self.assertTrue(self.uninstaller_copies_gone(), "the uninstaller's copy still runs")
        if left == "nothing":
            self.assert_nothing_installed()
            self.assertEqual(self.scheduled_of_the_installation(), [])
            # Nothing new but the uninstaller's copies in the temporary folder, which Windows
            # deletes when it next starts.
            new = set(self.drive_c.rglob("*")) - present
            self.assertEqual([p for p in new if "Temp" not in p.parts], [])
        elif left == "everything":
            self.assertEqual(self.installed_bytes(), installed)
            self.assert_installed(version)
            self.assertEqual(self.scheduled_of_the_installation(), [])
        else:
            self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["LICENSE.txt"])
            self.assertEqual(self.scheduled_of_the_installation(),
                             sorted([f"{FOLDER}\\LICENSE.txt", f"{FOLDER}\\"]))
            self.assertEqual(self.state()["shortcuts"], [])
            self.assertEqual(self.state()["uninstall keys"], [])
        if before == "running":
            self.assertEqual(meter.wait(timeout=30), 0)  # closed as its window is closed
        if before == "hung":
            self.assertIsNone(meter.poll(), "the hung meter ended")

    def interactive_uninstall_over_running_meter(self, answer: str):
        """Starts the key's uninstall with its wizard over a running meter and answers the box
        that says the meter runs; returns the meter's process."""
        self.assertEqual(self.install(INSTALLER), 0)
        meter = self.start_meter()
        self.run_registered("UninstallString")
        box = self.dialog_with("Uninstall.exe", "the box that says Tidewatch runs",
                               lambda d: any(RUNNING_TEXT in t for t in d["texts"]))
        self.assertEqual([b["text"] for b in box["buttons"]], ["OK", "Cancel"], box)
        button = {"close": 1, "cancel": 2}[answer]
        self.assertTrue(self.desktop.probe.ask("press", box["hwnd"], button)["pressed"])
        return meter

    def test_interactive_uninstall_over_a_running_meter_closes_it(self):
        meter = self.interactive_uninstall_over_running_meter("close")
        self.assertEqual(meter.wait(timeout=30), 0)
        self.press("Uninstall.exe", "Uninstall")
        self.press_until_gone("Uninstall.exe", "Close")
        self.assertEqual(self.registered_status(), 0)
        self.assertTrue(self.uninstaller_copies_gone(), "the uninstaller's copy still runs")
        self.assert_nothing_installed()
        self.assertEqual(self.scheduled_of_the_installation(), [])

    def test_interactive_uninstall_over_a_running_meter_cancelled_changes_nothing(self):
        meter = self.interactive_uninstall_over_running_meter("cancel")
        self.assertEqual(self.registered_status(), 1)
        self.assertIsNone(meter.poll(), "the meter ended")
        self.assert_installed(version_of(INSTALLER))

    def test_interactive_uninstall_cancelled_on_its_first_page_changes_nothing(self):
        self.assertEqual(self.install(INSTALLER), 0)
        self.run_registered("UninstallString")
        self.press("Uninstall.exe", "Cancel")
        self.assertEqual(self.registered_status(), 1)
        self.assert_installed(version_of(INSTALLER))


# The quiet uninstall as the key states it: what runs before it, the status it ends with, and
# what is left the moment it has ended.
QUIET_UNINSTALL_CASES = {
    "meter_stopped": ("stopped", 0, "nothing"),
    "meter_running": ("running", 0, "nothing"),
    "meter_hung": ("hung", 2, "everything"),
    "file_held": ("held", 3010, "the held file"),
}
for _name, _case in QUIET_UNINSTALL_CASES.items():
    setattr(InstallerCases, f"test_registered_quiet_uninstall_{_name}",
            lambda self, case=_case: self.quiet_uninstall_case(*case))

if __name__ == "__main__":
    unittest.main()
