"""The Windows meter under the user's settings: a system DPI of 144 (LogPixels), and number
separators of the user's regional settings (a point for grouping, a comma for decimals; a
narrow no-break space, which the design face has no glyph for)."""

import re
import unittest

import meter_layout
import netns
from netns import KernelCounters
from screenshot import region_rows, save_rows
from test_meter_under_wine import UPLOAD_RATE, WindowPlacement
from wine_desktop import stop
from wine_meter import ARTIFACTS, WineMeterTestCase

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
    # The user's own separators in the Region settings; Wine (8 and 10) answers GetLocaleInfoEx for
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


NARROW_NO_BREAK_SPACE = "\u202f"
INTERNATIONAL = "Control Panel\\International"


class UnderNarrowSpaceGrouping(WineMeterTestCase):
    # French regional settings: digits grouped by a narrow no-break space.
    settings = {INTERNATIONAL: {"sThousand": NARROW_NO_BREAK_SPACE, "sDecimal": ","}}

    def before_meter_starts(self):
        netns.send_out_of_veth(VETH_BEFORE_START)

    def totals_grouped_by(self, separator: str) -> dict[str, str]:
        received, sent = KernelCounters.read().totals()
        return {name: netns.total_text(total).replace(",", separator)
                for name, total in (("lblRecv", received), ("lblSent", sent))}

    def totals_pixels(self, expected: dict[str, str]) -> dict[str, list[bytes]]:
        """The totals' pixels on the screen, once the labels' texts are `expected`."""
        self.wait_labels(f"the totals {expected}",
                         lambda labels: all(labels[k] == v for k, v in expected.items()))
        window = self.window()
        pixels = {}
        for name in expected:
            x, y, width, height = self.control_at(window, meter_layout.LABELS[name],
                                                  "Static")["rect"]
            pixels[name] = region_rows(self.session.display, self.session.env,
                                       window["rect"][0] + x, window["rect"][1] + y, width,
                                       height)
        return pixels

    def test_totals_are_drawn_with_spaces_and_keep_the_locale_separator_in_their_text(self):
        system = self.probe.ask("system")
        self.assertEqual(system["thousand"], NARROW_NO_BREAK_SPACE, system)
        # The window text, which screen readers read and the meter reads back, keeps the
        # locale's separator.
        grouped = self.totals_grouped_by(NARROW_NO_BREAK_SPACE)
        self.assertEqual(grouped["lblSent"].count(NARROW_NO_BREAK_SPACE), 2, grouped)
        drawn = self.totals_pixels(grouped)

        # The same totals under a plain space for grouping, in a meter started afresh.
        stop(self.process)
        self.assertEqual(self.desktop.wine(["reg", "add", f"HKCU\\{INTERNATIONAL}", "/v",
                                            "sThousand", "/d", " ", "/f"]), 0)
        self.process = self.start_meter()
        self.addCleanup(stop, self.process)
        self.desktop.wait_window(self.program, self.process)
        with_spaces = self.totals_pixels(self.totals_grouped_by(" "))
        for name in grouped:
            for label, rows in ((name, drawn[name]), (f"{name}-spaces", with_spaces[name])):
                save_rows(rows, ARTIFACTS / "narrow-space" / f"{label}.png")
            # Pixel for pixel: a missing-glyph box between the digit groups would show.
            self.assertEqual(drawn[name], with_spaces[name],
                             f"{name}: see {ARTIFACTS / 'narrow-space'}")


if __name__ == "__main__":
    unittest.main()
