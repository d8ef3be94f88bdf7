"""What one read of the interface table costs under Wine by the table's size: tidewatch-ifdump
(one snapshot: GetIfTable's size query and fill) timed in network namespaces of 100, 300 and
1,200 rows (ifb links beside loopback), each with a Wine prefix and wineserver of its own, since
Wine's services answer GetIfTable from the namespace their server runs in. The floor is the same
program over loopback alone: starting it under Wine costs that much whatever the table.

Rounds rotate the order of the tables, so that a slower moment of the machine does not fall on
one of them only; prints the median and the fastest of the rounds, and the median less the
floor's. Prints figures only; it judges nothing. Needs root (the namespaces). Usage:
    run_wine_table_bench.py --ifdump build-mingw/src/app/tidewatch-ifdump.exe \\
        --wine cmake/mingw-w64-wine.sh --wineprefix build-mingw/wineprefix [--rounds 7]
"""

import argparse
import contextlib
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
sys.path.insert(0, str(ROOT / "tests" / "pylib"))
from tidewatch_testing import Namespace  # noqa: E402
from wine_prefix import PrefixCopy, dll_overrides  # noqa: E402

ROWS = (1, 100, 300, 1200)  # 1: loopback alone, the floor


class TableRoom:
    """A namespace of `rows` rows with a prefix and a wineserver of its own inside it."""

    def __init__(self, rows: int, wrapper: str, base: str, stack: contextlib.ExitStack):
        self.rows = rows
        self.space = Namespace.create(f"tw-bench-table-{rows}-{os.getpid()}")
        stack.callback(self.space.delete)
        self.space.ip_batch([f"link add twtb{n} type ifb" for n in range(rows - 1)])
        self.prefix = stack.enter_context(PrefixCopy(wrapper, base))
        self.env = {**os.environ, "WINEPREFIX": self.prefix.path, "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": dll_overrides()}
        self.env.pop("DISPLAY", None)
        subprocess.run([*self.space.exec_prefix(), "wineserver", "-p"], env=self.env, check=True)
        # No pipes: the services started now live on and would hold them open.
        subprocess.run([*self.space.exec_prefix(), "wine", "wineboot"], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)

    def read(self, ifdump: str) -> float:
        began = time.monotonic()
        done = subprocess.run([*self.space.exec_prefix(), "wine", ifdump], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        seconds = time.monotonic() - began
        count = next((line for line in done.stdout.splitlines() if line.startswith("Count=")), "")
        if done.returncode != 0 or count != f"Count={self.rows}":
            raise SystemExit(f"{self.rows} rows: status {done.returncode}, {count or 'no count'}"
                             f"\n{done.stderr}")
        return seconds


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--ifdump", required=True)
    parser.add_argument("--wine", required=True, help="the wrapper that sets a prefix up")
    parser.add_argument("--wineprefix", required=True, help="base Wine prefix")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("needs root for its network namespaces")
        return 1
    ifdump, base = os.path.abspath(args.ifdump), os.path.abspath(args.wineprefix)
    with contextlib.ExitStack() as stack:
        rooms = [TableRoom(rows, os.path.abspath(args.wine), base, stack) for rows in ROWS]
        for room in rooms:
            room.read(ifdump)  # not timed: the first read of a prefix loads more
        times = {room.rows: [] for room in rooms}
        for round_number in range(args.rounds):
            shift = round_number % len(rooms)
            for room in rooms[shift:] + rooms[:shift]:
                times[room.rows].append(room.read(ifdump))
    floor = statistics.median(times[1])
    print(f"One read of the table by tidewatch-ifdump under Wine, {args.rounds} rounds:")
    print(f"{'rows':>6} {'median s':>9} {'fastest s':>10} {'less floor s':>13}")
    for rows, taken in times.items():
        median = statistics.median(taken)
        print(f"{rows:>6} {median:>9.3f} {min(taken):>10.3f} {median - floor:>13.3f}")
    print("(1 row: loopback alone, the floor: the program's start under Wine)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
