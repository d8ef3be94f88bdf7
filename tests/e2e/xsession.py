"""A private desktop for one test run: Xvfb on a free display, openbox as window manager and a
session D-Bus for the accessibility bus, plus the X queries and input the tests need."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from typing import Callable, Optional, TypeVar

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024

T = TypeVar("T")


def wait_for(what: str, probe: Callable[[], Optional[T]], deadline_s: float = 60.0,
             every_s: float = 0.05) -> T:
    """Polls probe until it returns something other than None or False."""
    end = time.monotonic() + deadline_s
    last = None
    while True:
        try:
            last = probe()
        except (subprocess.CalledProcessError, OSError) as error:
            last, failure = None, error
        else:
            failure = None
        if last is not None and last is not False:
            return last
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}" +
                                 (f" (last error: {failure})" if failure else ""))
        time.sleep(every_s)


def end_processes(processes: list[subprocess.Popen]) -> None:
    """Ends the processes a session started, the last started first: each is asked to end and,
    after 5 s, killed."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def wait_for_reading(what: str, read: Callable[[], Optional[T]], accept: Callable[[T], bool],
                     deadline_s: float = 60.0, every_s: float = 0.05) -> T:
    """Polls read() until it gives a reading, not None, that accept takes, and returns that
    reading; a timeout names the last reading."""
    last: list = [None]

    def probe():
        last[0] = read()
        return last[0] if last[0] is not None and accept(last[0]) else None

    try:
        return wait_for(what, probe, deadline_s=deadline_s, every_s=every_s)
    except AssertionError as error:
        raise AssertionError(f"{error}; last read: {last[0]}") from None


def missing_programs(*more: str) -> list[str]:
    """The desktop's programs, and those named, that are not installed."""
    return [p for p in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xwd",
                        "dbus-daemon", *more) if shutil.which(p) is None]


def why_programs_missing(*more: str) -> Optional[str]:
    """A test's reason to skip where missing_programs(*more) names any; None where none."""
    missing = missing_programs(*more)
    return f"missing programs: {', '.join(missing)}" if missing else None


@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int


