"""The Windows meter under the user's settings: a system DPI of 144 (LogPixels), and number
separators of the user's regional settings (a point for grouping, a comma for decimals)."""

import re
import unittest

import netns
from netns import KernelCounters
from test_meter_under_wine import UPLOAD_RATE, WindowPlacement
from wine_meter import WineMeterTestCase

VETH_BEFORE_START = 1_234_567


class AtHighDpi(WindowPlacement, WineMeterTestCase):
    dpi = 144

    def before_meter_starts(self):
        netns.send_out_of_veth(VETH_BEFORE_START)

    def test_window_and_controls_scale_with_the_dpi(self):
        self.check_opened_window()
        received, sent = KernelCounters.read().totals()
        shown = self.wait_labels("the totals", lambda labels: labels["lblSent"] != "")
        self.assertEqual(shown["lblType"], "Tidewatch: Loopback")
        self.assertEqual((shown["lblRecv"], shown["lblSent"]),
                         (netns.total_text(received), netns.total_text(sent)))


class UnderPointGrouping(WineMeterTestCase):
    # The user's own separators in the Region settings; Wine 8 answers GetLocaleInfoEx for
    # LOCALE_NAME_USER_DEFAULT from these values while the locale itself stays the same.
    settings = {"Control Panel\\International": {"sThousand": ".", "sDecimal": ","}}

    def before_meter_starts(self):
        netns.send_out_of_veth(VETH_BEFORE_START)

    def test_totals_and_rates_use_the_users_separators(self):
        system = self.probe.ask("system")
        self.assertEqual((system["thousand"], system["decimal"]), (".", ","), system)

        def with_points(total):
            return netns.total_text(total).replace(",", ".")

        received, sent = KernelCounters.read().totals()
        expected = {"lblRecv": with_points(received), "lblSent": with_points(sent)}
        self.assertIn(".", expected["lblSent"])
        self.wait_labels(f"the totals {expected}",
                         lambda labels: all(labels[k] == v for k, v in expected.items()))

        shown, upload = self.labels_under_upload(UPLOAD_RATE, "0,0")
        for name in ("Label10", "Label7", "Label9", "Label8"):
            self.assertRegex(shown[name], r"^\d{1,3}(\.\d{3})*,\d$", name)
        rate = float(shown["Label10"].replace(".", "").replace(",", "."))
        kb_per_second = upload.sent / upload.seconds / 1000
        self.assertGreater(rate, kb_per_second * 0.7, shown)
        self.assertLess(rate, kb_per_second * 1.3, shown)
        self.assertEqual(shown["Label9"], "0,0", shown)
        self.assertTrue(re.fullmatch(r"[1-9]\d*,\d|0,[1-9]", shown["Label7"]), shown)


if __name__ == "__main__":
    unittest.main()
