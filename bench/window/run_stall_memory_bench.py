"""The meter's anonymous memory through stalls of the kernel's rtnl lock, beside the bare window.

In a network namespace of its own with --links N ifb links beside lo (as the window benchmark
builds it), the meter (and --compare, another build, beside it) and the bare window run on one
private Xvfb + openbox desktop while another namespace of --stall-links ifb links is built and
torn down --stalls times: a teardown holds the rtnl lock for about half a second at a time, so
that the meters' counters dumps are late and their reads take /proc/net/dev meanwhile.
smaps_rollup is sampled every 0.2 s. Prints, for each meter, the anonymous memory over the
bare window before the stalls, at most during them, and at the end, when the dumps answer
again. Needs root. Prints figures only; it judges nothing. Usage:
    run_stall_memory_bench.py --meter build/src/app/tidewatch \\
        --bare build/bench/window/tidewatch-bare-window [--compare OTHER_METER] [--links N] \\
        [--stalls K] [--stall-links M] [--prefix NAME]
"""

import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from run_window_bench import memory_kb, run_in_namespace  # noqa: E402
from xsession import XSession, wait_for  # noqa: E402

SAMPLE_S = 0.2
SETTLE_S = 3.0
# After the last teardown, until the late dumps have ended and the next reads dumped again.
AFTER_S = 8.0


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--meter", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--compare", help="another build of the meter, run beside it")
    parser.add_argument("--links", type=int, default=4000, help="ifb links beside lo")
    parser.add_argument("--stalls", type=int, default=3)
    parser.add_argument("--stall-links", type=int, default=4000,
                        help="ifb links of the namespace torn down for each stall")
    parser.add_argument("--prefix", default="tw", help="of the namespaces' names")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return run_inside(args)
    # Also the links' names: short enough for IFNAMSIZ at thousands of links.
    return run_in_namespace(__file__, f"{args.prefix}-st", args.links)


def stall(name: str, links: int) -> None:
    """Builds a namespace of `links` ifb links and tears it down."""
    subprocess.run(["ip", "netns", "add", name], check=True)
    try:
        subprocess.run(["ip", "-n", name, "-batch", "-"], check=True, text=True,
                       input="".join(f"link add st{i} type ifb\n" for i in range(links)))
    finally:
        subprocess.run(["ip", "netns", "del", name], check=True)


def run_inside(args) -> int:
    links = len(list(Path("/sys/class/net").iterdir()))
    session = XSession(with_bus=False)
    try:
        meters = {"tidewatch": args.meter, **({"compared": args.compare} if args.compare else {})}
        programs = {name: session.spawn([path]) for name, path in
                    {**meters, "bare window": args.bare}.items()}
        for name, process in programs.items():
            wait_for(f"the window of {name}", lambda: session.window_of(process.pid),
                     deadline_s=30)
        time.sleep(SETTLE_S)

        def over_bare() -> dict[str, int]:
            bare = memory_kb(programs["bare window"].pid)["anonymous"]
            return {name: memory_kb(programs[name].pid)["anonymous"] - bare for name in meters}

        before = over_bare()
        peak = dict(before)
        for number in range(args.stalls):
            stall(f"{args.prefix}-stall-{os.getpid()}-{number}", args.stall_links)
            end = time.monotonic() + 2.0
            while time.monotonic() < end:
                peak = {name: max(peak[name], kb) for name, kb in over_bare().items()}
                time.sleep(SAMPLE_S)
        end = time.monotonic() + AFTER_S
        while time.monotonic() < end:
            peak = {name: max(peak[name], kb) for name, kb in over_bare().items()}
            time.sleep(SAMPLE_S)
        after = over_bare()
    finally:
        session.close()
    print(f"Stall memory benchmark: {links} links in the meters' namespace, {args.stalls} "
          f"teardowns of {args.stall_links} links; anonymous KB over the bare window:")
    for name in meters:
        print(f"  {name}: before the stalls {before[name]} ({before[name] / links:.2f} KB per "
              f"link), at most during them {peak[name]} (+{peak[name] - before[name]}), after "
              f"them {after[name]} ({after[name] - before[name]:+d})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
