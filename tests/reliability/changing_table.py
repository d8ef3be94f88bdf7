"""The real meter under a changing table: while it runs on a private desktop in a network
namespace of its own, links are added, deleted and renamed by the hundred and traffic flows on
lo and on the links. The totals on the screen, read through the accessibility bus, must always
be totals the kernel had within one refresh (shown_totals.py says exactly what that admits),
and the meter must be alive and still updating at the end.

Needs root (namespaces), Xvfb, openbox, a session bus and pyatspi; exits 77 without them.
Prints the figures of the run."""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE.parent / "pylib"))
sys.path.insert(0, str(HERE))

from link_churn import LinkChurn  # noqa: E402
from link_table import LinkTable  # noqa: E402
from shown_totals import Timeline, judge  # noqa: E402
from tidewatch_testing import REFRESH_PERIOD_MS, SKIP, LoopbackUdp  # noqa: E402

# One refresh, and a second for a loaded machine: the meter answers the accessibility queries
# on the thread that runs its timers, and the reading process must be scheduled too.
ALLOWANCE_S = REFRESH_PERIOD_MS / 1000 + 1.0
# lo is filled this close to 2^31 before the meter starts, so that the totals pass 2^31 (where
# a signed reading of them would turn negative) early in the run.
LOOPBACK_MARGIN = 1 << 24
FEWEST_LINKS, MOST_LINKS = 20, 200
CALM_EVERY_S = 5.0


def kernel_totals(table: LinkTable) -> tuple[int, int]:
    links = table.dump()
    return sum(link.received for link in links), sum(link.sent for link in links)


def shown_value(text: str):
    try:
        return int(text.replace(",", "")) if text else 0
    except ValueError:
        return None


def loopback_burst(size: int) -> None:
    with LoopbackUdp() as udp:
        payload = memoryview(b"\xa5" * 65000)
        while size > 0:
            chunk = min(size, len(payload))
            udp.send(payload[:chunk])
            size -= chunk


def totals_on_screen(meter):
    """The texts of lblRecv and lblSent, found by where the design puts them in the window;
    None while they are not on the accessibility bus. Positions are taken relative to the
    window's own accessible in the same reading: which origin the toolkit reports its
    coordinates from varies from run to run, but it is the same for every object of one
    reading."""
    import meter_layout
    found = meter.accessibles()
    if found is None:
        return None
    outer = (meter_layout.OUTER_WIDTH, meter_layout.OUTER_HEIGHT)
    window = next((entry["rect"] for entry in found
                   if entry["rect"] and tuple(entry["rect"][2:]) == outer), None)
    if window is None:
        return None
    texts = {}
    for name in ("lblRecv", "lblSent"):
        x, y = meter_layout.LABELS[name][:2]
        for entry in found:
            rect = entry["rect"]
            if (entry["role"] == "label" and rect and abs(rect[0] - window[0] - x) <= 1 and
                    abs(rect[1] - window[1] - y) <= 1):
                texts[name] = entry["text"] if entry["text"] is not None else entry["name"]
    return texts if len(texts) == 2 else None


def wait_totals(meter, what: str, totals: tuple[int, int], deadline_s: float = 60.0) -> None:
    from netns import total_text
    from xsession import wait_for
    expected = {"lblRecv": total_text(totals[0] % (1 << 32)),
                "lblSent": total_text(totals[1] % (1 << 32))}
    last = [None]

    def probe():
        last[0] = totals_on_screen(meter)
        return last[0] == expected

    try:
        wait_for(what, probe, deadline_s=deadline_s, every_s=0.2)
    except AssertionError as error:
        raise AssertionError(f"{error}: expected {expected}, last read {last[0]}") from None


class LabelReader(threading.Thread):
    """Reads the totals off the screen, one reading after another, until stopped."""

    def __init__(self, meter):
        super().__init__(daemon=True)
        self.meter = meter
        self.readings: list[tuple[float, float, dict]] = []
        self.failures = 0
        self.stop = threading.Event()

    def run(self) -> None:
        while not self.stop.is_set():
            began = time.monotonic()
            try:
                labels = totals_on_screen(self.meter)
            except (subprocess.SubprocessError, OSError, ValueError):
                labels = None
            ended = time.monotonic()
            if labels is None:
                self.failures += 1
            else:
                self.readings.append((began, ended, labels))


class ChangingTable:

    def __init__(self, args, table: LinkTable, calm_check):
        self.args = args
        self.calm_check = calm_check
        self.calm_checks = 0
        self.table = table
        self.timeline = Timeline()
        self.churn = LinkChurn(args.peer, args.tag, args.seed)
        self.most_rows = 0

    def step(self, action, link_step: bool) -> None:
        """Runs one step and records the state it leaves; nothing else moves the counters."""
        self.timeline.step_begins(time.monotonic())
        action()
        reached = time.monotonic()
        links = self.table.dump()
        self.most_rows = max(self.most_rows, len(links))
        self.timeline.reached(reached, sum(link.received for link in links),
                              sum(link.sent for link in links), link_step)

    def run(self) -> None:
        self.step(lambda: None, False)
        started = time.monotonic()
        growing = True
        done = 0
        next_calm = started + CALM_EVERY_S
        while time.monotonic() - started < self.args.seconds:
            if time.monotonic() >= next_calm:
                # While the table stands still the meter must come to show its exact totals,
                # whatever the size the table has reached.
                self.calm_check(self.timeline.states[-1])
                self.calm_checks += 1
                next_calm = time.monotonic() + CALM_EVERY_S
            # Paced so the number of changes follows the run's length, not the machine's speed.
            due = started + done / self.args.changes_per_second
            # One reading of the clock: a second one, on a busy machine, can be past `due`.
            time.sleep(max(0.0, due - time.monotonic()))
            live = len(self.churn.live)
            growing = live < MOST_LINKS if growing else live <= FEWEST_LINKS
            added = []
            self.step(lambda: added.append(self.churn.change(growing)), True)
            if added[0]:
                # A link that comes up carries traffic, so every veth row adds to the totals.
                self.step(lambda: self.churn.veth_burst(added[0]), False)
            size = self.churn.random.randint(0, 1_000_000)
            self.step(lambda: loopback_burst(size), False)
            if self.churn.random.random() < 0.5:
                self.step(self.churn.veth_burst, False)
            done += 1


