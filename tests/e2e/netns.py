"""Network namespaces for the end-to-end runs, the traffic sent through them, and the byte totals
that the meter must show for the kernel's counters.

The meter runs in a namespace of its own, so its interface table holds only what the run puts
there: lo (always the first row) and one end of a veth pair whose other end lives in a second
namespace. Frames sent out of the near end count as sent bytes only, which keeps the sent and
received totals apart."""

import os
import socket
import struct
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "pylib"))
from tidewatch_testing import (LoopbackUdp, Namespace, kernel_links,  # noqa: E402
                               shown_total)

NEAR_LINK = "tw-e2e-near"
FAR_LINK = "tw-e2e-far"
# IEEE's "local experimental" EtherType: nothing in either namespace answers such frames.
EXPERIMENTAL_ETHERTYPE = 0x88B5


@dataclass
class MeterNamespaces:
    name: str
    peer: str

    @classmethod
    def create(cls, tag: str) -> "MeterNamespaces":
        pid = os.getpid()
        spaces = cls(name=f"tw-e2e-{tag}-{pid}", peer=f"tw-e2e-{tag}-{pid}-peer")
        try:
            meter, peer = Namespace.create(spaces.name), Namespace.create(spaces.peer)
            meter.ip("link", "add", NEAR_LINK, "type", "veth", "peer", "name", FAR_LINK, "netns",
                     spaces.peer)
            meter.ip("link", "set", NEAR_LINK, "up")
            peer.ip("link", "set", FAR_LINK, "up")
        except BaseException:
            spaces.delete()
            raise
        return spaces

    def delete(self) -> None:
        # Whatever the run left behind in its own namespace (a session bus, an accessibility
        # daemon it activated) ends with it.
        for namespace in (self.name, self.peer):
            Namespace(namespace).delete()

    def exec_prefix(self) -> list[str]:
        return Namespace(self.name).exec_prefix()

    @classmethod
    def run_script_inside(cls, tag: str,
                          more_args: Callable[["MeterNamespaces"], list[str]] = lambda _: []
                          ) -> int:
        """Runs the running script again inside namespaces made for it, with its own arguments,
        "--inside" and more_args(spaces); removes the namespaces afterwards and returns the
        script's exit status."""
        spaces = cls.create(tag)
        try:
            return subprocess.run([*spaces.exec_prefix(), sys.executable, *sys.argv, "--inside",
                                   *more_args(spaces)]).returncode
        finally:
            spaces.delete()


# --- inside the meter's namespace ----------------------------------------------------------


def send_loopback(total_bytes: int, datagram_size: int = 65000) -> None:
    """UDP over lo: each datagram counts once as sent and once as received by lo."""
    with LoopbackUdp() as udp:
        payload = b"\xa5" * datagram_size
        sent = 0
        while sent < total_bytes:
            udp.send(payload)
            sent += datagram_size


def send_loopback_past_sign_bit(past: int) -> None:
    """Sends on lo until the low 32 bits of its sent counter stand `past` bytes beyond 2^31,
    where a signed 32-bit field of it would read negative."""
    lo_sent = KernelCounters.read().sent_of("lo") & 0xFFFFFFFF
    send_loopback(((1 << 31) + past - lo_sent) % (1 << 32))


def send_out_of_veth(total_bytes: int, frame_size: int = 1514, link: str = NEAR_LINK) -> None:
    """Raw Ethernet frames out of the near end (or of `link`): sent bytes without any received
    ones, unless the other end is in this namespace too."""
    with socket.socket(socket.AF_PACKET, socket.SOCK_RAW) as raw:
        raw.bind((link, 0))
        header = b"\xff" * 6 + b"\x02\x00\x00\x00\x00\x01" + struct.pack("!H",
                                                                         EXPERIMENTAL_ETHERTYPE)
        frame = header + b"\x5a" * (frame_size - len(header))
        sent = 0
        while sent < total_bytes:
            raw.send(frame)
            sent += frame_size


@dataclass(frozen=True)
class KernelCounters:
    """One reading of every interface's octet counters, in interface-index order."""
    rows: tuple[tuple[str, int, int], ...]  # name, received, sent (the kernel's 64-bit values)

    @classmethod
    def read(cls) -> "KernelCounters":
        return cls(tuple((link["ifname"], link["stats64"]["rx"]["bytes"],
                          link["stats64"]["tx"]["bytes"]) for link in kernel_links()))

    def sent_of(self, link: str) -> int:
        return next(tx for name, _, tx in self.rows if name == link)

    def totals(self) -> tuple[int, int]:
        """(received, sent) as the meter shows them: the counters' low 32 bits added modulo 2^32,
        counts from 0 to 2^32 - 1, as 32-bit counters wrap."""
        return (shown_total(rx for _, rx, _ in self.rows),
                shown_total(tx for _, _, tx in self.rows))


def total_text(total: int) -> str:
    """A byte total as the meter writes it under the C locale: grouped digits, empty for 0."""
    return "" if total == 0 else f"{total:,}"


def rate_value(text: str) -> float:
    """Reads a rate label written under the C locale ("1,234.5")."""
    return float(text.replace(",", ""))
