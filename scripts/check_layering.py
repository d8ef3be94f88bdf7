#!/usr/bin/env python3
"""Checks who includes whom. Every header is reachable by its path from src/ (and the artwork
tools' from tools/), so the folders alone do not keep the layers apart: each folder says what it
may include, and anything else is a fault. The statistics library and the window's logic are
neutral (the standard library and their own layers only); a platform or toolkit folder adds its
system's headers; the window's toolkits are the ones the build's TIDEWATCH_TOOLKIT offers.

    scripts/check_layering.py              checks the tree
    scripts/check_layering.py --self-test  plants includes that break the rules and expects
                                           each one to be reported"""
import fnmatch
import re
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]', re.M)
TOOLKIT_CHOICES = re.compile(r"set_property\(CACHE TIDEWATCH_TOOLKIT PROPERTY STRINGS ([^)]*)\)")

# What an include may name, by kind: system headers by pattern, the project's by path.
KINDS = {
    "std": r"[a-z_]+",  # the C++ standard library: <vector>, <cstdint>
    "posix": r"(unistd|fcntl|malloc|poll|signal)\.h|sys/\w+\.h",
    "linux": r"linux/\w+\.h",
    "windows": r"(windows|windowsx|commctrl|winsock2)\.h",
    "ip helper": r"(ws2ipdef|iphlpapi|netioapi)\.h",  # linked, where the reader loads it
    "qt": r"Q\w*|Qt\w*/\w+\.h|qdrawutil\.h",
    "xcb": r"xcb/xcb\.h",
    "gtest": r"gtest/gtest\.h|gmock/gmock\.h",
    "libmnl": r"libmnl/libmnl\.h",
    "stats": r"stats/\w+\.h",  # the statistics library's neutral headers
    "stats/linux": r"stats/linux/\w+\.h",
    "stats/windows": r"stats/windows/\w+\.h",
    "window": r"window/\w+\.h",  # the window's toolkit-neutral logic
    "window/qt": r"window/qt/\w+\.h",
    "window/win32": r"window/win32/\w+\.h",
    "artwork": r"artwork/\w+\.h",
    "win32 artwork ids": r"window/win32/artwork_resources\.h",  # plain numbers, no Windows API
    "meter periods": r"stats/meter_periods\.h",  # two durations, no code of the reader
    "app/qt": r"app/(qt_meter|reader_maker)\.h",
    "app/win32": r"app/(win32_\w+|reader_maker)\.h",
    "app": r"app/reader_maker\.h",
    "helper": None,  # a test's or benchmark's own helper, by bare name: a header under tests/ or bench/
}

SYSTEM_KINDS = {"std", "posix", "linux", "windows", "ip helper", "qt", "xcb", "gtest", "libmnl"}

# What each toolkit's folders add to the window's logic.
TOOLKITS = {
    "qt": ("qt", "xcb", "posix", "window/qt", "app/qt"),
    "win32": ("windows", "window/win32", "app/win32"),
}


def folder_rules() -> dict[str, tuple[str, ...]]:
    """The kinds each folder (or file pattern) may include; a file takes the most specific."""
    rules = {
        "src/stats": ("std", "stats"),
        "src/stats/linux": ("std", "posix", "linux", "stats", "stats/linux"),
        "src/stats/windows": ("std", "windows", "stats", "stats/windows"),
        "src/window": ("std", "stats", "window"),
        "src/app": ("std", "stats", "app"),  # tidewatch-ifdump: the reader alone
        # The reader's tests run under Wine too, and ask which code page Windows decodes with.
        "tests/stats": ("std", "gtest", "stats", "helper", "windows"),
        "tests/stats/linux": ("std", "gtest", "posix", "linux", "stats", "stats/linux", "helper"),
        "tests/stats/windows": ("std", "gtest", "windows", "stats", "stats/windows", "helper"),
        "tests/window": ("std", "gtest", "stats", "window", "helper"),
        "tests/reliability": ("std", "gtest", "posix", "stats", "window", "helper"),
        "tests/fuzz": ("std", "linux", "stats", "stats/linux", "helper"),
        "tests/e2e": ("std", "stats", "app/qt"),
        "tests/wine": ("std", "windows", "stats", "app/win32"),
        "tests/artwork": ("std", "gtest", "qt", "window", "window/qt", "artwork",
                          "win32 artwork ids"),
        "tools/artwork": ("std", "qt", "window", "window/qt", "artwork", "win32 artwork ids"),
        "bench": ("std", "posix", "linux", "libmnl", "stats", "stats/linux", "helper"),
        "bench/reliability": ("std", "helper"),
        "bench/rtnl": ("std", "posix", "linux", "stats", "helper"),
        # The bare windows run the meter's timers and nothing else of it.
        "bench/window": ("std", "helper", "meter periods") + TOOLKITS["qt"],
        "bench/win32": ("std", "meter periods") + TOOLKITS["win32"],
    }
    for toolkit, kinds in TOOLKITS.items():
        rules[f"src/window/{toolkit}"] = rules["src/window"] + kinds
        rules[f"tests/window/{toolkit}"] = rules["tests/window"] + kinds
        rules[f"src/app/{toolkit}_*"] = rules["src/window"] + ("app",) + kinds
    rules["src/app/main.cpp"] = rules["src/app/qt_*"]
    # The Wine comparison's second way of asking the system for the links' speeds.
    rules["tests/stats/windows/link_speeds.cpp"] = ("std", "windows", "ip helper")
    return rules