def judge_readings(timeline: Timeline, readings) -> dict:
    verdicts = {"true": 0, "interrupted": 0, "false": 0}
    ages, false, past_sign_bit = [], [], 0
    for began, ended, labels in readings:
        for label, direction in (("lblRecv", "received"), ("lblSent", "sent")):
            shown = shown_value(labels[label])
            verdict = judge(timeline, direction, shown, began, ended, ALLOWANCE_S) \
                if shown is not None else None
            kind = verdict.kind if verdict else "false"
            if shown is not None and shown < 0:
                kind = "false"  # a byte count is never negative, whatever it is modulo 2^32
            verdicts[kind] += 1
            if kind == "true":
                ages.append(verdict.age)
                past_sign_bit += shown >= 1 << 31
            elif kind == "false":
                false.append(f"{label} showed {labels[label]!r} at {began:.3f}-{ended:.3f}")
    return {"verdicts": verdicts, "ages": ages, "false": false, "past_sign_bit": past_sign_bit}


def run_inside(args) -> int:
    from meter_run import Meter
    from xsession import XSession

    table = LinkTable()
    loopback_burst((1 << 31) - LOOPBACK_MARGIN)
    session = XSession()
    meter = None
    try:
        meter = Meter(session, args.meter, Path(args.artifacts) / "changing_table.log")
        first = kernel_totals(table)
        # The first reading waits for the meter to join the accessibility bus as well.
        try:
            wait_totals(meter, "the first totals", first, deadline_s=60)
        except AssertionError as error:
            print(f"FAIL: {error}; on the accessibility bus: {meter.accessibles()}")
            return 1

        reader = LabelReader(meter)
        changing = ChangingTable(args, table, lambda state: wait_totals(
            meter, f"the exact totals of a calm table of {len(table.dump())} rows",
            (state.received, state.sent)))
        reader.start()
        problems = []
        try:
            changing.run()
        except AssertionError as error:
            problems.append(str(error))
        finally:
            reader.stop.set()
            reader.join()
        judged = judge_readings(changing.timeline, reader.readings)

        # Calm again: the meter must show the table's totals, and follow one more burst.
        settled = kernel_totals(table)

        try:
            wait_totals(meter, "the totals once the table is calm", settled)
            loopback_burst(5_000_000)
            wait_totals(meter, "the totals after one more burst", kernel_totals(table))
        except AssertionError as error:
            problems.append(str(error))
        alive = meter.process.poll() is None

        verdicts, ages = judged["verdicts"], judged["ages"]
        print(f"changing table for {args.seconds:.0f} s: {changing.churn.changes} link changes "
              f"({', '.join(f'{n} {what}' for what, n in changing.churn.counts.items())}), "
              f"up to {changing.most_rows} rows, {len(changing.timeline.states)} kernel states, "
              f"{changing.calm_checks} calm tables shown exactly")
        print(f"{len(reader.readings)} readings of both totals ({reader.failures} unreadable): "
              f"{verdicts['true']} totals true, {verdicts['interrupted']} empty around a link "
              f"change, {verdicts['false']} false; {judged['past_sign_bit']} true totals past "
              f"2^31")
        if ages:
            print(f"age of the true totals when read: median {statistics.median(ages):.3f} s, "
                  f"largest {max(ages):.3f} s (allowed {ALLOWANCE_S} s)")
        print(f"meter alive at the end: {alive}")

        problems += judged["false"][:20]
        if not alive:
            problems.append(f"the meter ended with status {meter.process.returncode}")
        if len(reader.readings) < 10:
            problems.append("fewer than 10 readings of the screen")
        # A meter whose reads all fail would show empty totals throughout; most reads succeed.
        if verdicts["true"] < (verdicts["true"] + verdicts["interrupted"]) / 3:
            problems.append("fewer than a third of the totals read were true")
        if judged["past_sign_bit"] == 0:
            problems.append("no total past 2^31 was shown, though the counters passed it")
        for problem in problems:
            print(f"FAIL: {problem}")
        return 1 if problems else 0
    finally:
        if meter is not None:
            meter.stop()
        session.close()
        table.close()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--meter", required=True, help="the tidewatch program")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--changes-per-second", type=float, default=10.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--artifacts", default="reliability")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--peer", help=argparse.SUPPRESS)
    parser.add_argument("--tag", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return run_inside(args)

    from run_e2e import why_skip
    # What a desktop group needs; the run takes the default locale, as the "window" group does.
    reason = why_skip("window")
    if reason:
        print(f"SKIP: {reason}")
        return SKIP
    from netns import MeterNamespaces

    # A termination still removes the namespaces, and with them every link the run made.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return MeterNamespaces.run_script_inside(
        "rel", lambda spaces: ["--peer", spaces.peer, "--tag", str(os.getpid())])


if __name__ == "__main__":
    sys.exit(main())
