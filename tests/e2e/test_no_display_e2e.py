"""Started where there is no display to run on, the meter says so in one line and ends."""

import os
import socket
import subprocess
import tempfile
import unittest


def answers(address) -> bool:
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(address)
            return True
        except OSError:
            return False


def silent_x_display() -> str:
    """A display name at which no X server listens, neither on its file nor its abstract socket."""
    for number in range(4242, 4342):
        path = f"/tmp/.X11-unix/X{number}"
        if not answers(path) and not answers("\0" + path):
            return f":{number}"
    raise unittest.SkipTest("every probed X display number is taken")


class WithoutADisplay(unittest.TestCase):

    def run_meter(self, display_env: dict) -> subprocess.CompletedProcess:
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": runtime,
                   "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8", **display_env}
            # A generous deadline against a hang; a sound meter ends at once.
            return subprocess.run([os.environ["TIDEWATCH_E2E_METER"]], env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=30)

    def test_one_line_and_a_failure_status(self):
        # No display named at all, and names at which nothing answers: a stale DISPLAY left
        # behind by a closed session is no more a display than a missing one.
        cases = {
            "nothing named": {},
            "X server gone": {"DISPLAY": silent_x_display()},
            "compositor gone": {"WAYLAND_DISPLAY": "wayland-gone"},
            "both gone": {"DISPLAY": silent_x_display(), "WAYLAND_DISPLAY": "wayland-gone"},
        }
        for name, display_env in cases.items():
            with self.subTest(name):
                result = self.run_meter(display_env)
                output = (result.stdout + result.stderr).splitlines()
                self.assertGreater(result.returncode, 0,
                                   f"a failure status, not success or a signal: "
                                   f"{result.returncode}")
                self.assertEqual(len(output), 1, f"exactly one line: {output}")
                self.assertTrue(output[0].strip())
