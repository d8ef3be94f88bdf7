"""CPU time and private memory of the Windows meter under Wine beside a bare Win32 window with
20 STATIC labels and the same two timers, both on one private Xvfb + openbox desktop and one
wineserver, in a network namespace of their own with a trickle of traffic on its loopback.

Prints figures only; it judges nothing. Needs root (the namespace). Usage:
    run_wine_window_bench.py --meter build-mingw/src/app/tidewatch.exe \
        --bare build-mingw/bench/win32/tidewatch-bare-window.exe \
        --probe build-mingw/tests/wine/tidewatch-probe.exe \
        --wine cmake/mingw-w64-wine.sh --wineprefix build-mingw/wineprefix [--seconds 60]
"""

import argparse
import os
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
from run_window_bench import (SETTLE_S, cpu_ratio, measure_usage,  # noqa: E402
                              print_usage, trickle_over_loopback)
from wine_desktop import WineDesktop, stop  # noqa: E402

# The goals the meter is held to, against the bare window of the same run.
CPU_RATIO_GOAL = 1.3
PRIVATE_MEMORY_MARGIN_KB = 1024
PROGRAM_SIZE_GOAL = 1536 * 1024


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


def measure(args) -> None:
    stop_traffic = threading.Event()
    traffic = threading.Thread(target=trickle_over_loopback, args=(stop_traffic,))
    traffic.start()
    desktop = WineDesktop(args.wine, os.path.abspath(args.wineprefix), args.probe)
    processes = {}
    try:
        log_dir = Path(desktop.prefix.dir)
        programs = {"tidewatch": args.meter, "bare window": args.bare}
        for name, program in programs.items():
            processes[name] = desktop.start(program, log_dir / f"{Path(program).stem}.log")
        for name, process in processes.items():
            desktop.wait_window(Path(programs[name]).name, process, deadline_s=60)
        server = wineserver_pid(desktop.prefix.path)
        time.sleep(SETTLE_S)
        pids = {name: p.pid for name, p in processes.items()}
        if server is not None:
            pids["wineserver"] = server
        usage = measure_usage(pids, args.seconds)
    finally:
        for process in processes.values():
            stop(process)
        desktop.close()
        stop_traffic.set()
        traffic.join()

    print(f"Windows window benchmark: {usage.seconds:.1f} s under Wine on Xvfb + openbox, both "
          "programs side by side, 10 kB/s on lo")
    print_usage(usage)
    meter, bare = "tidewatch", "bare window"
    ratio = cpu_ratio(usage, meter, bare)
    extra = usage.peak_memory[meter]["private"] - usage.peak_memory[bare]["private"]
    print("(the wineserver serves both programs; its time is not counted in either)")
    print(f"meter / bare CPU: {ratio:.2f} (goal at most {CPU_RATIO_GOAL})")
    print(f"meter - bare private memory: {extra} KB (goal at most {PRIVATE_MEMORY_MARGIN_KB} KB)")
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
