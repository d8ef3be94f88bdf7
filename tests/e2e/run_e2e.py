"""Runs one group of end-to-end tests of the meter.

The desktop groups need root: the run creates network namespaces of its own, re-runs itself
inside one, and there starts Xvfb, openbox, a session bus and the meter. Without root or without
the desktop programs the run reports a skip (exit status 77) instead of a failure."""

import argparse
import os
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "pylib"))
from tidewatch_testing import SKIP, why_no_namespaces  # noqa: E402

DESKTOP_GROUPS = {"window": "test_window_e2e", "drag": "test_drag_e2e",
                  "glyphs": "test_glyphs_e2e", "numbers": "test_numbers_e2e.NumbersInC",
                  "numbers-de": "test_numbers_e2e.NumbersInGerman",
                  "start-up": "test_start_up_e2e", "panel": "test_panel_e2e",
                  "wayland": "test_wayland_e2e", "dark-palette": "test_dark_palette_e2e",
                  "screens": "test_screens_e2e", "second-start": "test_second_start_e2e",
                  "session-bus": "test_session_bus_e2e", "file-limit": "test_file_limit_e2e"}
sys.path.insert(0, str(HERE))
from desktop_rooms import ROOMS  # noqa: E402

# Each desktop of the matrix is a group of its own, so that the rooms run side by side.
DESKTOP_GROUPS.update({f"desktop-{name}": "test_desktops_e2e" for name in ROOMS})
# The desktop changing under the meter, each on an Xvfb of its own.
DESKTOP_GROUPS.update({"desktop-late-panel": "test_desktop_changes_e2e.LatePanel",
                       "desktop-shrunk-screen": "test_desktop_changes_e2e.ShrunkScreen",
                       "desktop-two-monitors": "test_desktop_changes_e2e.TwoMonitors"})
# A second start under each Wayland compositor, with a session bus of the test's own.
from wayland_rooms import WaylandSession  # noqa: E402
WAYLAND_ROOMS = {f"desktop-wayland-{name}": programs
                 for name, programs in WaylandSession.PROGRAMS.items()}
DESKTOP_GROUPS.update({group: "test_wayland_second_start_e2e" for group in WAYLAND_ROOMS})
# The programs of a group's desktop beyond Xvfb, openbox and the X tools.
GROUP_PROGRAMS = {"panel": ("tint2",), "wayland": ("weston", "unshare"),
                  "dark-palette": ("qt6ct",), "screens": ("Xephyr", "xrandr"),
                  "second-start": ("xlogo",), "file-limit": ("prlimit",),
                  # The other window beside the meter, and show desktop asked of the manager.
                  **{f"desktop-{name}": (*room.programs, "xlogo", "wmctrl")
                     for name, room in ROOMS.items()},
                  "desktop-late-panel": ("tint2",), "desktop-shrunk-screen": ("tint2", "Xephyr",
                                                                               "xrandr"),
                  "desktop-two-monitors": ("tint2", "xrandr"),
                  **{group: (*programs, "dbus-monitor")
                     for group, programs in WAYLAND_ROOMS.items()}}
# The locales the groups run the meter in, beyond the session's C.UTF-8.
GROUP_LOCALES = {"numbers-de": "de_DE.UTF-8"}


def run_tests(module: str) -> int:
    sys.path.insert(0, str(HERE))
    suite = unittest.defaultTestLoader.loadTestsFromName(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def locale_missing(name: str) -> bool:
    """Whether `locale -a` lacks the locale; it spells "de_DE.UTF-8" as "de_DE.utf8"."""
    def spelled(locale: str) -> str:
        return locale.lower().replace("-", "")

    found = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return spelled(name) not in {spelled(entry) for entry in found}


def why_skip(group: str) -> str | None:
    locale = GROUP_LOCALES.get(group)
    if locale and locale_missing(locale):
        language, charset = locale.split(".")
        return (f"the locale {locale} is not generated; as root: "
                f"localedef -i {language} -f {charset} {locale}")
    reason = why_no_namespaces()
    if reason:
        return reason
    sys.path.insert(0, str(HERE))
    from xsession import why_programs_missing
    reason = why_programs_missing(*GROUP_PROGRAMS.get(group, ()))
    if reason:
        return reason
    if subprocess.run([sys.executable, "-c", "import pyatspi"],
                      capture_output=True).returncode != 0:
        return f"{sys.executable} has no pyatspi (python3-pyatspi)"
    return None


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=[*DESKTOP_GROUPS, "no-display"])
    parser.add_argument("--meter", required=True)
    parser.add_argument("--ifdump", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    os.environ.update(TIDEWATCH_E2E_METER=args.meter, TIDEWATCH_E2E_IFDUMP=args.ifdump,
                      TIDEWATCH_E2E_ARTIFACTS=args.artifacts)
    if args.group.startswith("desktop-"):
        os.environ["TIDEWATCH_E2E_ROOM"] = args.group.removeprefix("desktop-")

    if args.group == "no-display":
        return run_tests("test_no_display_e2e")
    if args.inside:
        return run_tests(DESKTOP_GROUPS[args.group])

    reason = why_skip(args.group)
    if reason:
        print(f"SKIP: {reason}")
        return SKIP
    from netns import MeterNamespaces
    return MeterNamespaces.run_script_inside(args.group)


if __name__ == "__main__":
    sys.exit(main())
