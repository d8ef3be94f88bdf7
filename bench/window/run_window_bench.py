"""CPU time and private memory of the running meter beside its floor, in the same minute: a bare
Qt window with the same two timers on one private Xvfb + openbox desktop, and the kernel's
counters dump alone at the meter's pace (what any exact meter of every link pays the kernel).
The floor is the two together.

The counters dump takes the kernel's rtnl lock, and two dumps that meet wait for each other
spinning, which nearly doubles what each costs (three dump programs side by side: 0.31 s/min
for the one a quarter second apart, 0.55 for the two started together). So the programs that
dump (the meter, the dump alone, a compared meter) take turns of --seconds each within a
round, the others stopped meanwhile (SIGSTOP); the bare window runs throughout.

The run happens in a network namespace of its own, so the meter reads a table that the run
controls: lo, with a small steady stream of traffic on it, and with --links N that many ifb
links more. Needs root. Prints figures only; it judges nothing. Usage:
    run_window_bench.py --meter build/src/app/tidewatch \
        --bare build/bench/window/tidewatch-bare-window \
        --dump build/bench/window/tidewatch-counters-dump [--seconds 60] [--rounds R] \
        [--links N] [--veth] [--compare OTHER_METER]
bench/window/cross_check.py measures the same with code of its own, to check these figures.
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

TESTS = Path(__file__).resolve().parents[2] / "tests"
sys.path.insert(0, str(TESTS / "e2e"))
sys.path.insert(0, str(TESTS / "pylib"))
from tidewatch_testing import LoopbackUdp, Namespace, why_no_namespaces  # noqa: E402
from xsession import XSession, missing_programs, wait_for  # noqa: E402

# The turn's length: a whole number of the periods of the meter's own periodic work, so that every
# turn holds as much of it: the link speeds asked again every 5 s, and while a link is down the
# link dump that refills the cache every 30 s of reads, and every 30 s more per 1000 links
# beyond the first (every other turn at 4000 links, which the rounds together even out).
TURN_S = 60.0
# Settling time after the windows appear, so that start-up work is not counted.
SETTLE_S = 3.0
# Settling time of a program continued for its turn, not counted in the turn: a program that was
# stopped pays for the stop as it goes on (timers due at once, a read that found its counters
# dump late), and pays the more the longer it was stopped, which would count against whichever
# program the turn order puts last.
TURN_SETTLE_S = 2.0
# The targets the meter is held to, against the floor of the same run: the CPU ratio at
# tables of about 4 links and of 1000 and more, and the anonymous memory above the bare window
# per link.
CPU_RATIO_TARGET_SMALL = 1.1
CPU_RATIO_TARGET_LARGE = 1.2
ANONYMOUS_KB_PER_LINK_TARGET = 0.6
METER, BARE, DUMP, FLOOR, BEFORE = "tidewatch", "bare window", "counters dump", "floor", "compared"
SERVER = "X server"


def scheduler_account(pid: int) -> tuple[float, float]:
    """Seconds that all the process's threads have run so far and waited on a run queue, to
    the nanosecond (the scheduler's own account; utime and stime come in clock ticks, too
    coarse for a process this idle). /proc/PID/schedstat alone is the main thread's."""
    run_ns = wait_ns = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            fields = (task / "schedstat").read_text().split()
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended just now
        run_ns += int(fields[0])
        wait_ns += int(fields[1])
    return run_ns / 1e9, wait_ns / 1e9


def bytes_read(pid: int) -> int:
    """What the process has read with read(2) and its kin (not recvmsg): for the meter, its
    reads of /proc/net/dev, which it takes only while the counters dump is late."""
    for line in Path(f"/proc/{pid}/io").read_text().splitlines():
        if line.startswith("rchar:"):
            return int(line.split()[1])
    return 0


def thread_count(pid: int) -> int:
    return len(list(Path(f"/proc/{pid}/task").iterdir()))


