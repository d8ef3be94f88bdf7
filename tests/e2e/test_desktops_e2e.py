"""The meter on each desktop of the matrix (desktop_rooms.ROOMS; the room's name in
TIDEWATCH_E2E_ROOM): it opens in the work area, clear of the panel; its title drags it; every
minimize, by its glyph or asked of the window manager, leaves it iconic with a named entry in
the task bar, which brings it back in place."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path
from typing import Optional

import meter_layout
from desktop_rooms import ROOMS, room_session
from meter_run import Meter
from screenshot import region_rows, save_rows
from xsession import Geometry, wait_for, wait_for_reading

ROOM = ROOMS.get(os.environ.get("TIDEWATCH_E2E_ROOM", ""))
GLYPH_MINIMIZES = int(os.environ.get("TIDEWATCH_E2E_MINIMIZES", "20"))
MANAGER_MINIMIZES = 5
TITLE = "Tidewatch: Loopback"
# How long the task bar shows the same entry before the test takes it for the entry: marco
# draws a minimize as a frame shrinking over the screen, the task bar's row included.
ENTRY_SETTLED_S = 0.2


def start_position(work: Geometry) -> tuple[float, float]:
    """Where the window's outer corner goes: 10 twips from the work area's right edge and 20
    from its bottom."""
    return (work.x + work.width - meter_layout.OUTER_WIDTH - 10 / 15,
            work.y + work.height - meter_layout.OUTER_HEIGHT - 20 / 15)


def changed_box(before: list[bytes], after: list[bytes]) -> Optional[tuple[int, int, int, int]]:
    """The smallest rectangle (left, top, right, bottom) holding every pixel that differs
    between two pictures of the same region; None where none does."""
    xs, ys = [], []
    for y, (old, new) in enumerate(zip(before, after)):
        if old == new:
            continue
        for x in range(0, len(new) // 3):
            if old[3 * x:3 * x + 3] != new[3 * x:3 * x + 3]:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


class MeterInARoom(unittest.TestCase):

    meter_program = os.environ.get("TIDEWATCH_E2E_METER", "")
    artifacts = Path(os.environ.get("TIDEWATCH_E2E_ARTIFACTS", "e2e"))

    def setUp(self):
        if ROOM is None:
            self.fail(f"no room {os.environ.get('TIDEWATCH_E2E_ROOM')!r}; the rooms: "
                      f"{', '.join(ROOMS)}")
        config = tempfile.mkdtemp(prefix="tw-e2e-room-")
        self.addCleanup(shutil.rmtree, config, True)
        self.session = room_session(ROOM, Path(config))
        self.addCleanup(self.session.close)
        self.log_dir = self.artifacts / f"desktop-{ROOM.name}"
        self.meter = Meter(self.session, self.meter_program,
                           self.log_dir / f"{self.id().split('.')[-1]}.log")
        self.addCleanup(self.meter.stop)
        self.window = self.meter.window
        self.wait_placed()

    # --- what the test sees --------------------------------------------------------------

    def wait_placed(self) -> Geometry:
        """Waits for the window at its start position in the work area the manager publishes."""
        def placed():
            work = self.session.work_area_or_screen()
            x, y = start_position(work)
            at = self.meter.geometry()
            return at if abs(at.x - x) <= 1 and abs(at.y - y) <= 1 else None

        try:
            return wait_for("the window at its start position in the work area", placed,
                            deadline_s=20)
        except AssertionError as error:
            raise AssertionError(f"{error}: at {self.meter.geometry()}, work area "
                                 f"{self.session.work_area_or_screen()}") from None

    def titled_and_shown(self) -> tuple[Geometry, Optional[list[bytes]]]:
        """Waits for the title to name the interface, the name an entry must carry, and returns
        the window's place and the task bar as it is while the window is shown (None where the
        room has no task bar)."""
        wait_for("the title to name the interface",
                 lambda: self.session.tool("xdotool", "getwindowname",
                                           self.window).strip() == TITLE)
        return self.meter.geometry(), self.task_bar_rows() if ROOM.task_bar else None

    def task_bar_rows(self) -> list[bytes]:
        """The screen below the work area, where the room's task bar lies."""
        work = self.session.work_area_or_screen()
        top = work.y + work.height
        return region_rows(self.session.display, self.session.env, 0, top,
                           self.session.screen[0], self.session.screen[1] - top)

    def entry(self, shown: list[bytes]) -> Optional[tuple[int, int]]:
        """The middle of what the task bar shows now that it did not while the window was
        shown, on the screen: the window's entry, the one window of the desktop."""
        box = changed_box(shown, self.task_bar_rows())
        if box is None:
            return None
        work = self.session.work_area_or_screen()
        return (box[0] + box[2]) // 2, work.y + work.height + (box[1] + box[3]) // 2

    def settled_entry(self, shown: list[bytes]) -> Optional[tuple[int, int]]:
        """The entry once the task bar has shown it unchanged for ENTRY_SETTLED_S."""
        seen = {"entry": None, "since": time.monotonic()}

        def settled():
            now = self.entry(shown)
            if now != seen["entry"]:
                seen.update(entry=now, since=time.monotonic())
                return None
            return now if now and time.monotonic() - seen["since"] >= ENTRY_SETTLED_S else None

        return wait_for("an entry in the task bar", settled, deadline_s=5)

    def minimized_state(self) -> Optional[str]:
        """None when the window is iconic, listed among the manager's clients and in no
        skip-taskbar state; otherwise what is wrong."""
        state, net = self.session.wm_state(self.window), self.session.net_wm_state(self.window)
        clients = self.session.xprop("-root", "_NET_CLIENT_LIST")
        if state != "Iconic":
            return f"WM_STATE {state}"
        if "_NET_WM_STATE_SKIP_TASKBAR" in net:
            return f"_NET_WM_STATE {sorted(net)}"
        if hex(int(self.window)) not in clients:
            return "not in _NET_CLIENT_LIST"
        return None

    def shown_state(self) -> Optional[str]:
        state, net = self.session.wm_state(self.window), self.session.net_wm_state(self.window)
        if state != "Normal" or self.session.map_state(self.window) != "IsViewable":
            return f"WM_STATE {state}"
        if "_NET_WM_STATE_SKIP_TASKBAR" not in net:
            return f"_NET_WM_STATE {sorted(net)}"
        return None

    def manager_offers_minimize(self) -> bool:
        """Whether the manager lets the shown window be minimized by its own means. mutter does
        not for a window it lists in no task bar, which would have no way back; the glyph's
        minimize, which gives it an entry first, is the only one there."""
        allowed = self.session.xprop("-id", self.window, "_NET_WM_ALLOWED_ACTIONS")
        return "not found" in allowed or "_NET_WM_ACTION_MINIMIZE" in allowed

    def hidden(self, window: str) -> bool:
        """Whether the window is out of sight: iconic, or unmapped by the manager."""
        return (self.session.wm_state(window) == "Iconic" or
                self.session.map_state(window) != "IsViewable")

    def showing_desktop(self) -> Optional[bool]:
        """The manager's own word on show desktop (root _NET_SHOWING_DESKTOP); None before it
        has any."""
        value = self.session.xprop("-root", "_NET_SHOWING_DESKTOP").partition("=")[2].strip()
        return value == "1" if value else None

    def show_desktop(self, on: bool) -> None:
        """Asks the manager for show desktop, or out of it, as a panel's button does (a client
        message to the root window), and waits for the manager to say it did."""
        self.session.tool("wmctrl", "-k", "on" if on else "off")
        wait_for(f"_NET_SHOWING_DESKTOP {int(on)}", lambda: self.showing_desktop() is on,
                 deadline_s=10)

    def another_window(self) -> str:
        """An ordinary window, listed in the task bar, away from the meter."""
        work = self.session.work_area_or_screen()
        other = self.session.spawn(["xlogo", "-geometry", f"200x150+{work.x + 50}+{work.y + 50}"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        return wait_for("the other window shown", lambda: (self.session.tool(
            "xdotool", "search", "--onlyvisible", "--class", "xlogo").split() or [None])[0])

    def wait_right(self, what: str, wrong, deadline_s: float = 10) -> None:
        """Waits for wrong() to find nothing wrong; a timeout says what was."""
        last = [None]

        def right():
            last[0] = wrong()
            return last[0] is None

        try:
            wait_for(what, right, deadline_s=deadline_s)
        except AssertionError as error:
            raise AssertionError(f"{error}: {last[0]}") from None

    # --- the tests -----------------------------------------------------------------------

    def test_opens_in_the_work_area_and_drags_by_its_title(self):
        work, at = self.session.work_area_or_screen(), self.meter.geometry()
        self.assertGreaterEqual(at.x, work.x)
        self.assertGreaterEqual(at.y, work.y)
        self.assertLessEqual(at.x + at.width, work.x + work.width)
        self.assertLessEqual(at.y + at.height, work.y + work.height, "under the panel")
        grab = (at.x + meter_layout.TITLE_GRAB[0], at.y + meter_layout.TITLE_GRAB[1])
        self.session.drag(*grab, -300, -200, steps=10)
        wait_for_reading("the window dragged by (-300, -200)", self.meter.geometry,
                         lambda now: (now.x, now.y) == (at.x - 300, at.y - 200), deadline_s=10)

    def test_every_minimize_is_iconic_with_a_named_entry_that_restores_it_in_place(self):
        session = self.session
        before, shown = self.titled_and_shown()
        glyph = meter_layout.centre(meter_layout.MINIMIZE_GLYPH)
        away = (session.screen[0] // 2, session.screen[1] // 3)
        attempts = [("glyph", n) for n in range(1, GLYPH_MINIMIZES + 1)] + \
            [("manager", n) for n in range(1, MANAGER_MINIMIZES + 1)]
        for how, attempt in attempts:
            with self.subTest(how=how, minimize=attempt):
                if how == "glyph":
                    session.pointer_to(before.x + glyph[0], before.y + glyph[1])
                    session.button("click")
                else:
                    if not self.manager_offers_minimize():
                        continue
                    session.tool("xdotool", "windowminimize", self.window)
                entry = None
                if shown is not None:
                    try:
                        entry = self.settled_entry(shown)
                    except AssertionError:
                        save_rows(self.task_bar_rows(),
                                  self.log_dir / f"no-entry-{how}-{attempt}.png")
                        raise
                self.wait_right("the window iconic and listed", self.minimized_state)
                self.assertEqual(session.tool("xdotool", "getwindowname", self.window).strip(),
                                 TITLE)
                if entry is not None:
                    session.pointer_to(*entry)
                    session.button("click")
                else:
                    session.tool("xdotool", "windowactivate", self.window)
                self.wait_right("the window shown again, without an entry", self.shown_state)
                after = self.meter.geometry()
                self.assertEqual((after.x, after.y), (before.x, before.y))
                session.pointer_to(*away)  # off the entry and the glyph, for the next click
                if shown is not None:
                    wait_for("the entry to go", lambda: self.entry(shown) is None,
                             deadline_s=10)

    def test_a_second_start_brings_the_minimized_meter_back_in_place(self):
        session = self.session
        before = self.meter.geometry()
        glyph = meter_layout.centre(meter_layout.MINIMIZE_GLYPH)
        session.pointer_to(before.x + glyph[0], before.y + glyph[1])
        session.button("click")
        self.wait_right("the window iconic and listed", self.minimized_state)
        second = subprocess.run([self.meter_program], env=session.env, capture_output=True,
                                text=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.wait_right("the window shown again, without an entry", self.shown_state)
        after = self.meter.geometry()
        self.assertEqual((after.x, after.y), (before.x, before.y))
        self.assertIsNone(self.meter.process.poll(), "the running meter goes on")

    def test_a_skip_taskbar_state_put_back_on_the_iconic_window_is_taken_off_again(self):
        # marco now and then puts the skip-taskbar state back on the window once it is back
        # minimized, and the task bar drops the entry. The test has the manager do so, asked as
        # another client would, while the window is iconic and listed. tint2 and lxpanel would
        # not list the window again, as they follow no state change of a window they dropped;
        # their manager never puts the state back.
        if not ROOM.puts_skip_taskbar_back:
            self.skipTest(f"{ROOM.name} puts no skip-taskbar state back")
        session = self.session
        before, shown = self.titled_and_shown()
        glyph = meter_layout.centre(meter_layout.MINIMIZE_GLYPH)
        session.pointer_to(before.x + glyph[0], before.y + glyph[1])
        session.button("click")
        self.wait_right("the window iconic and listed", self.minimized_state)
        session.tool("wmctrl", "-i", "-r", self.window, "-b", "add,skip_taskbar")
        self.wait_right("the skip-taskbar state taken off again", self.minimized_state)
        if shown is not None:
            session.pointer_to(*self.settled_entry(shown))
            session.button("click")
        else:
            session.tool("xdotool", "windowactivate", self.window)
        self.wait_right("the window shown again, without an entry", self.shown_state)
        after = self.meter.geometry()
        self.assertEqual((after.x, after.y), (before.x, before.y))

    def test_show_desktop_hides_it_as_the_manager_hides_others_and_it_comes_back_in_place(self):
        session = self.session
        if "_NET_SHOWING_DESKTOP" not in session.xprop("-root", "_NET_SUPPORTED"):
            self.skipTest(f"{ROOM.name} offers no show desktop")
        other = self.another_window()
        before = self.meter.geometry()
        meter_hides = ROOM.show_desktop == "hides"
        for way_out in ("leave show desktop", "activate the other window"):
            with self.subTest(way_out=way_out):
                self.show_desktop(True)
                if ROOM.show_desktop != "none":
                    wait_for("the other window hidden", lambda: self.hidden(other), deadline_s=10)
                self.assertFalse(ROOM.show_desktop == "none" and self.hidden(other),
                                 f"{ROOM.name} hides windows for show desktop")
                self.wait_right(f"the meter {'hidden' if meter_hides else 'shown'}",
                                lambda: None if self.hidden(self.window) == meter_hides else
                                f"WM_STATE {session.wm_state(self.window)}, "
                                f"{session.map_state(self.window)}")
                # The meter taking it for a minimize of its own (withdrawn and mapped again)
                # ends show desktop for every window, and leaves the meter minimized.
                self.assertTrue(self.showing_desktop(), "show desktop ended by the meter")
                if way_out == "leave show desktop":
                    self.show_desktop(False)
                else:
                    session.tool("xdotool", "windowactivate", other)
                    wait_for("the other window shown", lambda: not self.hidden(other))
                    # Where the manager leaves the meter out of sight, it is listed: the user's
                    # way back is its entry.
                    self.wait_right("the meter shown, or minimized and listed",
                                    lambda: self.shown_state() and self.minimized_state())
                    if self.minimized_state() is None:
                        session.tool("xdotool", "windowactivate", self.window)
                    if self.showing_desktop():
                        self.show_desktop(False)
                self.wait_right("the meter shown again, without an entry", self.shown_state)
                after = self.meter.geometry()
                self.assertEqual((after.x, after.y), (before.x, before.y))
                wait_for("the other window shown", lambda: not self.hidden(other))