def allowed_kinds(rules: dict[str, tuple[str, ...]], path: str) -> tuple[str, ...] | None:
    """The kinds the file may include: its own pattern, else its folder's, else None."""
    for pattern, kinds in rules.items():
        if "*" in pattern or pattern.endswith((".cpp", ".h")):
            if fnmatch.fnmatch(path, pattern):
                return kinds
    folder = path.rsplit("/", 1)[0] if "/" in path else ""
    return rules.get(folder)


def kind_matches(kind: str, header: str, system: bool, helpers: set[str]) -> bool:
    if kind == "helper":
        return not system and "/" not in header and header in helpers
    return system == (kind in SYSTEM_KINDS) and re.fullmatch(KINDS[kind], header) is not None


def faults_of(files: dict[str, str], cmake_lists: str) -> list[str]:
    """Every include of `files` (path: text) that its folder does not allow, and every toolkit
    that the build offers and the rules do not know, or the other way round."""
    faults = []
    choices = TOOLKIT_CHOICES.search(cmake_lists)
    offered = set(choices.group(1).split()) if choices else set()
    if offered != set(TOOLKITS):
        faults.append(f"CMakeLists.txt: TIDEWATCH_TOOLKIT offers {sorted(offered)}, "
                      f"the layering rules know {sorted(TOOLKITS)}")
    rules = folder_rules()
    helpers = {Path(path).name for path in files if path.startswith(("tests/", "bench/"))}
    for path, text in sorted(files.items()):
        kinds = allowed_kinds(rules, path)
        if kinds is None:
            faults.append(f"{path}: no rule says what its folder may include")
            continue
        for quote, header in INCLUDE.findall(text):
            system = quote == "<"
            if not any(kind_matches(kind, header, system, helpers) for kind in kinds):
                closing = ">" if system else '"'
                faults.append(f"{path}: includes {quote}{header}{closing}: not among what "
                              f"{path.rsplit('/', 1)[0]} may include ({', '.join(kinds)})")
    return faults


# Includes that break the layers, each planted in one file of the tree.
PLANTED = [
    ("src/window/ffrm_main.cpp", "#include <xcb/xcb.h>"),
    ("src/window/layout.cpp", "#include <X11/Xlib.h>"),
    ("src/window/controls.cpp", "#include <commctrl.h>"),
    ("src/window/ffrm_main.cpp", '#include "app/qt_meter.h"'),
    ("src/window/layout.h", "#include <QWidget>"),
    ("src/window/number_text.cpp", '#include "window/qt/qt_toolkit.h"'),
    ("src/stats/c_ip_helper.cpp", "#include <windows.h>"),
    ("src/stats/utf8.cpp", '#include "window/toolkit.h"'),
    ("src/stats/c_interfaces.cpp", '#include "stats/linux/link_cache.h"'),
    ("src/stats/table_buffer.cpp", "#include <unistd.h>"),
    ("src/stats/linux/link_cache.cpp", "#include <windows.h>"),
    # The reader loads IP Helper at run time; only the test helper links it.
    ("src/stats/windows/iphlpapi_table_source.cpp", "#include <iphlpapi.h>"),
    ("tests/stats/windows/if_table_read_test.cpp", "#include <netioapi.h>"),
    ("src/window/qt/qt_toolkit.cpp", '#include "window/win32/win32_toolkit.h"'),
    ("src/window/win32/win32_toolkit.cpp", "#include <QString>"),
    ("src/app/ifdump_main.cpp", '#include "window/ffrm_main.h"'),
    ("tests/window/meter_test.cpp", '#include "stats/linux/netlink_table_source.h"'),
    ("tests/stats/utf8_test.cpp", '#include "not_a_helper_anywhere.h"'),
]


def self_test(files: dict[str, str], cmake_lists: str) -> int:
    failures = []
    if faults_of(files, cmake_lists):
        failures.append("the tree as it is does not pass")
    for path, line in PLANTED:
        planted = dict(files)
        planted[path] = files[path] + "\n" + line + "\n"
        faults = faults_of(planted, cmake_lists)
        if len(faults) != 1 or not faults[0].startswith(f"{path}: includes "):
            failures.append(f"{line} in {path}: reported {faults}")
    unruled = dict(files, **{"extras/helper.cpp": "#include <vector>\n"})
    if faults_of(unruled, cmake_lists) != [
            "extras/helper.cpp: no rule says what its folder may include"]:
        failures.append("a file in a folder without a rule was not reported")
    more_toolkits = cmake_lists.replace("PROPERTY STRINGS qt win32", "PROPERTY STRINGS qt win32 gtk")
    if len(faults_of(files, more_toolkits)) != 1:
        failures.append("a toolkit the rules do not know was not reported")
    for failure in failures:
        print(f"layering self-test: {failure}")
    if not failures:
        print(f"layering self-test: all {len(PLANTED)} planted includes, a folder without a rule "
              "and an unknown toolkit were reported")
    return 1 if failures else 0


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    names = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=root, check=True,
                           capture_output=True, text=True).stdout.split()
    files = {name: (root / name).read_text(encoding="utf-8", errors="replace") for name in names}
    cmake_lists = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    if sys.argv[1:] == ["--self-test"]:
        return self_test(files, cmake_lists)
    faults = faults_of(files, cmake_lists)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