def memory_kb(pid: int) -> dict[str, int]:
    values = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
        key, amount = line.split(":", 1)
        values[key] = int(amount.split()[0])
    return {"anonymous": values["Anonymous"],
            "private": values["Private_Clean"] + values["Private_Dirty"], "rss": values["Rss"]}


def trickle_over_loopback(stop: threading.Event) -> None:
    """A small steady stream on lo, so that the meter's totals and rates change on every tick,
    as the bare window's texts do: both then repaint their labels as often."""
    with LoopbackUdp() as udp:
        udp.receiver.setblocking(False)
        while not stop.wait(0.1):
            udp.send(b"\x00" * 1000)
            try:
                udp.receiver.recv(2048)
            except BlockingIOError:
                pass


@dataclass
class Usage:
    seconds: float
    cpu_per_minute: dict[str, float]  # CPU seconds a minute, by program
    peak_memory: dict[str, dict[str, int]]  # the largest of each memory_kb figure, by program
    order: tuple[str, ...] = ()  # the turns in the order they were taken
    load: Optional["MachineLoad"] = None
    # Seconds a minute that each program waited for a CPU to run on (the machine's share in
    # its figures); the X server's CPU in each turn, which draws the bare window in every one
    # and the taker's window in its own; and the KB each taker read with read(2) in its turn.
    waited_per_minute: dict[str, float] = field(default_factory=dict)
    server_in_turn: dict[str, float] = field(default_factory=dict)
    read_kb: dict[str, float] = field(default_factory=dict)


@dataclass
class MachineLoad:
    """How busy the machine was over a round: the load average at its end, and the share of
    time that all CPUs and the CPUs this run may use were busy (from /proc/stat)."""
    average: float
    all_busy: float
    ours_busy: float

    def __str__(self) -> str:
        return (f"load average {self.average:.1f}, all CPUs {self.all_busy:.0%} busy, "
                f"the run's CPUs {sorted(os.sched_getaffinity(0))} {self.ours_busy:.0%} busy")


def cpu_times() -> dict[int, tuple[int, int]]:
    """Busy and total clock ticks of each CPU so far."""
    times = {}
    for line in Path("/proc/stat").read_text().splitlines():
        name, *fields = line.split()
        if name.startswith("cpu") and name != "cpu":
            ticks = [int(field) for field in fields]
            idle = ticks[3] + ticks[4]  # idle and iowait
            times[int(name[3:])] = (sum(ticks) - idle, sum(ticks))
    return times


def busy_share(before: dict[int, tuple[int, int]], after: dict[int, tuple[int, int]],
               cpus: set[int]) -> float:
    busy = sum(after[cpu][0] - before[cpu][0] for cpu in cpus)
    total = sum(after[cpu][1] - before[cpu][1] for cpu in cpus)
    return busy / total if total else 0.0


def measure_usage(pids: dict[str, int], seconds: float) -> Usage:
    """The CPU time and peak memory of each process over the next `seconds`; memory is
    sampled every 5 s."""
    start = {name: scheduler_account(pid) for name, pid in pids.items()}
    read_before = {name: bytes_read(pid) for name, pid in pids.items()}
    began = time.monotonic()
    peak = {name: memory_kb(pid) for name, pid in pids.items()}
    while (left := seconds - (time.monotonic() - began)) > 0:
        time.sleep(min(left, 5.0))
        for name, pid in pids.items():
            now = memory_kb(pid)
            peak[name] = {key: max(peak[name][key], now[key]) for key in now}
    elapsed = time.monotonic() - began
    end = {name: scheduler_account(pid) for name, pid in pids.items()}
    per_minute = {name: (end[name][0] - start[name][0]) * 60.0 / elapsed for name in pids}
    waited = {name: (end[name][1] - start[name][1]) * 60.0 / elapsed for name in pids}
    reads = {name: (bytes_read(pid) - read_before[name]) / 1024 for name, pid in pids.items()}
    return Usage(elapsed, per_minute, peak, waited_per_minute=waited, read_kb=reads)


