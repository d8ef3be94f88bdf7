#!/usr/bin/env python3
"""tidewatch-ifdump.exe under Wine against the Linux kernel's own interface counters.

Wine serves GetIfTable from the kernel's interfaces, so the Windows build's reader can be
checked against the kernel, counter for counter. The check builds a network namespace with
links of known MTUs and addresses, sends traffic of several kinds through them, and compares
every record of the program with `ip -s -j link` read just before and just after it, in the
same namespace. Counters may only differ by traffic between the two kernel reads.

What Wine reports, as checked below (and where Windows itself would differ). Where Wine's
versions differ, the check takes what the running Wine answers through another call:
  InterfaceName         \\DEVICE\\TCPIP_{GUID}, one GUID per interface, as on Windows; Wine
                        makes the GUID up from the index.
  InterfaceDescription  the Linux link name ("lo", "veth0"); Windows gives the adapter's
                        description. dwDescrLen counts no terminating NUL.
  InterfaceType         24 for the loopback link, 6 for every Ethernet-like link (veth, ifb,
                        bridge).
  AdapterAddress        the link's address; none for the loopback link, as on Windows.
  AdminStatus           always 1: Wine reports links that are down as enabled.
  OperationalStatus     5 when the link is up (IFF_UP), carrier or not; 0 when it is down.
                        Windows tells a missing cable (no carrier) apart.
  Speed                 what GetIfTable2 gives the same link as its transmit speed, capped
                        at 2^32 - 1 as dwSpeed holds it: 0 under Wine 8 and 1000000 under
                        Wine 10 for these virtual links (the kernel reports 10000 Mb/s for
                        veth).
  LastChange            dwLastChange is always 0, so the reader's LastChange is the moment
                        the system started (now minus the uptime), not the real change.
  UnicastPacketsReceived/Sent   all packets (rx/tx packets), multicast included.
  NonunicastPacketsReceived     the kernel's rx multicast count; NonunicastPacketsSent 0.
  DiscardedIncoming/OutgoingPackets   rx/tx dropped.  IncomingErrors/OutgoingErrors rx/tx
                        errors.  UnknownProtocolPackets and OutputQueueLength always 0.
The last group is only seen at 0 here where the virtual links count nothing else.

With --native-ifdump, the Linux build's tidewatch-ifdump is checked in the same namespace
against the same kernel reads, on the fields that both builds take from the kernel alike.

Exit status 77 (skipped) without root or without network namespaces.
"""

import argparse
import datetime
import os
import re
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "pylib"))
from tidewatch_testing import (SKIP, Namespace, address_text, kernel_links,  # noqa: E402
                               parse_ifdump, signed32, why_no_namespaces, wrapping_total)
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "wine"))
from wine_prefix import PrefixCopy  # noqa: E402

IF_TYPE = {"loopback": 24, "ether": 6}
MAX_DWORD = 2**32 - 1
LAST_CHANGE_TOLERANCE_DAYS = 5 / 86400

# Record property -> kernel counter (direction, name) it must match; None: always 0 (Wine).
WINE_COUNTERS = {
    "OctetsReceived": ("rx", "bytes"),
    "UnicastPacketsReceived": ("rx", "packets"),
    "NonunicastPacketsReceived": ("rx", "multicast"),
    "DiscardedIncomingPackets": ("rx", "dropped"),
    "IncomingErrors": ("rx", "errors"),
    "UnknownProtocolPackets": None,
    "OctetsSent": ("tx", "bytes"),
    "UnicastPacketsSent": ("tx", "packets"),
    "NonunicastPacketsSent": None,
    "DiscardedOutgoingPackets": ("tx", "dropped"),
    "OutgoingErrors": ("tx", "errors"),
    "OutputQueueLength": None,
}
# The counters that the Linux build takes from the kernel as Wine does.
SHARED_COUNTERS = ["OctetsReceived", "DiscardedIncomingPackets", "IncomingErrors",
                   "OctetsSent", "UnicastPacketsSent", "DiscardedOutgoingPackets",
                   "OutgoingErrors"]
NAME_PATTERN = re.compile(r"\\DEVICE\\TCPIP_\{[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}\}")

