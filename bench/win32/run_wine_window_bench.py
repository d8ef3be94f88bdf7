"""CPU time, memory and wineserver requests of the Windows meter under Wine beside a bare
Win32 window with 20 STATIC labels and the same two timers, and beside the floor of any meter:
that bare window reading the interface table as the meter does (GetIfTable's size query and
fill on every refresh). All three run on one private Xvfb + openbox desktop and one wineserver,
in a network namespace of their own with a trickle of traffic on its loopback.

Two rounds, each on a desktop of its own: CPU and memory first, on a quiet server; then the
requests, counted from the trace of a wineserver started with -d1 (which slows every request,
so that round's CPU is not looked at). A request is counted for the Linux process whose thread
sent it: the trace names each thread's Unix thread id as it starts.

Prints figures only; it judges nothing. Needs root (the namespace). Usage:
    run_wine_window_bench.py --meter build-mingw/src/app/tidewatch.exe \
        --bare build-mingw/bench/win32/tidewatch-bare-window.exe \
        --probe build-mingw/tests/wine/tidewatch-probe.exe \
        --wine cmake/mingw-w64-wine.sh --wineprefix build-mingw/wineprefix \
        [--seconds 60] [--request-seconds 20]
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench" / "window"))
sys.path.insert(0, str(ROOT / "tests" / "wine"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from run_window_bench import (SETTLE_S, measure_usage,  # noqa: E402
                              print_usage, trickle_over_loopback)
from wine_desktop import WineDesktop, stop  # noqa: E402
from tidewatch_testing import REFRESH_PERIOD_MS  # noqa: E402

# The goals the meter is held to, against the bare window and the floor of the same run.
CPU_RATIO_GOAL = 1.3
ANONYMOUS_MEMORY_MARGIN_KB = 1024
PROGRAM_SIZE_GOAL = 1536 * 1024

METER, BARE, FLOOR = "tidewatch", "bare window", "floor"
# A request as the server traces it: "0024: get_update_region( window=..., ... )"; its reply
# reads "0024: get_update_region() = 0 { ... }".
REQUEST_LINE = re.compile(r"^([0-9a-f]{4,8}): (\w+)\( ")
FIRST_THREAD = re.compile(r"^([0-9a-f]{4,8}): init_first_thread\( unix_pid=(\d+), unix_tid=(\d+)")
OTHER_THREAD = re.compile(r"^([0-9a-f]{4,8}): init_thread\( unix_tid=(\d+)")


def wineserver_pid(prefix: str) -> int | None:
    """The server of this prefix: one process, shared by both programs."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if "wineserver" not in (entry / "cmdline").read_bytes().decode(errors="replace"):
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environ:
            return int(entry.name)
    return None


def stripped_size(program: str) -> int:
    """The size the installer ships: the program stripped of its debug information."""
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "stripped.exe")
        subprocess.run(["x86_64-w64-mingw32-strip", "-o", copy, program], check=True)
        return os.path.getsize(copy)


def start_programs(desktop: WineDesktop, args) -> dict:
    """The three programs, each shown; the floor is the bare window under a name of its own, so
    that the probe tells their windows apart."""
    log_dir = Path(desktop.prefix.dir)
    floor_program = log_dir / "tidewatch-floor-window.exe"
    shutil.copyfile(args.bare, floor_program)
    programs = {METER: (args.meter, ()), BARE: (args.bare, ()),
                FLOOR: (str(floor_program), ("--reads",))}
    processes = {}
    for name, (program, program_args) in programs.items():
        processes[name] = desktop.start(program, log_dir / f"{Path(program).stem}.log",
                                        args=program_args)
    for name, process in processes.items():
        desktop.wait_window(Path(programs[name][0]).name, process, deadline_s=60)
    return processes