def measure_in_turns(pids: dict[str, int], takers: list[str], always: list[str],
                     seconds: float) -> Usage:
    """One turn of `seconds` for each of `takers`, in the order given, while the others of them
    are stopped; the programs in `always` run throughout and are measured over all turns."""
    turns = []
    ticks_before = cpu_times()
    try:
        for taker in takers:
            for other in takers:
                os.kill(pids[other], signal.SIGCONT if other == taker else signal.SIGSTOP)
            time.sleep(TURN_SETTLE_S)
            turns.append(measure_usage({name: pids[name] for name in [taker, *always]}, seconds))
    finally:
        for name in takers:
            os.kill(pids[name], signal.SIGCONT)
    cpu = {taker: turn.cpu_per_minute[taker] for taker, turn in zip(takers, turns)}
    waited = {taker: turn.waited_per_minute[taker] for taker, turn in zip(takers, turns)}
    peak = {taker: turn.peak_memory[taker] for taker, turn in zip(takers, turns)}
    for name in always:
        cpu[name] = statistics.mean(turn.cpu_per_minute[name] for turn in turns)
        waited[name] = statistics.mean(turn.waited_per_minute[name] for turn in turns)
        peak[name] = {key: max(turn.peak_memory[name][key] for turn in turns)
                      for key in turns[0].peak_memory[name]}
    server = {taker: turn.cpu_per_minute[SERVER] for taker, turn in zip(takers, turns)}
    reads = {taker: turn.read_kb[taker] for taker, turn in zip(takers, turns)}
    del cpu[SERVER], waited[SERVER], peak[SERVER]
    ticks_after = cpu_times()
    load = MachineLoad(os.getloadavg()[0], busy_share(ticks_before, ticks_after, set(ticks_after)),
                       busy_share(ticks_before, ticks_after, os.sched_getaffinity(0)))
    return Usage(sum(turn.seconds for turn in turns), cpu, peak, tuple(takers), load, waited,
                 server, reads)


def print_usage(usage: Usage, more_columns: Optional[dict[str, dict[str, int]]] = None) -> None:
    """A row a program; more_columns maps a column's title to its value by program."""
    more_columns = more_columns or {}
    print(f"{'program':<12} {'CPU s/min':>10} {'anonymous KB':>13} {'private KB':>11} "
          f"{'RSS KB':>8}" + "".join(f" {title:>8}" for title in more_columns))
    for name, memory in usage.peak_memory.items():
        print(f"{name:<12} {usage.cpu_per_minute[name]:>10.3f} {memory['anonymous']:>13} "
              f"{memory['private']:>11} {memory['rss']:>8}" +
              "".join(f" {values[name]:>8}" for values in more_columns.values()))


def floor_cpu(usage: Usage) -> float:
    return usage.cpu_per_minute[BARE] + usage.cpu_per_minute[DUMP]


def per_link(kb: float, links: int) -> str:
    """The memory per link, where the table is large enough for it to mean something."""
    return f", {kb / links:.2f} KB per link" if links >= 100 else ""


def file_reads(usage: Usage, name: str) -> float:
    """About how many times the program read /proc/net/dev in its turn."""
    return usage.read_kb[name] * 1024 / len(Path("/proc/net/dev").read_bytes())


def file_reads_text(usage: Usage, name: str, links: int) -> str:
    # Below a hundred links the file is as small as the other files a program reads.
    return f", {file_reads(usage, name):.0f} of /proc/net/dev" if links >= 100 else ""


def drawn_for(usage: Usage, name: str) -> float:
    """The X server's CPU for the window of `name`: for the bare window, the server's in the
    dump's turn, where it draws that window alone; for a meter, what its turn adds to that."""
    alone = usage.server_in_turn[DUMP]
    return alone if name == BARE else usage.server_in_turn[name] - alone


