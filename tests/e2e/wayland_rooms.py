"""Wayland compositors the meter is tried under, each headless and started by the test in a
folder of its own beside a session bus of the test's own (its address in that folder), and
what each compositor itself lists of its windows: weston's scene graph, sway's tree, kwin's
clients through its scripting."""

import json
import os
import re
import shutil
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from xsession import end_processes, wait_for

SCREEN = (1280, 1024)


@dataclass
class Listed:
    """A window as the compositor lists it; None where it says nothing of that."""
    app_id: str
    visible: Optional[bool] = None
    focused: Optional[bool] = None
    minimized: Optional[bool] = None
    in_task_bar: Optional[bool] = None


class WaylandSession:
    # The programs each compositor needs, beyond dbus-daemon and dbus-send.
    PROGRAMS = {"weston": ("weston", "weston-debug"), "sway": ("sway", "swaymsg", "setpriv"),
                "kwin": ("kwin_wayland",)}

    def __init__(self, compositor: str):
        self.compositor = compositor
        self.folder = Path(tempfile.mkdtemp(prefix="tw-e2e-wayland-"))
        self.folder.chmod(0o711)  # sway's own user reaches its folder inside
        self.runtime = self._private_folder("runtime")
        self._processes: list[subprocess.Popen] = []
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.folder),
                    "XDG_RUNTIME_DIR": str(self.runtime),
                    "XDG_CONFIG_HOME": str(self.folder / "config"),
                    "XDG_CACHE_HOME": str(self.folder / "cache"),
                    "XDG_DATA_HOME": str(self.folder / "data"),
                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        self._queries = 0
        try:
            self._start_bus()
            socket = getattr(self, f"_start_{compositor}")()
            wait_for(f"{compositor}'s socket", socket.is_socket, deadline_s=30)
        except BaseException:
            self.close()
            raise
        # Qt's Wayland plugin, told of no X server: the compositor's socket by its whole path.
        self.meter_env = {**self.env, "WAYLAND_DISPLAY": str(socket), "QT_QPA_PLATFORM": "wayland",
                          "DISPLAY": ""}

    def _private_folder(self, name: str) -> Path:
        folder = self.folder / name
        folder.mkdir(mode=0o700)
        return folder

    def _spawn(self, args: list[str], env: dict, log: str) -> subprocess.Popen:
        with open(self.folder / log, "w") as out:
            process = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT)
        self._processes.append(process)
        return process

    def _start_bus(self) -> None:
        read_end, write_end = os.pipe()
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--address=unix:path={self.folder}/bus",
             f"--print-address={write_end}"], pass_fds=(write_end,), env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._processes.append(bus)
        os.close(write_end)
        with os.fdopen(read_end) as announcement:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = announcement.readline().strip()

    def _start_weston(self) -> Path:
        # --debug: its scene graph, the one listing of windows it gives, through weston-debug.
        self._spawn(["weston", "--backend=headless-backend.so", "--socket=wayland-meter",
                     "--idle-time=0", "--debug"], self.env, "weston.log")
        return self.runtime / "wayland-meter"

    def _start_sway(self) -> Path:
        # sway will not run as root; it runs as nobody, in a runtime folder of nobody's.
        runtime = self._private_folder("sway-runtime")
        shutil.chown(runtime, "nobody", "nogroup")
        config = self.folder / "sway.config"
        config.write_text(f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]}\n"
                          "xwayland disable\n")
        self.sway_ipc = runtime / "ipc"
        env = {**self.env, "XDG_RUNTIME_DIR": str(runtime), "SWAYSOCK": str(self.sway_ipc),
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        self._spawn(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "sway",
                     "-c", str(config)], env, "sway.log")
        wait_for("sway's IPC socket", self.sway_ipc.is_socket, deadline_s=30)
        return next(path for path in runtime.glob("wayland-*") if path.is_socket())

    def _start_kwin(self) -> Path:
        # A copy of the program: the file capability of the installed one (cap_sys_resource)
        # makes its start fail where the caller's bounding set lacks it, as in a container.
        program = self.folder / "kwin_wayland"
        shutil.copy(shutil.which("kwin_wayland"), program)
        self.kwin_log = self.folder / "kwin.log"
        self._spawn([str(program), "--virtual", "--no-lockscreen", "--no-global-shortcuts",
                     "--no-kactivities", "--socket", "wayland-meter", "--width", str(SCREEN[0]),
                     "--height", str(SCREEN[1])], self.env, "kwin.log")
        wait_for("kwin's scripting on the bus", lambda: "loadScript" in self.bus(
            "--dest=org.kde.KWin", "/Scripting", "org.freedesktop.DBus.Introspectable.Introspect"),
                 deadline_s=30)
        return self.runtime / "wayland-meter"

    def close(self) -> None:
        end_processes(self._processes)
        shutil.rmtree(self.folder, ignore_errors=True)

    def bus(self, *args: str) -> str:
        return subprocess.run(["dbus-send", "--session", "--print-reply", *args], env=self.env,
                              check=True, capture_output=True, text=True, timeout=30).stdout

    # --- the compositor's own listing ----------------------------------------------------

    def windows(self) -> list[Listed]:
        """Every window the compositor lists."""
        if self.compositor == "weston":
            graph = subprocess.run(["weston-debug", "scene-graph"],
                                   env={**self.env, "WAYLAND_DISPLAY": "wayland-meter"},
                                   check=True, capture_output=True, text=True, timeout=30).stdout
            return [Listed(app_id=app_id) for app_id in
                    re.findall(r"role xdg_toplevel, .*top-level window '.*' of ([\w.-]+), 0x",
                               graph)]
        if self.compositor == "sway":
            tree = json.loads(subprocess.run(
                ["swaymsg", "-s", str(self.sway_ipc), "-t", "get_tree", "-r"], check=True,
                capture_output=True, text=True, timeout=30).stdout)
            return list(self._sway_views(tree))
        lines = self.kwin_script(
            'for (const w of WINDOWS) print(MARK, JSON.stringify({'
            'app_id: w.resourceClass, minimized: w.minimized, focused: w.active, '
            'in_task_bar: !w.skipTaskbar}));')
        return [Listed(**json.loads(line)) for line in lines]

    def _sway_views(self, node: dict):
        if node.get("app_id"):
            yield Listed(app_id=node["app_id"], visible=node.get("visible"),
                         focused=node.get("focused"))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            yield from self._sway_views(child)

    def minimize(self, app_id: str) -> None:
        """Has the compositor minimize the window (kwin's own scripting)."""
        self.kwin_script('for (const w of WINDOWS) '
                         f'if (w.resourceClass == {json.dumps(app_id)}) w.minimized = true;')

    def kwin_script(self, body: str) -> list[str]:
        """Runs a script in kwin and returns what it printed after MARK: kwin writes a script's
        prints into its own log, the end of each run marked."""
        self._queries += 1
        mark = f"tidewatch-query-{self._queries}"
        script = self.folder / f"{mark}.js"
        # kwin 6 (Debian 13) lists its windows with windowList, kwin 5 (Debian 12) clientList.
        script.write_text(f"const MARK = {json.dumps(mark)};\n"
                          "const WINDOWS = workspace.windowList ? workspace.windowList() : "
                          "workspace.clientList();\n"
                          f"{body}\nprint(MARK, 'end');\n")
        self.bus("--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript",
                 f"string:{script}", f"string:{mark}")
        self.bus("--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.start")
        pattern = re.compile(rf"^js: {mark} (.*)$", re.MULTILINE)

        def run_to_its_end() -> Optional[list[str]]:
            found = pattern.findall(self.kwin_log.read_text())
            return found if found and found[-1] == "end" else None

        printed = wait_for(f"kwin's run of {mark}", run_to_its_end, deadline_s=30)
        self.bus("--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.unloadScript",
                 f"string:{mark}")
        return printed[:-1]