class XSession:

    def __init__(self, with_bus: bool = True, nested: Optional[tuple[int, int]] = None,
                 manager: Optional[list[str]] = None,
                 screen: tuple[int, int] = (SCREEN_WIDTH, SCREEN_HEIGHT),
                 extra_env: Optional[dict] = None,
                 screen_commands: tuple[list[str], ...] = ()):
        """nested: the desktop is an Xephyr server of that size inside the Xvfb, which, unlike
        Xvfb, can change its screen's size while clients run (xrandr -s). manager: the window
        manager's command, openbox's by default; another one starts once the session bus is
        there, which the desktops' own managers need. extra_env: for every program of the
        session, the window manager's too. screen_commands: run on the display before anything
        else starts (xrandr --setmonitor, say)."""
        self.runtime_dir = tempfile.mkdtemp(prefix="tw-e2e-runtime-")
        os.chmod(self.runtime_dir, 0o700)
        self._processes: list[subprocess.Popen] = []
        self.screen = screen
        try:
            self._start(with_bus, nested, manager, extra_env, screen_commands)
        except BaseException:
            self.close()  # what did start ends with the failure
            raise

    def _start(self, with_bus, nested, manager, extra_env, screen_commands) -> None:
        self.display = self._start_xvfb()
        if nested:
            self.display = self._start_server(
                ["Xephyr", "-screen", f"{nested[0]}x{nested[1]}", "-nolisten", "tcp",
                 "-noreset"], {"DISPLAY": self.display})
            self.screen = nested
        self.server_pid = self._processes[-1].pid  # the X server the windows draw into
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", "/root"),
            "DISPLAY": self.display,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            # openbox keeps its log there; the run's, not the user's.
            "XDG_CACHE_HOME": os.path.join(self.runtime_dir, "cache"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            **(extra_env or {}),
        }
        if not with_bus:
            # No bus at all, rather than none of the session's own: a program that finds no
            # address has the D-Bus library start a bus through the X server, which writes its
            # address under $HOME/.dbus and outlives the session. Nothing listens here.
            self.env.setdefault("DBUS_SESSION_BUS_ADDRESS",
                                f"unix:path={self.runtime_dir}/no-session-bus")
        for command in screen_commands:
            self.tool(*command)
        if manager is None:
            self._start_window_manager()
            if with_bus:
                self._start_session_bus()
        else:
            if with_bus:
                self._start_session_bus()
            self.start_window_manager(manager)

    def _start_xvfb(self) -> str:
        return self._start_server(["Xvfb", "-screen", "0", f"{self.screen[0]}x{self.screen[1]}x24",
                                   "-dpi", "96", "-nolisten", "tcp", "-noreset"])

    def _start_server(self, args: list[str], env: Optional[dict] = None) -> str:
        # Servers started side by side may reach for the same display number, and the one that
        # loses it ends; it gets two more tries.
        for _ in range(2):
            try:
                return self._start_server_once(args, env)
            except RuntimeError:
                pass
        return self._start_server_once(args, env)

    def _start_server_once(self, args: list[str], env: Optional[dict] = None) -> str:
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            [args[0], "-displayfd", str(write_end), *args[1:]], pass_fds=(write_end,),
            env={**os.environ, **(env or {})}, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self._processes.append(server)
        os.close(write_end)
        with os.fdopen(read_end) as announcement:
            number = announcement.readline().strip()
        if not number:
            raise RuntimeError(f"{args[0]} did not start")
        return f":{number}"

    def _start_window_manager(self) -> None:
        self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        wait_for("openbox to manage the screen",
                 lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"))

    def start_window_manager(self, command: list[str]) -> None:
        """Starts the window manager and returns once it manages the screen: it names itself
        on the root window (EWMH)."""
        log = open(os.path.join(self.runtime_dir, "manager.log"), "w")
        self.spawn(command, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        wait_for(f"{command[0]} to manage the screen",
                 lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"),
                 deadline_s=60)

    def _start_session_bus(self) -> None:
        read_end, write_end = os.pipe()
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
            pass_fds=(write_end,), env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self._processes.append(bus)
        self.bus = bus  # for the tests that stop it
        os.close(write_end)
        with os.fdopen(read_end) as announcement:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = announcement.readline().strip()
        # The accessibility bus and its registry start on first demand; bringing them up before
        # any application comes keeps a start-up race between the two out of the tests.
        wait_for("the accessibility bus", lambda: self.tool(
            "dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
            "org.a11y.Bus.GetAddress").strip())
        wait_for("the accessibility registry", lambda: subprocess.run(
            [sys.executable, "-c", "import pyatspi; pyatspi.Registry.getDesktop(0).childCount"],
            env=self.env, capture_output=True, timeout=30).returncode == 0)

    def work_area(self) -> Optional[Geometry]:
        """The first desktop's work area as the window manager publishes it (_NET_WORKAREA);
        None before it does."""
        numbers = re.findall(r"\d+", self.xprop("-root", "_NET_WORKAREA").partition("=")[2])
        return Geometry(*(int(n) for n in numbers[:4])) if len(numbers) >= 4 else None

    def work_area_or_screen(self) -> Geometry:
        """The work area, or the whole screen where the window manager publishes none (kwin
        while no panel reserves any of it)."""
        return self.work_area() or Geometry(0, 0, *self.screen)

    def start_panel(self, config: str, height: int, screen_height: int = SCREEN_HEIGHT) -> None:
        """A tint2 panel at the bottom; returns once the window manager has taken its strut
        off the work area."""
        self.spawn(["tint2", "-c", config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the panel's strut in the work area",
                 lambda: (area := self.work_area()) and area.height == screen_height - height,
                 deadline_s=30)

    def spawn(self, args: list[str], extra_env: Optional[dict] = None, **popen) -> subprocess.Popen:
        process = subprocess.Popen(args, env={**self.env, **(extra_env or {})}, **popen)
        self._processes.append(process)
        return process

    def close(self) -> None:
        end_processes(self._processes)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)

    # --- queries -------------------------------------------------------------------------

    def tool(self, *args: str) -> str:
        return subprocess.run(args, env=self.env, check=True, capture_output=True,
                              text=True).stdout

    def xprop(self, *args: str) -> str:
        return self.tool("xprop", *args)

    def window_of(self, pid: int) -> Optional[str]:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=self.env, capture_output=True, text=True).stdout.split()
        return found[0] if len(found) == 1 else None

    def geometry(self, window: str) -> Geometry:
        info = self.tool("xwininfo", "-id", window)

        def field(label: str) -> int:
            return int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))

        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                        field("Width"), field("Height"))

    def map_state(self, window: str) -> str:
        return re.search(r"Map State:\s+(\w+)", self.tool("xwininfo", "-id", window)).group(1)

    def net_wm_state(self, window: str) -> set[str]:
        line = self.xprop("-id", window, "_NET_WM_STATE")
        return set(re.findall(r"_NET_WM_STATE_\w+", line))

    def wm_state(self, window: str) -> Optional[str]:
        found = re.search(r"window state:\s+(\w+)", self.xprop("-id", window, "WM_STATE"))
        return found.group(1) if found else None

    # --- input ---------------------------------------------------------------------------

    def pointer_to(self, x: int, y: int) -> None:
        # xdotool's --sync waits for the pointer to move, which it never does when it is there.
        at = re.findall(r"[xy]:(-?\d+)", self.tool("xdotool", "getmouselocation"))
        if [int(v) for v in at[:2]] == [x, y]:
            return
        self.tool("xdotool", "mousemove", "--sync", str(x), str(y))

    def button(self, action: str, button: int = 1) -> None:
        self.tool("xdotool", action, str(button))

    def drag(self, x0: int, y0: int, dx: int, dy: int, steps: int, button: int = 1,
             after_step: Optional[Callable[[int, int], None]] = None) -> None:
        """Presses the button at (x0, y0), moves the pointer by (dx, dy) in steps and releases
        it, also when after_step, called with the offset reached after each step, fails."""
        self.pointer_to(x0, y0)
        self.button("mousedown", button)
        try:
            for step in range(1, steps + 1):
                moved = (round(dx * step / steps), round(dy * step / steps))
                self.pointer_to(x0 + moved[0], y0 + moved[1])
                if after_step:
                    after_step(*moved)
        finally:
            self.button("mouseup", button)


def wait_at(what: str, position: Callable[[], tuple[int, int]], x: int, y: int,
            tolerance: int = 0) -> None:
    """Waits for position() to come within tolerance of (x, y) on both axes."""
    wait_for_reading(f"{what} at ({x}, {y})", position,
                     lambda at: abs(at[0] - x) <= tolerance and abs(at[1] - y) <= tolerance,
                     deadline_s=20)
