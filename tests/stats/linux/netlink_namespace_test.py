#!/usr/bin/env python3
"""Checks tidewatch-ifdump against the kernel's own view of known link tables.

Builds network namespaces with tables of 1, 10, 300 and 1000 links: loopback alone; then
loopback, veth pairs, ifb links, a bridge and a tun link with chosen MTUs, hardware addresses,
aliases and names, some links up and some down; then the same with ifb links added up to the
size. In each it sends known traffic over loopback and a veth pair, then compares every record
and both totals with `ip -s -s -j -d link`, read just before and just after the dump. Counters
must lie between the two readings, and equal them where they did not move. The program runs
under the C locale: names and descriptions must not depend on it.

Also checks that a read the kernel refuses gives the failure's reason and exit status 1.

Usage: netlink_namespace_test.py IFDUMP. Exits 77 (skipped) when it cannot make a namespace.
"""

import ctypes
import fcntl
import os
import platform
import signal
import socket
import struct
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "pylib"))
from tidewatch_testing import (SKIP, Namespace, address_text, kernel_links,  # noqa: E402
                               parse_ifdump, signed32, why_no_namespaces)

TABLE_SIZES = [1, 10, 300, 1000]
ALIAS_255 = "A" * 200 + "-longest-alias-the-kernel-takes-" + "z" * 23

# Records as the program prints them: 22 properties in declaration order.
PROPERTIES = [
    "InterfaceName", "InterfaceIndex", "InterfaceType", "Speed", "AdapterAddress",
    "AdminStatus", "OperationalStatus", "LastChange", "OctetsReceived",
    "UnicastPacketsReceived", "MaximumTransmissionUnit", "NonunicastPacketsReceived",
    "DiscardedIncomingPackets", "IncomingErrors", "UnknownProtocolPackets", "OctetsSent",
    "UnicastPacketsSent", "NonunicastPacketsSent", "DiscardedOutgoingPackets", "OutgoingErrors",
    "OutputQueueLength", "InterfaceDescription",
]


def run(*args, **kwargs):
    return subprocess.run(list(args), check=True, **kwargs)


# ---------------------------------------------------------------- outside the namespace


def build_table(ns, size):
    """Loopback, then the varied links (10 in all), then ifb links up to `size`."""
    ip = ["ip", "-n", ns]
    run(*ip, "link", "set", "lo", "up")
    if size == 1:
        return
    # A veth pair with both ends up carries the test traffic and has a speed.
    run(*ip, "link", "add", "va", "mtu", "1400", "address", "02:00:00:00:0a:01",
        "type", "veth", "peer", "name", "vb", "mtu", "1400", "address", "02:00:00:00:0b:02")
    run(*ip, "link", "set", "va", "alias", "Uplink \u03a9 1")
    run(*ip, "link", "set", "va", "up")
    run(*ip, "link", "set", "vb", "up")
    # One end up, its peer down: no carrier.
    run(*ip, "link", "add", "vc", "address", "00:0a:ff:01:00:00", "txqlen", "77",
        "type", "veth", "peer", "name", "vd")
    run(*ip, "link", "set", "vc", "up")
    run(*ip, "link", "add", "ifb-up", "mtu", "9000", "address", "0a:0b:0c:0d:0e:0f", "type", "ifb")
    run(*ip, "link", "set", "ifb-up", "alias", ALIAS_255)
    run(*ip, "link", "set", "ifb-up", "up")
    run(*ip, "link", "add", "v\u00e9-utf8", "type", "ifb")
    run(*ip, "link", "set", "v\u00e9-utf8", "alias", "r\u00e9seau \u00e9")
    run(*ip, "link", "add", b"bad\xff\xfeutf8", "type", "ifb")
    run(*ip, "link", "add", "br-empty", "type", "bridge")
    run(*ip, "link", "set", "br-empty", "up")
    run(*ip, "tuntap", "add", "tun-none", "mode", "tun")
    batch = []
    for i in range(size - 10):
        name = f"bulk{i:03d}"
        batch.append(f"link add {name} mtu {1000 + i} txqlen {i} type ifb")
        if i % 3 == 0:
            batch.append(f"link set {name} up")
        if i % 7 == 0:
            batch.append(f'link set {name} alias "bulk link {i}"')
    run(*ip, "-batch", "-", input="\n".join(batch) + "\n", text=True)


