"""What the Python tests and benchmarks share: the meter's two periods, the reader's 32-bit
arithmetic and address text, tidewatch-ifdump's output, the kernel's link list, network
namespaces of their own and UDP over their loopback.

A script puts this folder on sys.path:
    sys.path.insert(0, str(Path(__file__).resolve().parents[N] / "pylib"))
"""

import json
import os
import re
import shutil
import socket
import subprocess
from pathlib import Path
from typing import Iterable, Optional

# ctest's skip status for the tests here (SKIP_RETURN_CODE); the line before it says why,
# starting with "SKIP: ".
SKIP = 77


# --- the meter's pace ------------------------------------------------------------------------

# The header the window's timers take their intervals from, read rather than restated.
METER_PERIODS_HEADER = Path(__file__).resolve().parents[2] / "src" / "stats" / "meter_periods.h"


def meter_period_ms(name: str) -> int:
    """The period the header declares as `name` ("kRefreshPeriod", "kMeterPeriod"), in ms."""
    text = METER_PERIODS_HEADER.read_text()
    found = re.search(rf"\bstd::chrono::milliseconds {name}\{{(\d+)\}};", text)
    if found is None:
        raise RuntimeError(f"{METER_PERIODS_HEADER} declares no {name} in milliseconds")
    return int(found.group(1))


# The totals are read every refresh period, the rates formed every meter period.
REFRESH_PERIOD_MS = meter_period_ms("kRefreshPeriod")
METER_PERIOD_MS = meter_period_ms("kMeterPeriod")


# --- the reader's numbers --------------------------------------------------------------------


def signed32(value: int) -> int:
    """A counter's low 32 bits read as a signed number, as the reader's 32-bit fields hold it."""
    low = value & 0xFFFFFFFF
    return low - (1 << 32) if low >= 1 << 31 else low


def wrapping_total(values: Iterable[int]) -> int:
    """The reader's byte total: the sum modulo 2^32, read signed, as the counters wrap."""
    return signed32(sum(values))


def shown_total(values: Iterable[int]) -> int:
    """A byte total as the window shows it: the sum modulo 2^32, the count of a 32-bit counter,
    never negative."""
    return sum(values) % (1 << 32)


def address_text(address: str) -> str:
    """The reader's text of a link address ("00:0a:ff:..."): up to 8 bytes in upper-case hex
    without leading zeros, joined by "-", a zero byte written "00"; empty for no address."""
    if not address:
        return ""
    octets = [int(part, 16) for part in address.split(":")][:8]
    return "-".join("00" if b == 0 else f"{b:X}" for b in octets)


# --- tidewatch-ifdump ------------------------------------------------------------------------


def parse_ifdump(text: str) -> tuple[list[dict[str, str]], dict[str, int]]:
    """tidewatch-ifdump's output (any line ends): the records as property -> text in the order
    printed, and the totals that follow them. Each record starts with "record N", numbered
    from 1, and ends with a blank line."""
    records: list[dict[str, str]] = []
    totals: dict[str, int] = {}
    current: Optional[dict[str, str]] = None
    for line in text.splitlines():
        if line.startswith("record "):
            number = int(line.split()[1])
            if number != len(records) + 1:
                raise ValueError(f"{line!r} after {len(records)} records")
            current = {}
            records.append(current)
        elif line == "":
            current = None
        else:
            key, _, value = line.partition("=")
            if current is not None:
                current[key] = value
            else:
                totals[key] = int(value)
    return records, totals


# --- the kernel ------------------------------------------------------------------------------


def kernel_links(namespace: Optional[str] = None, details: bool = False) -> list[dict]:
    """`ip -s -j link` of a namespace (the current one by default), in index order; with
    details, `-s -s -d` (driver kinds, error counters). Names that are not UTF-8 keep their
    bytes as surrogates."""
    command = ["ip"] + (["-n", namespace] if namespace else []) + ["-s", "-j", "link"]
    if details:
        command[-1:-1] = ["-s", "-d"]
    out = subprocess.run(command, check=True, capture_output=True).stdout
    return json.loads(out.decode("utf-8", "surrogateescape"))


class Namespace:
    """A network namespace of the caller's own, with its loopback link up. delete() ends the
    processes still inside it and removes it with every link it holds."""

    def __init__(self, name: str):
        self.name = name

    @classmethod
    def create(cls, name: str, quiet_ipv6: bool = True) -> "Namespace":
        subprocess.run(["ip", "netns", "add", name], check=True, capture_output=True)
        space = cls(name)
        try:
            if quiet_ipv6:
                # Router solicitations and duplicate-address probes would add bytes of their own.
                space.run("sh", "-c", "echo 1 >/proc/sys/net/ipv6/conf/all/disable_ipv6 && "
                                      "echo 1 >/proc/sys/net/ipv6/conf/default/disable_ipv6")
            space.ip("link", "set", "lo", "up")
        except BaseException:
            space.delete()
            raise
        return space

    def exec_prefix(self) -> list[str]:
        return ["ip", "netns", "exec", self.name]

    def run(self, *command: str, **kwargs) -> subprocess.CompletedProcess:
        return subprocess.run([*self.exec_prefix(), *command], check=True, capture_output=True,
                              text=True, **kwargs)

    def ip(self, *args: str) -> None:
        subprocess.run(["ip", "-n", self.name, *args], check=True, capture_output=True)

    def ip_batch(self, commands: list[str]) -> None:
        """Many `ip` commands in one process: thousands of links in seconds."""
        subprocess.run(["ip", "-n", self.name, "-batch", "-"], check=True, capture_output=True,
                       input="\n".join(commands) + "\n", text=True)

    def delete(self) -> None:
        if not os.path.exists(os.path.join("/run/netns", self.name)):
            return
        pids = subprocess.run(["ip", "netns", "pids", self.name], capture_output=True,
                              text=True).stdout.split()
        for pid in pids:
            try:
                os.kill(int(pid), 9)
            except ProcessLookupError:
                pass
        subprocess.run(["ip", "netns", "del", self.name], capture_output=True)


def why_no_namespaces() -> Optional[str]:
    """Why this process cannot make a network namespace and run a program inside it, or None
    where it can. Some containers let `ip netns add` through but refuse the mounts that
    `ip netns exec` makes; that is found here rather than as a failure in the middle of a
    test."""
    if os.geteuid() != 0:
        return "needs root for its network namespaces"
    if shutil.which("ip") is None:
        return "no ip command (iproute2)"
    probe = f"tw-probe-{os.getpid()}"
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
    if made.returncode != 0:
        return f"`ip netns add` does not work here: {made.stderr.strip()}"
    try:
        inside = subprocess.run(["ip", "netns", "exec", probe, "true"], capture_output=True,
                                text=True)
        if inside.returncode != 0:
            return f"`ip netns exec` does not work here: {inside.stderr.strip()}"
    finally:
        subprocess.run(["ip", "netns", "del", probe], capture_output=True)
    return None


class LoopbackUdp:
    """A UDP sender and a receiver bound to 127.0.0.1: each datagram sent counts on lo once as
    sent and once as received, whether the receiver reads it or not. Closes both on leaving."""

    def __init__(self):
        self.receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.receiver.bind(("127.0.0.1", 0))
        self.address = self.receiver.getsockname()

    def send(self, payload) -> None:
        self.sender.sendto(payload, self.address)

    def __enter__(self) -> "LoopbackUdp":
        return self

    def __exit__(self, *_) -> None:
        self.receiver.close()
        self.sender.close()
