"""Start-up time of the meter beside a bare Qt window: from exec to the first mapped window,
each program started in turn on one private Xvfb + openbox desktop, in a network namespace of
the run's own with lo and, with --links N, that many ifb links more (the meter's first reads
see them all). Needs root. Prints figures only; it judges nothing. Usage:
    run_start_up_bench.py --meter build/src/app/tidewatch \\
        --bare build/bench/window/tidewatch-bare-window \\
        --timer build/bench/window/tidewatch-start-up-timer [--runs 10] [--links N] \\
        [--compare OTHER_METER]
"""

import argparse
import os
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from run_window_bench import BARE, BEFORE, METER, run_in_namespace  # noqa: E402
from xsession import XSession  # noqa: E402

# The goals, against the bare window of the same run: a fixed margin for small tables, a ratio
# for large ones.
SMALL_TABLE_MARGIN_MS = 10.0
LARGE_TABLE_RATIO = 2.0


def time_start(session: XSession, timer: str, program: str) -> float:
    done = subprocess.run([timer, program], env=session.env, capture_output=True, text=True,
                          timeout=60, check=True)
    return float(done.stdout.strip())


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--meter", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--timer", required=True)
    parser.add_argument("--compare", help="another build of the meter, timed in the same turns")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--links", type=int, default=0, help="ifb links beside lo")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return run_inside(args)
    return run_in_namespace(__file__, "tw-start", args.links)


def run_inside(args) -> int:
    links = len(list(Path("/sys/class/net").iterdir()))
    programs = {METER: args.meter, BARE: args.bare}
    if args.compare:
        programs[BEFORE] = args.compare
    times: dict[str, list[float]] = {name: [] for name in programs}
    session = XSession(with_bus=False)
    try:
        # One untimed start each fills the page cache and the font caches.
        for program in programs.values():
            time_start(session, args.timer, program)
        for run in range(args.runs):
            names = list(programs)
            # In turns, each starting first as often, so that a busy moment hurts all alike.
            for name in names[run % len(names):] + names[:run % len(names)]:
                times[name].append(time_start(session, args.timer, programs[name]))
    finally:
        session.close()

    print(f"Start-up benchmark: exec to mapped window, {args.runs} starts each in turns on "
          f"Xvfb + openbox, {links} links in the namespace, load average "
          f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
    bare = statistics.median(times[BARE])
    for name, values in times.items():
        print(f"{name:<12} median {statistics.median(values):7.1f} ms  "
              f"(from {min(values):.1f} to {max(values):.1f})")
    for name in (METER, BEFORE):
        if name not in times:
            continue
        median = statistics.median(times[name])
        goal = (f"at most bare + {SMALL_TABLE_MARGIN_MS:.0f} ms" if links < 100 else
                f"at most {LARGE_TABLE_RATIO:.0f}x bare")
        print(f"{name} against the bare window: +{median - bare:.1f} ms, "
              f"{median / bare:.2f}x (goal {goal})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
