"""Started where there is no display at all, the meter says so in one line and ends."""

import os
import subprocess
import tempfile
import unittest


class WithoutADisplay(unittest.TestCase):

    def test_one_line_and_a_failure_status(self):
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": runtime,
                   "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8"}
            # A generous deadline against a hang; a sound meter ends at once.
            result = subprocess.run([os.environ["TIDEWATCH_E2E_METER"]], env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=30)
        output = (result.stdout + result.stderr).splitlines()
        self.assertGreater(result.returncode, 0,
                           f"a failure status, not success or a signal: {result.returncode}")
        self.assertEqual(len(output), 1, f"exactly one line: {output}")
        self.assertTrue(output[0].strip())