# What send_traffic runs in each namespace before the sends of that side: UDP datagrams to the
# discard port and raw Ethernet frames, a header given in hex and a payload of one byte repeated.
TRAFFIC_SENDERS = """
import socket
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)


def datagrams(count, fill, size, address):
    for _ in range(count):
        udp.sendto(fill * size, (address, 9))


def frames(link, header, fill, size, count, may_fail=False):
    with socket.socket(socket.AF_PACKET, socket.SOCK_RAW) as raw:
        raw.bind((link, 0))
        for _ in range(count):
            try:
                raw.send(bytes.fromhex(header) + fill * size)
            except OSError:
                if not may_fail:
                    raise
"""


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({result.returncode}): {result.stderr}")
    return result


class Namespaces:
    """The namespace under test and a peer namespace for the far ends of its veth links, both
    without IPv6, whose neighbour discovery would send packets of its own at any time."""

    def __init__(self):
        pid = os.getpid()
        self.pid = pid
        self.main = f"twwin{pid}"
        self.peer = f"twwinpeer{pid}"
        self.created = []

    def __enter__(self):
        for name in (self.main, self.peer):
            self.created.append(Namespace.create(name))
        return self

    def __exit__(self, *exc):
        for space in reversed(self.created):
            space.delete()

    def exec(self, name, command, **kwargs):
        return run(["ip", "netns", "exec", name] + command, **kwargs)

    def build_links(self):
        """Returns the links expected in the main namespace, by name, with their settings."""
        p = self.pid
        m, peer = self.main, self.peer
        self.va, self.vb, self.vc = f"va{p}", f"vb{p}", f"vc{p}"
        steps = [
            ["-n", m, "link", "set", "lo", "up"],
            # Address bytes with zeros and single hex digits: 00-A-FF-1-20-5.
            ["-n", m, "link", "add", self.va, "mtu", "1400", "address", "00:0a:ff:01:20:05",
             "type", "veth", "peer", "name", self.vb, "netns", peer],
            # Its peer stays down: up without carrier.
            ["-n", m, "link", "add", self.vc, "mtu", "9000", "address", "02:0c:29:3a:4b:5c",
             "type", "veth", "peer", "name", f"vd{p}", "netns", peer],
            ["-n", m, "link", "add", f"ifw{p}", "mtu", "1280", "address", "0a:00:00:00:00:01",
             "type", "ifb"],
            ["-n", m, "link", "add", f"ifx{p}", "type", "ifb"],
            ["-n", m, "link", "add", f"bw{p}", "mtu", "1500", "type", "bridge"],
            ["-n", m, "addr", "add", "10.77.1.1/24", "dev", self.va],
            ["-n", peer, "addr", "add", "10.77.1.2/24", "dev", self.vb],
            ["-n", m, "link", "set", self.va, "up"],
            ["-n", m, "link", "set", self.vc, "up"],
            ["-n", m, "link", "set", f"ifw{p}", "up"],
            ["-n", peer, "link", "set", "lo", "up"],
            ["-n", peer, "link", "set", self.vb, "up"],
        ]
        for step in steps:
            run(["ip"] + step)
        return {"lo": 65536, self.va: 1400, self.vc: 9000, f"ifw{p}": 1280, f"ifx{p}": 1500,
                f"bw{p}": 1500}

    def send_traffic(self):
        """Unicast, broadcast, multicast, loopback, frames no protocol takes, frames too large
        for the receiving link and frames dropped for want of a peer."""
        main_side = f"""
datagrams(20, b"x", 700, "10.77.1.2")
datagrams(3, b"z", 100, "127.0.0.1")
frames("{self.vc}", "02000000009902000000000188b5", b"d", 100, 4)
"""
        peer_side = f"""
udp.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("10.77.1.2"))
datagrams(7, b"b", 200, "10.77.1.255")
datagrams(1, b"m", 150, "224.0.0.1")
frames("{self.vb}", "000aff01200502000000000188b5", b"u", 100, 3)
# Dropped: larger than the receiving link's MTU.
frames("{self.vb}", "000aff0120050200000000010800", b"o", 1486, 2, may_fail=True)
"""
        self.exec(self.main, [sys.executable, "-c", TRAFFIC_SENDERS + main_side])
        self.exec(self.peer, [sys.executable, "-c", TRAFFIC_SENDERS + peer_side])

    def kernel_links(self):
        return {link["ifindex"]: link for link in kernel_links(self.main)}


def ole_now():
    now = datetime.datetime.now().astimezone()
    offset = now.utcoffset().total_seconds()
    return (time.time() + offset) / 86400 + 25569