def refuse_netlink_sockets():
    """In the child before exec: a seccomp filter under which socket(AF_NETLINK, ...) fails
    with EACCES, as a confined service would meet it. x86-64 system call numbers."""
    libc = ctypes.CDLL(None, use_errno=True)
    ld_abs, jeq, ret = 0x20, 0x15, 0x06
    allow, refuse = 0x7FFF0000, 0x00050000 | 13  # SECCOMP_RET_ALLOW, SECCOMP_RET_ERRNO | EACCES
    program = [
        (ld_abs, 0, 0, 4), (jeq, 0, 5, 0xC000003E),  # arch: x86-64, else allow
        (ld_abs, 0, 0, 0), (jeq, 0, 3, 41),          # nr: socket
        (ld_abs, 0, 0, 16), (jeq, 0, 1, 16),         # args[0]: AF_NETLINK
        (ret, 0, 0, refuse), (ret, 0, 0, allow),
    ]
    filters = ctypes.create_string_buffer(b"".join(struct.pack("HBBI", *op) for op in program))
    fprog = ctypes.create_string_buffer(struct.pack("HxxxxxxP", len(program),
                                                    ctypes.addressof(filters)))
    # PR_SET_NO_NEW_PRIVS, then PR_SET_SECCOMP with SECCOMP_MODE_FILTER.
    if libc.prctl(38, 1, 0, 0, 0) != 0 or libc.prctl(22, 2, fprog, 0, 0) != 0:
        os._exit(99)


def check_failed_read(ifdump):
    """Where the kernel refuses the netlink socket, the read fails: the records of an empty
    table, the reason on standard error, exit status 1."""
    if platform.machine() != "x86_64":
        print("note: the failed-read check needs x86-64 system call numbers; not run")
        return True
    done = subprocess.run([ifdump], capture_output=True, preexec_fn=refuse_netlink_sockets,
                          env=dict(os.environ, LC_ALL="C"))
    expected_err = b"tidewatch-ifdump: the interface table could not be read: socket: EACCES\n"
    if (done.returncode, done.stderr) != (1, expected_err) or not done.stdout.endswith(
            b"Count=0\nBytesReceived=0\nBytesSent=0\n"):
        print(f"FAIL: a failed read gave exit {done.returncode}, {done.stderr!r}, "
              f"{done.stdout[-80:]!r}")
        return False
    return True


def main_outside(ifdump):
    if not check_failed_read(ifdump):
        return 1
    reason = why_no_namespaces()
    if reason:
        print(f"SKIP: {reason}")
        return SKIP

    def interrupted(signum, _frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)
    for size in TABLE_SIZES:
        space = Namespace.create(f"tidewatch-netlink-{os.getpid()}-{size}")
        try:
            build_table(space.name, size)
            inner = subprocess.run([*space.exec_prefix(), sys.executable,
                                    os.path.abspath(__file__), "--inside", ifdump, str(size)])
            if inner.returncode != 0:
                return inner.returncode
        finally:
            space.delete()
    return 0


# ---------------------------------------------------------------- inside the namespace


def send_traffic(size):
    # Loopback: UDP datagrams of known sizes, each received.
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.bind(("127.0.0.1", 0))
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for length in range(1, 60):
        sender.sendto(b"x" * length * 10, receiver.getsockname())
        receiver.recv(4096)
    if size == 1:
        return
    # veth: raw frames from va to vb, unicast and multicast, in an experimental EtherType.
    raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    raw.bind(("va", 0))
    source = bytes.fromhex("020000000a01")
    for i in range(25):
        raw.send(bytes.fromhex("020000000b02") + source + b"\x88\xb5" + bytes(46 + i))
    for i in range(5):
        raw.send(bytes.fromhex("01005e000001") + source + b"\x88\xb5" + bytes(46 + i))


