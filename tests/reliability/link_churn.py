"""Links that come and go in the meter's namespace: veth pairs whose far end lives in a second
namespace (so only the near end is a row of the meter's table, and its sent bytes count), ifb
links, renames, and the traffic that makes their counters move."""

import random
import socket
import struct
import subprocess

# IEEE's "local experimental" EtherType: nothing in the far namespace answers such frames.
EXPERIMENTAL_ETHERTYPE = 0x88B5
FRAME_SIZE = 1514
# Interface names hold 15 characters.
NAME_LENGTH = 15


def ip(*args: str) -> None:
    subprocess.run(["ip", *args], check=True, capture_output=True)


class LinkChurn:

    def __init__(self, peer_namespace: str, tag: str, seed: int):
        self.peer_namespace = peer_namespace
        self.prefix = f"rel{tag}"
        self.random = random.Random(seed)
        self.live: dict[str, str] = {}  # name: "veth" or "ifb"
        self.peers: dict[str, str] = {}  # near end: far end
        self.counts = {"veth added": 0, "ifb added": 0, "deleted": 0, "renamed": 0}
        self._serial = 0

    @property
    def changes(self) -> int:
        return sum(self.counts.values())

    def _new_name(self, kind: str) -> str:
        digits = NAME_LENGTH - len(self.prefix) - 1
        while True:
            self._serial += 1
            name = f"{self.prefix}{kind}{self._serial % 10 ** digits}"
            if name not in self.live and name not in self.peers.values():
                return name

    def add_veth(self) -> str:
        near, far = self._new_name("v"), self._new_name("p")
        ip("link", "add", near, "up", "type", "veth", "peer", "name", far, "netns",
           self.peer_namespace)
        # Frames leave the near end only while the far end is up too.
        ip("-n", self.peer_namespace, "link", "set", far, "up")
        self.live[near] = "veth"
        self.peers[near] = far
        self.counts["veth added"] += 1
        return near

    def add_ifb(self) -> None:
        name = self._new_name("i")
        ip("link", "add", name, "type", "ifb")
        self.live[name] = "ifb"
        self.counts["ifb added"] += 1

    def delete(self) -> None:
        name = self.random.choice(sorted(self.live))
        ip("link", "del", name)  # a veth's far end goes with it
        del self.live[name]
        self.peers.pop(name, None)
        self.counts["deleted"] += 1

    def rename(self) -> None:
        name = self.random.choice(sorted(self.live))
        kind = self.live.pop(name)
        new = self._new_name("r")
        # Only a link that is down can be renamed.
        if kind == "veth":
            ip("link", "set", name, "down")
        ip("link", "set", name, "name", new)
        if kind == "veth":
            ip("link", "set", new, "up")
            self.peers[new] = self.peers.pop(name)
        self.live[new] = kind
        self.counts["renamed"] += 1

    def change(self, growing: bool):
        """One change of the table, tilted towards adding links while `growing`, towards
        deleting them otherwise. Returns the name of a veth it added, else None."""
        roll = self.random.random()
        if not self.live or (growing and roll < 0.7) or (not growing and roll < 0.15):
            if self.random.random() < 0.5:
                return self.add_veth()
            self.add_ifb()
        elif roll < 0.85:
            self.delete()
        else:
            self.rename()
        return None

    def veth_burst(self, name=None) -> None:
        """Sends a few frames out of the veth `name`, or a random one, which count as its sent
        bytes."""
        veths = sorted(link for link, kind in self.live.items() if kind == "veth")
        if name is None and not veths:
            return
        header = b"\xff" * 6 + b"\x02\x00\x00\x00\x00\x01" + struct.pack("!H",
                                                                         EXPERIMENTAL_ETHERTYPE)
        frame = header + b"\x5a" * (FRAME_SIZE - len(header))
        with socket.socket(socket.AF_PACKET, socket.SOCK_RAW) as raw:
            raw.bind((name or self.random.choice(veths), 0))
            for _ in range(self.random.randint(1, 60)):
                raw.send(frame)