class Checker:
    def __init__(self, label):
        self.label = label
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(f"{self.label}: {message}")

    def equal(self, what, got, expected):
        self.expect(got == expected, f"{what}: got {got!r}, expected {expected!r}")

    def counter(self, what, got, before, after):
        """`got` (signed reading) lies between the two kernel readings, wrapping at 2^32."""
        rise = (int(got) - before) % 2**32
        self.expect(rise <= after - before,
                    f"{what}: {got} is not between the kernel's {signed32(before)} and "
                    f"{signed32(after)}")


def records_with_links(records, before, after):
    """Each record whose link the kernel listed both before and after the program's read, with
    the name the checks give it and the link's counters before and after."""
    for record in records:
        index = int(record["InterfaceIndex"])
        if index in after and index in before:
            link = after[index]
            where = f"record {record['#']} ({link['ifname']})"
            yield record, link, where, before[index]["stats64"], link["stats64"]


def check_common(check, records, totals, before, after):
    """Index, MTU and the byte counters, which every build takes from the kernel alike, and
    the totals."""
    check.equal("Count", totals.get("Count"), len(records))
    check.equal("indices", sorted(int(r["InterfaceIndex"]) for r in records), sorted(after))
    for record, link, where, b, a in records_with_links(records, before, after):
        check.equal(f"{where} MTU", int(record["MaximumTransmissionUnit"]), link["mtu"])
        for prop in SHARED_COUNTERS:
            direction, name = WINE_COUNTERS[prop]
            check.counter(f"{where} {prop}", record[prop], b[direction][name],
                          a[direction][name])
    for total, prop in (("BytesReceived", "OctetsReceived"), ("BytesSent", "OctetsSent")):
        check.equal(total, totals.get(total), wrapping_total(int(r[prop]) for r in records))


def parse_link_speeds(output):
    """tidewatch-link-speeds' lines, "<index> <transmit> <receive>", as index -> (tx, rx)."""
    speeds = {}
    for line in output.splitlines():
        index, transmit, receive = (int(field) for field in line.split())
        speeds[index] = (transmit, receive)
    return speeds


def check_wine(records, totals, before, after, boot_ole, read_ole, link_speeds):
    check = Checker("Wine")
    check_common(check, records, totals, before, after)
    names = [r["InterfaceName"] for r in records]
    check.equal("distinct names", len(set(names)), len(names))
    for record, link, where, b, a in records_with_links(records, before, after):
        check.expect(NAME_PATTERN.fullmatch(record["InterfaceName"]) is not None,
                     f"{where} name {record['InterfaceName']!r}")
        check.equal(f"{where} description", record["InterfaceDescription"], link["ifname"])
        check.equal(f"{where} type", int(record["InterfaceType"]), IF_TYPE.get(link["link_type"]))
        expected_address = "" if link["link_type"] == "loopback" else address_text(link["address"])
        check.equal(f"{where} address", record["AdapterAddress"], expected_address)
        check.equal(f"{where} admin status", int(record["AdminStatus"]), 1)
        check.equal(f"{where} operational status", int(record["OperationalStatus"]),
                    5 if "UP" in link["flags"] else 0)
        index = int(record["InterfaceIndex"])
        if index in link_speeds:
            transmit, receive = link_speeds[index]
            check.equal(f"{where} speed (GetIfTable2 says {transmit}/{receive} bit/s)",
                        int(record["Speed"]), min(transmit, MAX_DWORD))
        else:
            check.expect(False, f"{where}: GetIfTable2 lists no interface {index}")
        last_change = float(record["LastChange"])
        check.expect(abs(last_change - boot_ole) <= LAST_CHANGE_TOLERANCE_DAYS,
                     f"{where} LastChange {last_change} is not the system start {boot_ole:.6f}")
        check.expect(last_change <= read_ole, f"{where} LastChange {last_change} is in the future")
        for prop, source in WINE_COUNTERS.items():
            if prop in SHARED_COUNTERS:
                continue  # checked with the common fields
            if source is None:
                check.equal(f"{where} {prop}", int(record[prop]), 0)
            else:
                direction, name = source
                check.counter(f"{where} {prop}", record[prop], b[direction][name],
                              a[direction][name])
    return check


