"""Runs one group of end-to-end tests of the Windows meter under Wine.

Each group needs root: the run creates network namespaces of its own, re-runs itself inside
one, and there starts Xvfb, openbox, a wineserver of its own prefix, the meter and the probe.
Without root or without the desktop programs the run reports a skip (exit status 77).

The run gets an empty home of its own, in the artifacts: whatever lands there (desktop entries
of Wine's menu builder, a window manager's log) would land in a developer's home otherwise,
and fails the run."""

import argparse
import os
import shutil
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE.parent / "pylib"))
from tidewatch_testing import SKIP, why_no_namespaces  # noqa: E402

GROUPS = {"window": ["test_meter_under_wine"],
          "second_start": ["test_second_start_under_wine"],
          "settings": ["test_regional_settings", "test_messages_under_wine",
                       "test_start_up_error_under_wine", "test_large_table_under_wine"],
          "changing_table": ["test_changing_table_under_wine"],
          "library": ["test_dll_search_under_wine"],
          "installer": ["test_installer_under_wine"],
          "installer_cases": ["test_installer_cases"],
          "panel": ["test_panel_under_wine"]}
# The programs of a group's desktop beyond Xvfb, openbox, the X tools and Wine.
GROUP_PROGRAMS = {"panel": ("tint2",)}


def why_skip(group: str) -> str | None:
    from xsession import why_programs_missing
    return why_no_namespaces() or why_programs_missing("wine", "wineserver",
                                                       *GROUP_PROGRAMS.get(group, ()))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=GROUPS)
    parser.add_argument("--meter", required=True, help="tidewatch.exe")
    parser.add_argument("--probe", required=True, help="the probe program")
    parser.add_argument("--wine", required=True, help="the wrapper that sets a prefix up")
    parser.add_argument("--wineprefix", required=True, help="base Wine prefix, set up if missing")
    parser.add_argument("--reader-failure", required=True,
                        help="the meter with a reader whose creation fails")
    parser.add_argument("--installer", help="the installer, for the installer groups")
    parser.add_argument("--previous-installer", help="an older version's, to upgrade from")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    os.environ.update(TIDEWATCH_WINE_METER=args.meter, TIDEWATCH_WINE_PROBE=args.probe,
                      TIDEWATCH_WINE_WRAPPER=args.wine, TIDEWATCH_WINE_PREFIX=args.wineprefix,
                      TIDEWATCH_WINE_READER_FAILURE=args.reader_failure,
                      TIDEWATCH_WINE_INSTALLER=args.installer or "",
                      TIDEWATCH_WINE_PREVIOUS_INSTALLER=args.previous_installer or "",
                      TIDEWATCH_E2E_ARTIFACTS=args.artifacts)

    if args.inside:
        suite = unittest.defaultTestLoader.loadTestsFromNames(GROUPS[args.group])
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        return 0 if result.wasSuccessful() else 1

    reason = why_skip(args.group)
    if reason:
        print(f"SKIP: {reason}")
        return SKIP
    from netns import MeterNamespaces
    home = Path(args.artifacts) / f"home-{args.group}"
    shutil.rmtree(home, ignore_errors=True)
    home.mkdir(parents=True)
    os.environ["HOME"] = str(home)
    status = MeterNamespaces.run_script_inside(f"wine-{args.group}")
    written = sorted(str(path.relative_to(home)) for path in home.rglob("*"))
    if written:
        print(f"FAIL: the run wrote into its home {home}: {', '.join(written)}")
        return status or 1
    return status


if __name__ == "__main__":
    sys.exit(main())