def ratio_with_drawing(usage: Usage, name: str) -> float:
    """The meter against the floor, each with what the X server spent drawing its window."""
    return ((usage.cpu_per_minute[name] + drawn_for(usage, name)) /
            (floor_cpu(usage) + drawn_for(usage, BARE)))


def print_round(usage: Usage, links: int) -> None:
    floor = floor_cpu(usage)
    cpu = usage.cpu_per_minute
    for name in (METER, BEFORE):
        if name in cpu:
            extra = usage.peak_memory[name]["anonymous"] - usage.peak_memory[BARE]["anonymous"]
            print(f"  {name}: {cpu[name]:.3f} CPU s/min against the floor {floor:.3f} "
                  f"(bare {cpu[BARE]:.3f} + dump {cpu[DUMP]:.3f}): "
                  f"{cpu[name] / floor if floor > 0 else float('inf'):.2f}x; "
                  f"anonymous {extra} KB over the bare window{per_link(extra, links)}; "
                  f"read(2) {usage.read_kb[name]:.0f} KB in its turn"
                  f"{file_reads_text(usage, name, links)}")
            print(f"    with the X server's drawing ({drawn_for(usage, name):.3f} for it, "
                  f"{drawn_for(usage, BARE):.3f} for the bare window): "
                  f"{ratio_with_drawing(usage, name):.2f}x")
    print("  waited for a CPU, s/min: " + ", ".join(
        f"{name} {value:.3f}" for name, value in usage.waited_per_minute.items()))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--meter", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--dump", required=True, help="the counters dump alone")
    parser.add_argument("--compare", help="another build of the meter, run beside it")
    parser.add_argument("--seconds", type=float, default=TURN_S,
                        help="of each turn within a round")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--links", type=int, default=0, help="links beside lo")
    parser.add_argument("--veth", action="store_true",
                        help="the links are veth links that are up, each with its peer in a "
                             "namespace of its own, rather than ifb links that are down")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return run_inside(args)
    return run_in_namespace(__file__, "tw-bench", args.links, args.veth)


def run_in_namespace(script: str, name: str, links: int, veth: bool = False) -> int:
    """Runs `script` again, with --inside, in a network namespace of its own that holds lo and
    `links` ifb links, or veth links that are up; what it needs missing, says why and fails."""
    missing = missing_programs()
    reason = why_no_namespaces()
    if missing or reason:
        print(f"cannot run: {reason or 'missing programs: ' + ', '.join(missing)}")
        return 1
    spaces = [Namespace.create(f"{name}-{os.getpid()}")]
    space = spaces[0]
    try:
        if links and veth:
            spaces.append(Namespace.create(f"{name}-peers-{os.getpid()}"))
            peers = spaces[1]
            space.ip_batch([f"link add {name}{i} type veth peer name peer{i} netns {peers.name}"
                            for i in range(links)])
            peers.ip_batch([f"link set peer{i} up" for i in range(links)])
            space.ip_batch([f"link set {name}{i} up" for i in range(links)])
        elif links:
            space.ip_batch([f"link add {name}{i} type ifb" for i in range(links)])
        return subprocess.run([*space.exec_prefix(), sys.executable, script, *sys.argv[1:],
                               "--inside"]).returncode
    finally:
        for made in spaces:
            made.delete()