def process_of_thread(unix_tid: int) -> int | None:
    try:
        for line in Path(f"/proc/{unix_tid}/status").read_text().splitlines():
            if line.startswith("Tgid:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


def count_requests(trace: Path, since: int, until: int, pids: dict[str, int]):
    """Requests of each program between two offsets of the trace: totals and by name. Threads
    are told apart by the ids the whole trace gives them as they start."""
    owner = {}  # the trace's thread id -> program
    by_pid = {pid: name for name, pid in pids.items()}
    counts = {name: collections.Counter() for name in pids}
    with trace.open("rb") as lines:
        offset = 0
        for raw in lines:
            line = raw.decode(errors="replace")
            if (first := FIRST_THREAD.match(line)) is not None:
                if int(first.group(2)) in by_pid:
                    owner[first.group(1)] = by_pid[int(first.group(2))]
            elif (other := OTHER_THREAD.match(line)) is not None:
                pid = process_of_thread(int(other.group(2)))
                if pid in by_pid:
                    owner[other.group(1)] = by_pid[pid]
            elif since <= offset < until and (request := REQUEST_LINE.match(line)) is not None:
                if (name := owner.get(request.group(1))) is not None:
                    counts[name][request.group(2)] += 1
            offset += len(raw)
            if offset >= until:
                break
    return counts


def probe_log(args) -> Path:
    """Where the probe's stderr goes: beside the base prefix, in the build tree."""
    return Path(os.path.abspath(args.wineprefix)).parent / "wine-window-bench-probe.log"


def measure_cpu_and_memory(args):
    desktop = WineDesktop(args.wine, os.path.abspath(args.wineprefix), args.probe,
                          probe_log(args))
    processes = {}
    try:
        processes = start_programs(desktop, args)
        server = wineserver_pid(desktop.prefix.path)
        time.sleep(SETTLE_S)
        pids = {name: p.pid for name, p in processes.items()}
        if server is not None:
            pids["wineserver"] = server
        return measure_usage(pids, args.seconds)
    finally:
        for process in processes.values():
            stop(process)
        desktop.close()


def measure_requests(args):
    with tempfile.TemporaryDirectory() as scratch:
        trace = Path(scratch) / "wineserver.trace"
        desktop = WineDesktop(args.wine, os.path.abspath(args.wineprefix), args.probe,
                              probe_log(args), server_trace=trace)
        processes = {}
        try:
            processes = start_programs(desktop, args)
            time.sleep(SETTLE_S)
            since = trace.stat().st_size
            began = time.monotonic()
            time.sleep(args.request_seconds)
            until = trace.stat().st_size
            elapsed = time.monotonic() - began
            # Counted while the programs still run, so that their threads can be looked up.
            counts = count_requests(trace, since, until,
                                    {name: p.pid for name, p in processes.items()})
            return elapsed, counts
        finally:
            for process in processes.values():
                stop(process)
            desktop.close()


def ratio(numerator: float, denominator: float) -> float:
    return numerator / denominator if denominator > 0 else float("inf")


def measure(args) -> None:
    stop_traffic = threading.Event()
    traffic = threading.Thread(target=trickle_over_loopback, args=(stop_traffic,))
    traffic.start()
    try:
        usage = measure_cpu_and_memory(args)
        request_seconds, requests = measure_requests(args)
    finally:
        stop_traffic.set()
        traffic.join()

    print(f"Windows window benchmark: {usage.seconds:.1f} s under Wine on Xvfb + openbox, the "
          "three programs side by side, 10 kB/s on lo; the floor is the bare window reading "
          f"GetIfTable (size query and fill) every {REFRESH_PERIOD_MS} ms")
    print_usage(usage)
    print("(the wineserver serves all three; its time is not counted in any)")
    cpu = usage.cpu_per_minute
    print(f"meter / bare CPU: {ratio(cpu[METER], cpu[BARE]):.2f}")
    print(f"meter / floor CPU: {ratio(cpu[METER], cpu[FLOOR]):.2f} (goal at most "
          f"{CPU_RATIO_GOAL})")
    memory = usage.peak_memory
    for kind in ("anonymous", "private"):
        extra = memory[METER][kind] - memory[BARE][kind]
        floor_extra = memory[FLOOR][kind] - memory[BARE][kind]
        goal = f" (goal at most {ANONYMOUS_MEMORY_MARGIN_KB} KB)" if kind == "anonymous" else ""
        print(f"meter - bare {kind} memory: {extra} KB{goal}; floor - bare: {floor_extra} KB")

    per_second = {name: sum(c.values()) / request_seconds for name, c in requests.items()}
    reads_own = per_second[FLOOR] - per_second[BARE]
    print(f"wineserver requests a second, over {request_seconds:.1f} s of a traced server:")
    for name in (METER, BARE, FLOOR):
        top = ", ".join(f"{request} {count / request_seconds:.1f}"
                        for request, count in requests[name].most_common(8))
        print(f"  {name:<12} {per_second[name]:7.1f}   {top}")
    allowed = 2 * per_second[BARE] + reads_own
    print(f"meter requests: {per_second[METER]:.1f}/s (goal at most 2 x bare + the reads' own "
          f"{reads_own:.1f} = {allowed:.1f}/s): {ratio(per_second[METER], allowed):.2f} of it")
    size = stripped_size(args.meter)
    print(f"tidewatch.exe: {size} bytes as installed, stripped ({os.path.getsize(args.meter)} "
          f"as built; goal at most {PROGRAM_SIZE_GOAL})")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--meter", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineprefix", required=True)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--request-seconds", type=float, default=20.0)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        measure(args)
        return 0
    if os.geteuid() != 0:
        print("cannot run: needs root for its network namespace")
        return 1
    missing = [p for p in ("Xvfb", "openbox", "wine", "wineserver") if shutil.which(p) is None]
    if missing:
        print(f"cannot run, missing programs: {', '.join(missing)}")
        return 1
    from netns import MeterNamespaces
    return MeterNamespaces.run_script_inside("wine-bench")


if __name__ == "__main__":
    sys.exit(main())
