"""Start-up when the reader cannot be created, under Wine: the Abort/Retry/Ignore box comes
before the window, the probe reads it and presses its buttons, and the window then opens as
the answer decides."""

import os
import re
import unittest

import meter_layout
from wine_desktop import stop
from wine_meter import WineMeterTestCase
from xsession import SCREEN_HEIGHT, SCREEN_WIDTH, wait_for

ABORT, RETRY, IGNORE = 3, 4, 5  # the system's IDABORT, IDRETRY and IDIGNORE
HIDDEN_LABELS = {"Label5": meter_layout.on_window(2520, 1440, 2655, 255),
                 "Label6": meter_layout.on_window(0, 1440, 2655, 255)}


class ReaderCannotBeCreated(WineMeterTestCase):
    meter_program = os.environ.get("TIDEWATCH_WINE_READER_FAILURE", "")

    def setUp(self):
        self.probe = self.desktop.probe
        self.session = self.desktop.session
        self.program = os.path.basename(self.meter_program)
        self.process = self.start_meter()
        self.addCleanup(stop, self.process)

    def answer_error_box(self, button: int) -> None:
        boxes = wait_for("the load-error box", lambda: self.probe.dialogs(self.program) or
                         (self.process.poll() is not None and []), deadline_s=30)
        self.assertEqual(len(boxes), 1, boxes)
        box = boxes[0]
        self.assertIsNone(self.probe.window(self.program), "the window before the answer")
        self.assertEqual(box["title"], "Error")
        self.assertEqual(len(box["texts"]), 1, box)
        self.assertRegex(box["texts"][0], re.compile(
            r"\AError -?\d+: the interface table cannot be reached\r\nin Form_Load\r\n"
            r"The error occured at line: 0\Z"))
        self.assertTrue(box["icon"], box)
        self.assertEqual([(b["id"], b["default"]) for b in box["buttons"]],
                         [(ABORT, True), (RETRY, False), (IGNORE, False)])
        self.assertTrue(self.probe.ask("press", box["hwnd"], button)["pressed"])
        wait_for("the box to close", lambda: all(
            d["hwnd"] != box["hwnd"] for d in self.probe.dialogs(self.program)))

    def hidden_texts(self, window: dict) -> dict[str, str]:
        texts = {}
        for name, rect in HIDDEN_LABELS.items():
            control = self.control_at(window, rect, "Static")
            self.assertIsNotNone(control, name)
            self.assertFalse(control["visible"], name)
            texts[name] = control["text"]
        return texts

    def test_abort_opens_the_window_at_its_designed_place(self):
        self.answer_error_box(ABORT)
        window = self.desktop.wait_window(self.program, self.process)
        self.assertEqual(window["rect"], [0, 0, meter_layout.OUTER_WIDTH,
                                          meter_layout.OUTER_HEIGHT])
        labels = self.labels()
        self.assertEqual(labels["lblType"], "Tidewatch:")
        self.assertEqual((labels["lblSent"], labels["lblRecv"]), ("", ""))
        self.assertEqual(self.hidden_texts(window), {"Label5": "0", "Label6": "0"})

    def test_retry_asks_again_and_ignore_goes_on_without_a_reader(self):
        self.answer_error_box(RETRY)
        self.answer_error_box(IGNORE)
        window = self.desktop.wait_window(self.program, self.process)
        # Placed in the corner all the same: 10 and 20 twips short of the screen's edges.
        x, y, width, height = window["rect"]
        self.assertAlmostEqual(x, SCREEN_WIDTH - width - 10 / 15, delta=1)
        self.assertAlmostEqual(y, SCREEN_HEIGHT - height - 20 / 15, delta=1)
        labels = self.labels()
        self.assertEqual(labels["lblType"], "Tidewatch: Tidewatch:")
        self.assertEqual((labels["lblSent"], labels["lblRecv"]), ("", ""))
        self.assertEqual(self.hidden_texts(window), {"Label5": "", "Label6": ""})
        self.assertIsNone(self.process.poll())


if __name__ == "__main__":
    unittest.main()
