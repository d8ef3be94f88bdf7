"""A second harness for the window benchmark's CPU figures, sharing none of its code: it makes
its own namespace of links, its own X server and window manager, its own counters dump alone
(cross_check_dump.c, in C) and its own accounting, and prints the meter's CPU against the bare
window plus the dump alone in several ways, so that a difference between the two harnesses
can be traced to what each counts.

Per round, the meter and the dump alone take turns of --seconds each (the other stopped), the
bare window runs throughout; the order rotates between rounds. At each turn's start (the taker
continued), 2 s later, and at its end it reads every thread's schedstat of each program (run
time, and run-queue wait), the main thread's alone, and the X server's and the window
manager's; every 5 s it reads smaps_rollup. Needs root. Usage:
    cross_check.py --meter build/src/app/tidewatch \
        --bare build/bench/window/tidewatch-bare-window \
        --dump build/bench/window/tidewatch-cross-check-dump [--links 4000] [--kind ifb|veth] \
        [--seconds 60] [--rounds 3] [--display 170]
--links counts the links beside lo, as the window benchmark's does; veth links are up, each
with its peer in a second namespace; ifb links are down, as the window benchmark makes them.
"""

import argparse
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "pylib"))
from tidewatch_testing import REFRESH_PERIOD_MS  # noqa: E402  the meter's own pace
MARK_S = 2.0  # the first part of a turn, shown apart: what a continued program pays for its stop
MEMORY_EVERY_S = 5.0


def schedstat(pid: int) -> tuple[int, int, int]:
    """Run time and run-queue wait in ns, summed over the threads, and the main thread's run
    time."""
    run = wait = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            fields = Path(f"/proc/{pid}/task/{task}/schedstat").read_text().split()
        except OSError:
            continue  # a thread that has just ended
        run += int(fields[0])
        wait += int(fields[1])
    main = int(Path(f"/proc/{pid}/schedstat").read_text().split()[0])
    return run, wait, main


def thread_runs(pid: int) -> dict[str, int]:
    """Run time in ns by thread name, threads of one name summed."""
    runs: dict[str, int] = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            name = Path(f"/proc/{pid}/task/{task}/comm").read_text().strip()
            run = int(Path(f"/proc/{pid}/task/{task}/schedstat").read_text().split()[0])
        except OSError:
            continue
        runs[name] = runs.get(name, 0) + run
    return runs


def bytes_read(pid: int) -> int:
    """What the process read through read(2) and its kin: at a read a link, the meter's reads of
    /proc/net/dev, which it takes when the counters dump is late."""
    for line in Path(f"/proc/{pid}/io").read_text().splitlines():
        if line.startswith("rchar:"):
            return int(line.split()[1])
    return 0


def anonymous_kb(pid: int) -> int:
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        if line.startswith("Anonymous:"):
            return int(line.split()[1])
    raise RuntimeError(f"no Anonymous line for {pid}")


def cpu_ticks() -> dict[str, tuple[int, int]]:
    ticks = {}
    for line in Path("/proc/stat").read_text().splitlines():
        if line.startswith("cpu"):
            name, *values = line.split()
            numbers = [int(v) for v in values]
            idle = numbers[3] + numbers[4]
            ticks[name] = (sum(numbers) - idle, sum(numbers))
    return ticks


def busy(before, after, names) -> float:
    spent = sum(after[n][0] - before[n][0] for n in names)
    total = sum(after[n][1] - before[n][1] for n in names)
    return spent / total if total else 0.0


def make_namespaces(name: str, links: int, kind: str) -> list[str]:
    def ip(namespace: str, commands: list[str]) -> None:
        subprocess.run(["ip", "-n", namespace, "-batch", "-"], input="\n".join(commands) + "\n",
                       text=True, check=True, capture_output=True)

    peer = f"{name}-peer"
    made = []
    for space in (name, peer):
        subprocess.run(["ip", "netns", "add", space], check=True)
        made.append(space)
        subprocess.run(["ip", "netns", "exec", space, "sysctl", "-q", "-w",
                        "net.ipv6.conf.all.disable_ipv6=1",
                        "net.ipv6.conf.default.disable_ipv6=1"], check=True)
    ip(name, ["link set lo up"])
    if kind == "veth":
        ip(name, [f"link add xc{i} type veth peer name xp{i} netns {peer}" for i in range(links)])
        ip(peer, [f"link set xp{i} up" for i in range(links)])
        ip(name, [f"link set xc{i} up" for i in range(links)])
    else:
        ip(name, [f"link add xc{i} type ifb" for i in range(links)])
    return made


def delete_namespaces(names: list[str]) -> None:
    for space in names:
        for pid in subprocess.run(["ip", "netns", "pids", space], capture_output=True,
                                  text=True).stdout.split():
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass
        subprocess.run(["ip", "netns", "delete", space])


