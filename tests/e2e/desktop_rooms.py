"""The desktops the meter is tried on: each room is a window manager, with the panel its desktop
brings where it has one, on a private Xvfb. A room knows how to start its desktop and where
its task bar lies; the tests find the meter's entry there by what changes when it minimizes."""

import os
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

from screenshot import region_rows
from xsession import XSession, wait_for

CONFIGS = Path(__file__).resolve().parent / "desktops"
TINT2RC = Path(__file__).resolve().parent / "tint2rc"


@dataclass(frozen=True)
class Room:
    name: str
    manager: list[str]
    # The programs the room runs, beyond Xvfb and the X tools; the room fails where one is
    # missing on a machine that should run it.
    programs: tuple[str, ...]
    # Starts the room's panel, given the session and the folder of the run's configuration;
    # None where the window manager keeps its own task bar or there is none.
    panel: Optional[Callable[[XSession, Path], None]] = None
    # Whether the desktop lists windows in a task bar (its panel's, or the manager's own).
    task_bar: bool = False
    # Files the room's programs read, written into the run's configuration folder.
    config: dict[str, Path] = field(default_factory=dict)
    # Files the room's programs read from the home folder alone, where they also write their
    # defaults (fluxbox): the room then has a home of its own, in the run's folder.
    home: dict[str, Path] = field(default_factory=dict)
    env: dict[str, str] = field(default_factory=dict)
    # Whether the manager now and then puts the skip-taskbar state back on the window once it
    # is back minimized (marco): the room then also tries the meter taking it off again.
    puts_skip_taskbar_back: bool = False
    # What the manager's show desktop does: "hides" every window; "hides-listed" hides only the
    # windows task bars list, and so not the shown meter (xfwm4); "none" hides no window (kwin 5
    # in the room, which has no desktop window of a desktop shell).
    show_desktop: str = "hides"


def _kwin_show_desktop() -> str:
    """kwin 5 (Debian 12) hides no window for show desktop without a desktop shell; kwin 6
    (Debian 13) hides them all. The installed package tells, without a display to ask kwin."""
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "kwin-x11"],
                             capture_output=True, text=True, timeout=30).stdout
    major = version.split(":")[-1].split(".")[0]
    return "none" if major == "5" else "hides"


def _spawn_quiet(session: XSession, args: list[str], log: str,
                 extra_env: Optional[dict] = None) -> None:
    with open(os.path.join(session.runtime_dir, log), "w") as out:
        session.spawn(args, extra_env, stdout=out, stderr=subprocess.STDOUT)


def _panel_strut(session: XSession, what: str) -> None:
    """Waits for the window manager to take a bottom panel off the work area."""
    wait_for(f"{what}'s strut in the work area",
             lambda: (area := session.work_area_or_screen()) and area.y + area.height < session.screen[1], deadline_s=60)


def tint2(session: XSession, _: Path) -> None:
    _spawn_quiet(session, ["tint2", "-c", str(TINT2RC)], "tint2.log")
    _panel_strut(session, "tint2")


def lxpanel(session: XSession, _: Path) -> None:
    _spawn_quiet(session, ["lxpanel", "--profile", "tidewatch"], "lxpanel.log")
    _panel_strut(session, "lxpanel")


def _panel_drawn(session: XSession, what: str) -> None:
    """Waits for the bar below the work area to show its applets (more than its background's
    one colour) and to stay the same for a moment: a panel that reserves its room before it
    draws would otherwise change on its own while a test looks for the meter's entry there."""
    last: list = [None]

    def drawn():
        area = session.work_area_or_screen()
        top = area.y + area.height
        rows = region_rows(session.display, session.env, 0, top, session.screen[0],
                           session.screen[1] - top)
        steady, last[0] = rows == last[0], rows
        return steady and len({row[i:i + 3] for row in rows for i in range(0, len(row), 3)}) > 1

    wait_for(f"{what} drawn", drawn, deadline_s=60, every_s=0.25)


def mate_panel(session: XSession, _: Path) -> None:
    _spawn_quiet(session, ["mate-panel", "--sm-client-disable"], "mate-panel.log")
    _panel_strut(session, "mate-panel")
    _panel_drawn(session, "mate-panel")


def xfce4_panel(session: XSession, _: Path) -> None:
    _spawn_quiet(session, ["xfce4-panel", "--disable-wm-check"], "xfce4-panel.log")
    _panel_strut(session, "xfce4-panel")


ROOMS = {room.name: room for room in [
    Room("mutter", ["mutter", "--x11", "--replace", "--sm-disable"], ("mutter",)),
    Room("kwin", ["kwin_x11", "--replace"], ("kwin_x11",),
         env={"QT_QPA_PLATFORM": "xcb", "KWIN_COMPOSE": "N"}, show_desktop=_kwin_show_desktop()),
    Room("xfwm4", ["xfwm4", "--replace", "--compositor=off", "--sm-client-disable"],
         ("xfwm4", "xfce4-panel"), panel=xfce4_panel, task_bar=True,
         config={"xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml":
                 CONFIGS / "xfce4-panel.xml"}, show_desktop="hides-listed"),
    # mate-panel reads its panels from the settings: the room's, in a keyfile of its own.
    Room("marco", ["marco", "--replace", "--no-composite", "--sm-disable"],
         ("marco", "mate-panel"), panel=mate_panel, task_bar=True,
         config={"glib-2.0/settings/keyfile": CONFIGS / "mate-panel.keyfile"},
         env={"GSETTINGS_BACKEND": "keyfile"}, puts_skip_taskbar_back=True),
    Room("muffin", ["muffin", "--x11", "--replace", "--sm-disable"], ("muffin",)),
    Room("openbox-tint2", ["openbox", "--sm-disable"], ("openbox", "tint2"), panel=tint2,
         task_bar=True),
    Room("openbox-lxpanel", ["openbox", "--sm-disable"], ("openbox", "lxpanel"),
         panel=lxpanel, task_bar=True,
         config={"lxpanel/tidewatch/panels/panel": CONFIGS / "lxpanel-panel"}),
    # Two managers that draw their own task bar.
    Room("icewm", ["icewm", "--replace"], ("icewm",), task_bar=True,
         config={"icewm/preferences": CONFIGS / "icewm-preferences"}),
    Room("fluxbox", ["fluxbox"], ("fluxbox",), task_bar=True,
         home={".fluxbox/init": CONFIGS / "fluxbox-init",
               ".fluxbox/style": CONFIGS / "fluxbox-style"}),
]}


def room_session(room: Room, config_root: Path, with_panel: bool = True,
                 **session_args) -> XSession:
    """A desktop of the room: its configuration written, its window manager started and, unless
    told otherwise, its panel."""
    config = config_root / "config"
    data = config_root / "data"
    home = config_root / "home"
    for folder, files in ((config, room.config), (home, room.home)):
        for target, source in files.items():
            path = (folder / target).resolve()
            path.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, path)
    env = {"XDG_CONFIG_HOME": str(config), "XDG_DATA_HOME": str(data),
           **({"HOME": str(home)} if room.home else {}),
           "XDG_DATA_DIRS": f"{data}:/usr/local/share:/usr/share",
           "GSETTINGS_BACKEND": "memory",
           **room.env}
    session = XSession(manager=room.manager, extra_env=env, **session_args)
    if with_panel and room.panel:
        try:
            room.panel(session, config)
        except BaseException:
            session.close()
            raise
    return session


if __name__ == "__main__":
    print(";".join(ROOMS), end="")  # for the build, which makes one test of each room