def read_around(ns, command, env=None):
    before = ns.kernel_links()
    output = ns.exec(ns.main, command, env=env, timeout=120).stdout
    after = ns.kernel_links()
    records, totals = parse_ifdump(output)
    for number, record in enumerate(records, start=1):
        record["#"] = number
    return before, (records, totals), after


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ifdump", required=True, help="tidewatch-ifdump.exe")
    parser.add_argument("--link-speeds", required=True,
                        help="tidewatch-link-speeds.exe, which asks GetIfTable2")
    parser.add_argument("--wine", required=True, help="the wrapper that runs a program under Wine")
    parser.add_argument("--wineprefix", required=True, help="base Wine prefix, set up if missing")
    parser.add_argument("--native-ifdump", help="the Linux build's tidewatch-ifdump")
    args = parser.parse_args()

    reason = why_no_namespaces()
    if reason:
        print(f"SKIP: {reason}")
        return SKIP

    with Namespaces() as ns:
        expected_mtus = ns.build_links()
        ns.send_traffic()

        with PrefixCopy(args.wine, args.wineprefix) as prefix:
            env = dict(os.environ, WINEPREFIX=prefix.path)
            boot_ole = ole_now() - time.clock_gettime(time.CLOCK_MONOTONIC) / 86400
            before, (records, totals), after = read_around(ns, [args.wine, args.ifdump], env)
            read_ole = ole_now()
            link_speeds = parse_link_speeds(
                ns.exec(ns.main, [args.wine, args.link_speeds], env=env, timeout=120).stdout)

        kernel_mtus = {link["ifname"]: link["mtu"] for link in after.values()}
        if kernel_mtus != expected_mtus:
            print(f"namespace not as built: {kernel_mtus} (expected {expected_mtus})")
            return 1
        checks = [check_wine(records, totals, before, after, boot_ole, read_ole, link_speeds)]
        print("Wine's link speeds (GetIfTable2, transmit/receive bit/s): " +
              ", ".join(f"{index}: {tx}/{rx}" for index, (tx, rx) in sorted(link_speeds.items())))
        quiet = all(before[i]["stats64"] == after[i]["stats64"] for i in after)
        print(f"Wine: {len(records)} records, BytesReceived={totals.get('BytesReceived')} "
              f"BytesSent={totals.get('BytesSent')}; kernel counters "
              f"{'unchanged' if quiet else 'moved'} during the read")
        traffic = after[ns_index(after, ns.va)]["stats64"]
        print(f"  {ns.va}: rx {traffic['rx']}, tx {traffic['tx']}")

        uncompared = None
        if args.native_ifdump:
            if os.access(args.native_ifdump, os.X_OK):
                n_before, (n_records, n_totals), n_after = read_around(ns, [args.native_ifdump])
                native = Checker("native")
                check_common(native, n_records, n_totals, n_before, n_after)
                checks.append(native)
                print(f"native: {len(n_records)} records, "
                      f"BytesReceived={n_totals.get('BytesReceived')} "
                      f"BytesSent={n_totals.get('BytesSent')}")
                report_design_differences(records, n_records)
            else:
                uncompared = (f"native tidewatch-ifdump not found at {args.native_ifdump}: the "
                              f"records were not compared with the Linux build's")

    failures = [f for c in checks for f in c.failures]
    for failure in failures:
        print("FAIL", failure)
    if failures:
        print("--- Wine output records ---")
        for record in records:
            print(record)
        return 1
    if uncompared:
        # Asked to compare and could not: a skip, which fails a run that should compare.
        print(f"SKIP: {uncompared}")
        return SKIP
    print("all records match the kernel")
    return 0


def ns_index(links, name):
    return next(index for index, link in links.items() if link["ifname"] == name)


def report_design_differences(wine_records, native_records):
    """Fields each build fills its own way, side by side, for whoever reads the log."""
    fields = ["InterfaceType", "AdapterAddress", "AdminStatus", "OperationalStatus", "Speed",
              "UnicastPacketsReceived", "OutputQueueLength", "InterfaceDescription",
              "InterfaceName", "LastChange"]
    native_by_index = {r["InterfaceIndex"]: r for r in native_records}
    for record in wine_records:
        other = native_by_index.get(record["InterfaceIndex"])
        if other is None:
            continue
        differing = [f"{f}: Wine {record[f]!r} / native {other[f]!r}" for f in fields
                     if record[f] != other[f]]
        if differing:
            print(f"  index {record['InterfaceIndex']}: " + "; ".join(differing))


if __name__ == "__main__":
    sys.exit(main())
