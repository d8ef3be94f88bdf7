"""The meter under dark desktop themes (a qt6ct dark colour scheme, and Adwaita-dark through
Qt's GTK platform theme): its window is pixel for pixel the window under the default palette."""

import tempfile
from pathlib import Path

from meter_run import Meter, MeterTestCase
from netns import KernelCounters, total_text
from screenshot import region_rows, save_rows
from xsession import XSession

QT6CT_SCHEME = "/usr/share/qt6ct/colors/darker.conf"


class DarkThemes(MeterTestCase):

    def setUp(self):
        # Each case starts a meter of its own on the same desktop; none is started here.
        self.session = XSession()
        self.addCleanup(self.session.close)
        config = tempfile.TemporaryDirectory()
        self.addCleanup(config.cleanup)
        self.config_home = Path(config.name)
        (self.config_home / "qt6ct").mkdir()
        (self.config_home / "qt6ct" / "qt6ct.conf").write_text(
            f"[Appearance]\ncolor_scheme_path={QT6CT_SCHEME}\ncustom_palette=true\n"
            "style=Fusion\n")

    def window_pixels(self, name: str, env: dict) -> list[bytes]:
        meter = Meter(self.session, self.meter_program, self.artifacts / f"dark-{name}.log", env)
        try:
            received, sent = KernelCounters.read().totals()
            # The totals of the namespace, and the rates after the meter's first tick, so that
            # every case shows the same texts.
            meter.wait_labels("the totals and the first rates",
                              lambda shown: shown["lblSent"] == total_text(sent) and
                              shown["lblRecv"] == total_text(received) and
                              shown["Label10"] != "0,0" and shown["Label8"] != "0,0")
            geometry = meter.geometry()
            rows = region_rows(self.session.display, self.session.env, geometry.x, geometry.y,
                               geometry.width, geometry.height)
            save_rows(rows, self.artifacts / f"dark-{name}.png")
            return rows
        finally:
            meter.stop()

    def test_dark_themes_change_no_pixel(self):
        default = self.window_pixels("default", {})
        themes = {
            "qt6ct": {"QT_QPA_PLATFORMTHEME": "qt6ct", "XDG_CONFIG_HOME": str(self.config_home)},
            # GTK, which the theme starts inside the meter, would put an application of its own
            # for the same process on the accessibility bus, where the test looks for Qt's.
            "adwaita-dark": {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark",
                             "NO_AT_BRIDGE": "1"},
        }
        for name, env in themes.items():
            with self.subTest(name):
                shown = self.window_pixels(name, env)
                differing = sum(a != b for row, other in zip(default, shown)
                                for a, b in zip(row, other))
                self.assertEqual(differing, 0, f"{differing} colour bytes differ under {name}")
                self.assertEqual(len(shown), len(default))
