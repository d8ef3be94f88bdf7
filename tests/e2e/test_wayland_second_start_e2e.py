"""A second start under a Wayland compositor (TIDEWATCH_E2E_ROOM: wayland-weston, wayland-sway,
wayland-kwin), the meter on Qt's Wayland plugin with a session bus of the test's own: the
second start ends with status 0 and has asked the running meter, by its name on the bus, to
bring its window back; the running meter's window stays the only one, as the compositor lists
its windows."""

import os
import re
import subprocess
import time
import unittest
from pathlib import Path
from typing import Optional

from wayland_rooms import WaylandSession
from xsession import wait_for

COMPOSITOR = os.environ.get("TIDEWATCH_E2E_ROOM", "").removeprefix("wayland-")
APP_ID = "io.github.tidewatch.Tidewatch"  # the desktop id, which Qt gives as the app id
ACTIVATE = re.compile(r"^method call .* sender=(\S+) -> destination=" + re.escape(APP_ID) +
                      r" serial=(\d+) path=/io/github/tidewatch/Tidewatch; "
                      r"interface=org\.freedesktop\.Application; member=Activate$", re.MULTILINE)


class SecondStartOnWayland(unittest.TestCase):
    program = os.environ.get("TIDEWATCH_E2E_METER", "")
    artifacts = Path(os.environ.get("TIDEWATCH_E2E_ARTIFACTS", "e2e"))

    def setUp(self):
        if COMPOSITOR not in WaylandSession.PROGRAMS:
            self.fail(f"no compositor {COMPOSITOR!r}; the compositors: "
                      f"{', '.join(WaylandSession.PROGRAMS)}")
        self.session = WaylandSession(COMPOSITOR)
        self.addCleanup(self.session.close)
        self.log_dir = self.artifacts / f"desktop-wayland-{COMPOSITOR}"
        self.log_dir.mkdir(parents=True, exist_ok=True)
        self.first = self.start("first")
        self.holder = wait_for("the first meter to hold its name on the bus", self.name_owner,
                               deadline_s=30)
        wait_for("the compositor to list the meter's window", lambda: self.meters())

    def start(self, name: str) -> subprocess.Popen:
        with open(self.log_dir / f"{name}.log", "w") as log:
            process = subprocess.Popen([self.program], env=self.session.meter_env, stdout=log,
                                       stderr=subprocess.STDOUT)
        self.addCleanup(self.end, process)
        return process

    @staticmethod
    def end(process: subprocess.Popen) -> None:
        if process.poll() is None:
            process.kill()
        process.wait()

    def name_owner(self):
        try:
            reply = self.session.bus("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus.GetNameOwner", f"string:{APP_ID}")
        except subprocess.CalledProcessError:
            return None  # nobody holds it yet
        return re.search(r'string "(:[\d.]+)"', reply).group(1)

    def meters(self):
        return [window for window in self.session.windows() if window.app_id == APP_ID]

    def watch_the_bus(self) -> Path:
        """Every message on the session bus, from now on, into a file."""
        log = self.log_dir / "bus.log"
        with open(log, "w") as out:
            monitor = subprocess.Popen(["dbus-monitor", "--address",
                                        self.session.env["DBUS_SESSION_BUS_ADDRESS"]],
                                       env=self.session.env, stdout=out,
                                       stderr=subprocess.STDOUT)
        self.addCleanup(self.end, monitor)
        # It says so on the bus when it has become a monitor.
        wait_for("the bus monitor", lambda: "member=NameLost" in log.read_text(), deadline_s=30)
        return log

    def test_a_second_start_ends_with_status_0_and_asks_the_running_meter_back(self):
        if COMPOSITOR == "kwin":
            # kwin minimizes on its own request and says so; sway ignores minimize and weston's
            # scene graph does not tell.
            # Asked again until it holds: kwin lists the window a moment before it shows it.
            def minimized():
                self.session.minimize(APP_ID)
                return [window.minimized for window in self.meters()] == [True]

            wait_for("kwin to minimize the meter", minimized, deadline_s=30)
        bus_log = self.watch_the_bus()
        started = time.monotonic()
        second = self.start("second")
        try:
            second.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("the second start still runs after 30 s, a meter of its own")
        took = time.monotonic() - started
        self.assertEqual(second.returncode, 0, (self.log_dir / "second.log").read_text())
        self.assertEqual((self.log_dir / "second.log").read_text(), "")

        # Asked by the second start, answered by the running meter. The second start ends on
        # the answer, which the monitor may write to its file a moment later.
        def answered() -> Optional[str]:
            messages = bus_log.read_text()
            for caller, serial in ACTIVATE.findall(messages):
                if re.search(rf"method return .* sender={re.escape(self.holder)} -> "
                             rf"destination={re.escape(caller)} serial=\d+ "
                             rf"reply_serial={serial}\n", messages):
                    return messages
            return None

        messages = wait_for("the running meter's answer to the activation on the bus", answered,
                            deadline_s=10)
        self.assertEqual(len(ACTIVATE.findall(messages)), 1, messages)
        self.assertIsNone(self.first.poll(), "the running meter goes on")
        self.assertEqual(self.name_owner(), self.holder)

        meters = self.meters()
        print(f"\n{COMPOSITOR}: the second start ended after {took:.3f} s; the running "
              f"meter's window as listed: {meters}", end=" ", flush=True)
        self.assertEqual(len(meters), 1, meters)
        if COMPOSITOR == "sway":
            self.assertTrue(meters[0].visible, meters)
        if COMPOSITOR == "kwin":
            # Minimized or not, the window keeps its entry in kwin's task bar: the way back.
            self.assertTrue(meters[0].in_task_bar, meters)