def read_ifdump(ifdump):
    done = subprocess.run([ifdump], capture_output=True, env=dict(os.environ, LC_ALL="C"))
    assert done.returncode == 0, f"ifdump exited with {done.returncode}"
    assert done.stderr == b"", f"ifdump wrote to stderr: {done.stderr!r}"
    text = done.stdout.decode("utf-8")
    assert "\r" not in text, "line ends other than \\n"
    records, totals = parse_ifdump(text)
    for number, record in enumerate(records, start=1):
        assert list(record) == PROPERTIES, f"record {number} has {list(record)}"
    assert text.count("\n\n") == len(records), "a record ends with a blank line"
    assert list(totals) == ["Count", "BytesReceived", "BytesSent"], totals
    return records, totals


def unsigned32(text):
    return int(text) & 0xFFFFFFFF


def ethtool_speed(name):
    """Mb/s from ETHTOOL_GSET, or None when the driver has none."""
    command = ctypes.create_string_buffer(struct.pack("I", 1), 44)  # ETHTOOL_GSET, ethtool_cmd
    request = bytearray(struct.pack("16sP", name, ctypes.addressof(command)).ljust(40, b"\0"))
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            fcntl.ioctl(probe.fileno(), 0x8946, request)  # SIOCETHTOOL
        except OSError:
            return None
    raw = command.raw
    speed = struct.unpack_from("H", raw, 12)[0] | (struct.unpack_from("H", raw, 28)[0] << 16)
    return None if speed == 0xFFFFFFFF else speed


def expected_static(link):
    """The properties that do not move with traffic."""
    name_bytes = link["ifname"].encode("utf-8", "surrogateescape")
    flags = link["flags"]
    up = "UP" in flags
    link_type = link["link_type"]
    arp_to_iana = {"ether": 6, "loopback": 24, "none": 131, "ppp": 23}
    speed = 0
    if up and "LOWER_UP" in flags:  # whatever the link's type
        megabits = ethtool_speed(name_bytes)
        if megabits is not None:
            speed = min(megabits * 1_000_000, 0xFFFFFFFF)
    address = link.get("address", "")
    # An all-zero address where the type has no hardware address (loopback, tunnels) is none.
    if link_type in ("loopback", "none", "ipip", "sit", "gre") and not address.strip("0:"):
        address = ""
    state = link["operstate"]
    if not up:
        oper = 0
    elif state in ("UP", "UNKNOWN"):  # UNKNOWN with UP always has IFF_RUNNING
        oper = 5
    elif state in ("DORMANT", "TESTING"):
        oper = 3
    else:
        oper = 2
    description = link.get("ifalias") or link["ifname"]
    return {
        "InterfaceName": name_bytes.decode("utf-8", "replace"),
        "InterfaceIndex": str(link["ifindex"]),
        "InterfaceType": str(arp_to_iana.get(link_type, 1)),
        "Speed": str(signed32(speed)),
        "AdapterAddress": address_text(address),
        "AdminStatus": "1" if up else "2",
        "OperationalStatus": str(oper),
        "LastChange": "0",
        "MaximumTransmissionUnit": str(link["mtu"]),
        "NonunicastPacketsSent": "0",
        "OutputQueueLength": "0",  # the kernel tells the queue's capacity, not its length
        "InterfaceDescription": description.encode("utf-8", "surrogateescape").decode(
            "utf-8", "replace"),
    }


def counter_ranges(before, after):
    """(low, high) of each counter property, from the two kernel readings."""

    def reading(link):
        rx, tx = link["stats64"]["rx"], link["stats64"]["tx"]
        return {
            "OctetsReceived": rx["bytes"],
            "NonunicastPacketsReceived": rx["multicast"],
            "DiscardedIncomingPackets": rx["dropped"],
            "IncomingErrors": rx["errors"],
            "UnknownProtocolPackets": rx.get("nohandler", 0),
            "OctetsSent": tx["bytes"],
            "UnicastPacketsSent": tx["packets"],
            "DiscardedOutgoingPackets": tx["dropped"],
            "OutgoingErrors": tx["errors"],
        }, rx["packets"], rx["multicast"]

    low, packets_low, multicast_low = reading(before)
    high, packets_high, multicast_high = reading(after)
    ranges = {key: (low[key], high[key]) for key in low}
    ranges["UnicastPacketsReceived"] = (packets_low - multicast_high, packets_high - multicast_low)
    return ranges