class Desktop:
    """Xvfb on a display of the caller's and openbox, started and ended by this harness."""

    def __init__(self, display: int, home: str) -> None:
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                    "DISPLAY": f":{display}", "XDG_RUNTIME_DIR": home,
                    "XDG_CONFIG_HOME": f"{home}/config", "XDG_CACHE_HOME": f"{home}/cache",
                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        self.processes: list[subprocess.Popen] = []
        self.server = self.start(["Xvfb", f":{display}", "-screen", "0", "1280x800x24", "-dpi",
                                  "96", "-nolisten", "tcp", "-noreset"])
        self.wait(lambda: Path(f"/tmp/.X11-unix/X{display}").exists(), "Xvfb")
        time.sleep(0.5)
        self.manager = self.start(["openbox", "--sm-disable"])
        self.wait(lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"),
                  "openbox")

    def start(self, command: list[str]) -> subprocess.Popen:
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def xprop(self, *args: str) -> str:
        return subprocess.run(["xprop", *args], env=self.env, capture_output=True,
                              text=True).stdout

    def mapped_window_of(self, pid: int) -> bool:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=self.env, capture_output=True, text=True).stdout
        return bool(found.split())

    @staticmethod
    def wait(probe, what: str, seconds: float = 30.0) -> None:
        deadline = time.monotonic() + seconds
        while not probe():
            if time.monotonic() > deadline:
                raise RuntimeError(f"{what} did not come")
            time.sleep(0.1)

    def close(self) -> None:
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def send_on_loopback(stop: threading.Event) -> None:
    """1000 bytes every 100 ms over lo, so that the meter's totals change on every tick."""
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.bind(("127.0.0.1", 0))
    receiver.setblocking(False)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    while not stop.wait(0.1):
        sender.sendto(bytes(1000), receiver.getsockname())
        try:
            while True:
                receiver.recv(4096)
        except BlockingIOError:
            pass
    sender.close()
    receiver.close()


def take_turn(taker: str, pids: dict[str, int], takers: list[str], seconds: float) -> dict:
    for other in takers:
        os.kill(pids[other], signal.SIGCONT if other == taker else signal.SIGSTOP)
    began = time.monotonic()
    marks = [{name: schedstat(pid) for name, pid in pids.items()}]
    threads_before, read_before = thread_runs(pids[taker]), bytes_read(pids[taker])
    time.sleep(MARK_S)
    marks.append({name: schedstat(pid) for name, pid in pids.items()})
    marked = time.monotonic()
    peak = {name: anonymous_kb(pid) for name, pid in pids.items()}
    while (left := seconds - (time.monotonic() - began)) > 0:
        time.sleep(min(left, MEMORY_EVERY_S))
        for name, pid in pids.items():
            peak[name] = max(peak[name], anonymous_kb(pid))
    ended = time.monotonic()
    marks.append({name: schedstat(pid) for name, pid in pids.items()})
    threads = {name: (run - threads_before.get(name, 0)) / 1e9 * 60 / (ended - began)
               for name, run in thread_runs(pids[taker]).items()}
    read_per_s = (bytes_read(pids[taker]) - read_before) / (ended - began)

    def per_minute(field: int, start: int, span: float) -> dict[str, float]:
        return {name: (marks[2][name][field] - marks[start][name][field]) / 1e9 * 60 / span
                for name in pids}

    return {"taker": taker, "whole": per_minute(0, 0, ended - began),
            "after_mark": per_minute(0, 1, ended - marked), "main": per_minute(2, 0, ended - began),
            "wait": per_minute(1, 0, ended - began), "peak": peak,
            "threads": threads, "read_per_s": read_per_s}


def ratios(turns: dict[str, dict]) -> dict[str, float]:
    """The meter against the bare window plus the dump alone, counted several ways."""
    meter, dump = turns["meter"], turns["dump"]

    def bare(kind: str) -> float:
        return (meter[kind]["bare"] + dump[kind]["bare"]) / 2

    floor = bare("whole") + dump["whole"]["dump"]
    # The X server draws for both windows in the meter's turn and for the bare window alone in
    # the dump's: the difference is what it drew for the meter.
    server_for_meter = meter["whole"]["xvfb"] - dump["whole"]["xvfb"]
    server_for_bare = dump["whole"]["xvfb"]
    return {
        "all threads, whole turns": meter["whole"]["meter"] / floor,
        f"all threads, turns less their first {MARK_S:.0f} s":
            meter["after_mark"]["meter"] / (bare("after_mark") + dump["after_mark"]["dump"]),
        "main threads only": meter["main"]["meter"] / (bare("main") + dump["main"]["dump"]),
        "with the X server's drawing for each window":
            (meter["whole"]["meter"] + server_for_meter) / (floor + server_for_bare),
    }


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--meter", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--links", type=int, default=3, help="beside lo")
    parser.add_argument("--kind", choices=("veth", "ifb"), default="ifb",
                        help="ifb as the window benchmark makes them, veth as with its --veth")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--display", type=int, default=170)
    parser.add_argument("--namespace", default="harness-xc")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return run(args)
    names = []
    try:
        names = make_namespaces(args.namespace, args.links, args.kind)
        return subprocess.run(["ip", "netns", "exec", args.namespace, sys.executable,
                               __file__, *sys.argv[1:], "--inside"]).returncode
    finally:
        delete_namespaces(names)


