"""The meter where only a Wayland compositor answers (weston's headless backend): without Qt's
Wayland plugin one line and status 1; with it the window opens, shows the kernel's totals and
ends by its exit glyph."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from meter_run import Meter
from netns import KernelCounters, total_text
from xsession import XSession, wait_for

PLATFORMS = Path("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms")
SOCKET = "wayland-meter"


class OnlyWayland(unittest.TestCase):
    program = os.environ.get("TIDEWATCH_E2E_METER", "")

    def setUp(self):
        # The session gives the accessibility bus; the meter is not told of its X server.
        self.session = XSession()
        self.addCleanup(self.session.close)
        self.session.spawn(["weston", "--backend=headless-backend.so", f"--socket={SOCKET}",
                            "--idle-time=0"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        wait_for("the compositor's socket",
                 lambda: Path(self.session.runtime_dir, SOCKET).is_socket(), deadline_s=30)
        self.wayland_env = {"DISPLAY": "", "WAYLAND_DISPLAY": SOCKET}

    def test_without_the_plugin_one_line_and_status_1(self):
        # Qt's own plugin folder with every platform but Wayland's, in a mount namespace.
        with tempfile.TemporaryDirectory() as folder:
            for plugin in PLATFORMS.glob("*.so"):
                if "wayland" not in plugin.name:
                    shutil.copy(plugin, folder)
            run = subprocess.run(
                ["unshare", "--mount", "sh", "-c", 'mount --bind "$1" "$2" && exec "$3"', "-",
                 folder, str(PLATFORMS), self.program],
                env={**self.session.env, **self.wayland_env}, capture_output=True, text=True,
                timeout=30)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stdout, "")
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertIn("qt6-wayland", lines[0])
        self.assertIn("X session", lines[0])

    def test_with_the_plugin_the_window_shows_the_totals_and_ends_by_its_glyph(self):
        process = self.session.spawn([self.program], {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                                                      **self.wayland_env},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        meter = Meter.attach(self.session, process, "")
        self.addCleanup(meter.stop)
        received, sent = KernelCounters.read().totals()
        shown = meter.wait_labels("the totals of the namespace",
                                  lambda labels: labels["lblSent"] == total_text(sent) or
                                  process.poll() is not None)
        self.assertIsNone(process.poll(), "the meter runs on the compositor")
        self.assertEqual(shown["lblRecv"], total_text(received))
        # No pointer comes with a headless compositor: the glyph is pressed through its
        # accessible action, the route a screen reader's user takes.
        subprocess.run([sys.executable, "-c", PRESS_EXIT, str(process.pid)],
                       env=self.session.env, check=True, timeout=30)
        wait_for("the meter to end", lambda: process.poll() is not None, deadline_s=30)
        self.assertEqual(process.returncode, 0)


PRESS_EXIT = """
import sys, pyatspi
pid = int(sys.argv[1])
def find(node):
    if node.name == "Exit":
        return node
    for index in range(node.childCount):
        found = find(node.getChildAtIndex(index))
        if found is not None:
            return found
desktop = pyatspi.Registry.getDesktop(0)
for index in range(desktop.childCount):
    application = desktop.getChildAtIndex(index)
    if application is not None and application.get_process_id() == pid:
        glyph = find(application)
        actions = glyph.queryAction()
        actions.doAction(0)
        sys.exit(0)
sys.exit(3)
"""