def within_wrapped(value, low, high):
    """`value`, a wrapped signed total, is one of the sums from `low` to `high`, modulo 2^32."""
    return (value - low) % (1 << 32) <= high - low


def speeds_unanswered(records, links):
    """Whether a record shows no speed where the driver tells one: a speed query that the
    kernel's lock held past the read's bound (another program tearing down a namespace) is
    answered only for a later read."""
    return any(record["Speed"] == "0" and expected_static(link)["Speed"] != "0"
               for record, link in zip(records, links))


def main_inside(ifdump, size):
    send_traffic(size)
    for _ in range(3):
        before = kernel_links(details=True)
        records, totals = read_ifdump(ifdump)
        after = kernel_links(details=True)
        if not speeds_unanswered(records, before):
            break

    failures = []
    assert [l["ifindex"] for l in before] == [l["ifindex"] for l in after], "links changed"
    if len(records) != len(before):
        print(f"FAIL: {len(records)} records for {len(before)} links")
        return 1
    if len(before) != size:
        print(f"FAIL: the table has {len(before)} links, not {size}")
        return 1
    received = sent = 0
    received_low = received_high = sent_low = sent_high = 0
    moved = 0
    for number, (record, link_before, link_after) in enumerate(zip(records, before, after), 1):
        where = f"record {number} ({link_before['ifname']!r})"
        for key, value in expected_static(link_before).items():
            if record[key] != value:
                failures.append(f"{where}: {key}={record[key]!r}, kernel says {value!r}")
        for key, (low, high) in counter_ranges(link_before, link_after).items():
            value = unsigned32(record[key])
            if low != high:
                moved += 1
            if not low <= value <= high:
                failures.append(f"{where}: {key}={value} outside the kernel's {low}..{high}")
        received = signed32(received + int(record["OctetsReceived"]))
        sent = signed32(sent + int(record["OctetsSent"]))
        received_low += link_before["stats64"]["rx"]["bytes"]
        received_high += link_after["stats64"]["rx"]["bytes"]
        sent_low += link_before["stats64"]["tx"]["bytes"]
        sent_high += link_after["stats64"]["tx"]["bytes"]

    if totals["Count"] != len(records):
        failures.append(f"Count={totals['Count']} for {len(records)} records")
    if totals["BytesReceived"] != received or totals["BytesSent"] != sent:
        failures.append(f"totals {totals} are not the sums {received}, {sent} of the records")
    if not within_wrapped(received, received_low, received_high) or not within_wrapped(
            sent, sent_low, sent_high):
        failures.append(f"totals {received}, {sent} outside the kernel's "
                        f"{received_low}..{received_high}, {sent_low}..{sent_high}")

    # The traffic must have shown up where it was sent.
    by_name = {r["InterfaceName"]: r for r in records}
    if int(by_name["lo"]["OctetsReceived"]) < sum(range(1, 60)) * 10:
        failures.append("the loopback traffic is missing")
    if size > 1:
        vb = by_name["vb"]
        if int(vb["UnicastPacketsReceived"]) + int(vb["NonunicastPacketsReceived"]) < 30:
            failures.append("the veth traffic is missing: " + repr(vb))
        if by_name["va"]["Speed"] == "0":
            failures.append("the veth pair that is up reports no speed")
        if by_name["v\u00e9-utf8"]["InterfaceDescription"] != "r\u00e9seau \u00e9":
            failures.append("the alias is not read as UTF-8 under the C locale")

    for failure in failures[:40]:
        print("FAIL:", failure)
    if failures:
        print(f"{len(failures)} differences")
        return 1
    print(f"{len(records)} records match the kernel ({moved} counters moved during the dump)")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        sys.exit(main_inside(sys.argv[2], int(sys.argv[3])))
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main_outside(sys.argv[1]))
