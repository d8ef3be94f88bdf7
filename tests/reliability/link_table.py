"""The link table of the current network namespace as rtnetlink dumps it, the same way the meter
reads it: every link's index, name and 64-bit octet counters in one dump."""

import socket
import struct
from dataclasses import dataclass

RTM_NEWLINK, RTM_GETLINK = 16, 18
NLMSG_ERROR, NLMSG_DONE = 2, 3
NLM_F_REQUEST, NLM_F_DUMP, NLM_F_DUMP_INTR = 0x1, 0x300, 0x10
IFLA_IFNAME, IFLA_STATS64 = 3, 23
HEADER = struct.Struct("=IHHII")  # nlmsghdr: length, type, flags, sequence, port
IFINFO = struct.Struct("=BxHiII")  # ifinfomsg: family, type, index, flags, change
ATTRIBUTE = struct.Struct("=HH")
OCTETS = struct.Struct("=16xQQ")  # rtnl_link_stats64: rx_bytes and tx_bytes after two packets


@dataclass(frozen=True)
class Link:
    index: int
    name: str
    received: int
    sent: int


def _align(length: int) -> int:
    return (length + 3) & ~3


def _parse_link(body: bytes) -> Link:
    _, _, index, _, _ = IFINFO.unpack_from(body)
    name, received, sent = "", 0, 0
    offset = IFINFO.size
    while offset + ATTRIBUTE.size <= len(body):
        length, kind = ATTRIBUTE.unpack_from(body, offset)
        if length < ATTRIBUTE.size:
            break
        value = body[offset + ATTRIBUTE.size:offset + length]
        if kind == IFLA_IFNAME:
            name = value.split(b"\0", 1)[0].decode(errors="replace")
        elif kind & 0x3FFF == IFLA_STATS64:
            received, sent = OCTETS.unpack_from(value)
        offset += _align(length)
    return Link(index, name, received, sent)


class LinkTable:
    """Dumps the table on demand. A dump that the kernel marks as interrupted (the table changed
    while it was being walked) is taken again."""

    def __init__(self):
        self._socket = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, socket.NETLINK_ROUTE)
        self._socket.bind((0, 0))
        self._sequence = 0
        self.interrupted_dumps = 0

    def close(self) -> None:
        self._socket.close()

    def dump(self) -> list[Link]:
        while True:
            links = self._dump_once()
            if links is not None:
                return links
            self.interrupted_dumps += 1

    def _dump_once(self):
        self._sequence += 1
        request = HEADER.pack(HEADER.size + IFINFO.size, RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP,
                              self._sequence, 0) + IFINFO.pack(socket.AF_UNSPEC, 0, 0, 0, 0)
        self._socket.send(request)
        links, interrupted = [], False
        while True:
            datagram = self._socket.recv(1 << 20)
            offset = 0
            while offset + HEADER.size <= len(datagram):
                length, kind, flags, sequence, _ = HEADER.unpack_from(datagram, offset)
                body = datagram[offset + HEADER.size:offset + length]
                offset += _align(length)
                if sequence != self._sequence:
                    continue
                interrupted |= bool(flags & NLM_F_DUMP_INTR)
                if kind == NLMSG_DONE:
                    return None if interrupted else links
                if kind == NLMSG_ERROR:
                    raise OSError(f"the link dump failed: {struct.unpack_from('=i', body)[0]}")
                if kind == RTM_NEWLINK:
                    links.append(_parse_link(body))