def run_inside(args) -> int:
    links = len(list(Path("/sys/class/net").iterdir()))
    stop_traffic = threading.Event()
    traffic = threading.Thread(target=trickle_over_loopback, args=(stop_traffic,))
    traffic.start()
    session = XSession(with_bus=False)
    rounds: list[Usage] = []
    try:
        windows = {METER: args.meter, BARE: args.bare}
        if args.compare:
            windows[BEFORE] = args.compare
        programs = {name: session.spawn([path]) for name, path in windows.items()}
        for name, process in programs.items():
            wait_for(f"the window of {name}", lambda: session.window_of(process.pid),
                     deadline_s=30)
        programs[DUMP] = session.spawn([args.dump])
        time.sleep(SETTLE_S)
        pids = {name: p.pid for name, p in programs.items()}
        pids[SERVER] = session.server_pid
        takers = [name for name in (METER, BEFORE, DUMP) if name in pids]
        for number in range(args.rounds):
            # The turn order rotates from round to round, so that a drift in the machine's load
            # within a round does not always fall on the same program.
            shift = number % len(takers)
            try:
                rounds.append(measure_in_turns(pids, takers[shift:] + takers[:shift],
                                               [BARE, SERVER], args.seconds))
            except (FileNotFoundError, ProcessLookupError):
                ended = {name: p.poll() for name, p in programs.items() if p.poll() is not None}
                print(f"cannot measure: programs ended during round {number + 1}: {ended}")
                return 1
        threads = {name: thread_count(pid) for name, pid in pids.items() if name != SERVER}
    finally:
        session.close()
        stop_traffic.set()
        traffic.join()

    print(f"Window benchmark: {len(rounds)} rounds of {len(takers)} turns of {args.seconds:.0f} s "
          f"({TURN_SETTLE_S:.0f} s settling before each) on Xvfb + openbox, the bare window "
          f"throughout, 10 kB/s on lo, {links} links in the meter's namespace"
          f"{' (veth, up)' if args.veth else ''}, on {os.cpu_count()} CPUs, the run on "
          f"{sorted(os.sched_getaffinity(0))}")
    for number, usage in enumerate(rounds, 1):
        print(f"round {number}, turns {', '.join(usage.order)}; {usage.load}:")
        print_usage(usage, {"threads": threads})
        print_round(usage, links)
    target = CPU_RATIO_TARGET_SMALL if links < 100 else CPU_RATIO_TARGET_LARGE
    for name in (METER, BEFORE):
        if name not in pids:
            continue
        ratios = [u.cpu_per_minute[name] / floor_cpu(u) for u in rounds]
        together = (sum(u.cpu_per_minute[name] for u in rounds) /
                    sum(floor_cpu(u) for u in rounds))
        drawn = [ratio_with_drawing(u, name) for u in rounds]
        extra = statistics.median(u.peak_memory[name]["anonymous"] -
                                  u.peak_memory[BARE]["anonymous"] for u in rounds)
        print(f"{name} / floor CPU, median of {len(rounds)}: {statistics.median(ratios):.2f} "
              f"(rounds {', '.join(f'{r:.2f}' for r in ratios)}; spread "
              f"{min(ratios):.2f} to {max(ratios):.2f}; all rounds together {together:.2f}; "
              f"target at most {target})")
        if links >= 100:
            # One read may take the file because the stop before the turn found the dump late;
            # more say that the rtnl lock was held for long in that turn.
            held = [str(number) for number, u in enumerate(rounds, 1) if file_reads(u, name) > 1.5]
            print(f"{name}: rounds whose counters dump was late more than once (reads of "
                  f"/proc/net/dev): {', '.join(held) or 'none'}")
        print(f"{name} / floor CPU with the X server's drawing for each window, median: "
              f"{statistics.median(drawn):.2f} (rounds {', '.join(f'{r:.2f}' for r in drawn)})")
        print(f"{name} CPU s/min, median {statistics.median(u.cpu_per_minute[name] for u in rounds):.3f}"
              f"; floor median {statistics.median(floor_cpu(u) for u in rounds):.3f} (bare "
              f"{statistics.median(u.cpu_per_minute[BARE] for u in rounds):.3f} + dump "
              f"{statistics.median(u.cpu_per_minute[DUMP] for u in rounds):.3f})")
        print(f"{name} - bare anonymous memory, median: {extra:.0f} KB"
              f"{per_link(extra, links)} (target at most {ANONYMOUS_KB_PER_LINK_TARGET} KB per "
              f"link)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
