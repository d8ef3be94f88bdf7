#!/usr/bin/env python3
"""Checks who includes whom. Every header is reachable by its path from src/, so the folders alone
no longer keep the layers apart: the statistics library must not see the window, the window's logic
must not see a toolkit, and the platform folders of the statistics library stay private to it (and
to its tests and benchmarks)."""
import re
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]', re.M)


def rules(path: str, header: str, system: bool) -> str | None:
    """The reason `path` may not include `header`, or None where it may."""
    if path.startswith("src/stats/"):
        if not system and header.startswith("window/"):
            return "the statistics library knows nothing of the window"
        if system and re.match(r"Q[A-Za-z]*$|Qt[A-Za-z]*/", header):
            return "the statistics library has no toolkit"
    neutral_window = path.startswith("src/window/") and path.count("/") == 2
    if neutral_window:
        if not system and header.startswith(("window/qt/", "window/win32/")):
            return "the window's logic reaches a toolkit only through the Toolkit seam"
        if system and re.match(r"Q[A-Za-z]*$|Qt[A-Za-z]*/|windows\.h$", header, re.I):
            return "the window's logic is toolkit-neutral"
    if not system and header.startswith(("stats/linux/", "stats/windows/")):
        if not path.startswith(("src/stats/", "tests/stats/", "tests/fuzz/", "bench/")):
            return "a platform source is private to the statistics library"
    return None


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=root, check=True,
                           capture_output=True, text=True).stdout.split()
    faults = []
    for path in files:
        text = (root / path).read_text(encoding="utf-8", errors="replace")
        for quote, header in INCLUDE.findall(text):
            reason = rules(path, header, system=quote == "<")
            if reason:
                faults.append(f"{path}: includes {header}: {reason}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