def run(args) -> int:
    links = len(os.listdir("/sys/class/net"))
    stop = threading.Event()
    traffic = threading.Thread(target=send_on_loopback, args=(stop,))
    traffic.start()
    with tempfile.TemporaryDirectory(prefix="harness-xc-") as home:
        desktop = Desktop(args.display, home)
        try:
            pids = {"xvfb": desktop.server.pid, "openbox": desktop.manager.pid}
            for name, command in (("bare", [args.bare]), ("meter", [args.meter])):
                pids[name] = desktop.start(command).pid
                desktop.wait(lambda: desktop.mapped_window_of(pids[name]), f"the {name} window")
            pids["dump"] = desktop.start([args.dump, str(REFRESH_PERIOD_MS)]).pid
            time.sleep(5.0)  # past the start-up of both windows
            rounds = []
            for number in range(args.rounds):
                takers = ["meter", "dump"] if number % 2 == 0 else ["dump", "meter"]
                ticks = cpu_ticks()
                load = os.getloadavg()[0]
                turns = {taker: take_turn(taker, pids, takers, args.seconds) for taker in takers}
                after = cpu_ticks()
                ours = [f"cpu{c}" for c in sorted(os.sched_getaffinity(0))]
                load_text = (f"load average {load:.1f} to {os.getloadavg()[0]:.1f}, all CPUs "
                             f"{busy(ticks, after, ['cpu']):.0%} busy, ours "
                             f"{busy(ticks, after, ours):.0%}")
                rounds.append((takers, load_text, turns))
        finally:
            for name in ("meter", "dump"):
                if name in pids:
                    os.kill(pids[name], signal.SIGCONT)
            desktop.close()
            stop.set()
            traffic.join()
    report(args, links, rounds)
    return 0


def report(args, links: int, rounds) -> None:
    print(f"Cross-check: {len(rounds)} rounds of turns of {args.seconds:.0f} s, {links} links "
          f"({args.kind}), the bare window throughout, CPUs {sorted(os.sched_getaffinity(0))}")
    all_ratios = []
    for number, (takers, load_text, turns) in enumerate(rounds, 1):
        meter, dump = turns["meter"], turns["dump"]
        print(f"round {number}, turns {', '.join(takers)}; {load_text}")
        print(f"  CPU s/min: meter {meter['whole']['meter']:.3f} (first {MARK_S:.0f} s "
              f"excluded {meter['after_mark']['meter']:.3f}, main thread "
              f"{meter['main']['meter']:.3f}, run-queue wait {meter['wait']['meter']:.3f}); "
              f"dump {dump['whole']['dump']:.3f} (wait {dump['wait']['dump']:.3f}); bare "
              f"{meter['whole']['bare']:.3f} / {dump['whole']['bare']:.3f} in the two turns; "
              f"Xvfb {meter['whole']['xvfb']:.3f} / {dump['whole']['xvfb']:.3f}; openbox "
              f"{meter['whole']['openbox']:.3f} / {dump['whole']['openbox']:.3f}")
        print("  meter's threads, CPU s/min: " + ", ".join(
            f"{name} {value:.3f}" for name, value in meter["threads"].items()) +
            f"; read(2) {meter['read_per_s'] / 1024:.0f} KiB/s")
        extra = meter["peak"]["meter"] - max(meter["peak"]["bare"], dump["peak"]["bare"])
        print(f"  anonymous KB: meter {meter['peak']['meter']}, bare "
              f"{max(meter['peak']['bare'], dump['peak']['bare'])}, dump {dump['peak']['dump']}; "
              f"meter over bare {extra}" + (f", {extra / links:.2f} per link" if links >= 100 else ""))
        round_ratios = ratios(turns)
        all_ratios.append(round_ratios)
        for way, value in round_ratios.items():
            print(f"  meter / floor, {way}: {value:.2f}")
    print(f"medians of {len(rounds)} rounds (goal at most {1.1 if links < 100 else 1.2}):")
    for way in all_ratios[0]:
        values = [r[way] for r in all_ratios]
        print(f"  {way}: {statistics.median(values):.2f} "
              f"({', '.join(f'{v:.2f}' for v in values)})")


if __name__ == "__main__":
    sys.exit(main())
