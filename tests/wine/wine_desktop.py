"""A private desktop with Wine on it: Xvfb and openbox, a Wine prefix of the run's own whose
wineserver stays up for the whole run in the current network namespace, and the tests' probe
program, which looks at windows from inside that prefix."""

import json
import subprocess
import sys
import time
from pathlib import Path
from typing import Optional

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
from wine_prefix import PrefixCopy, dll_overrides  # noqa: E402
from xsession import XSession, wait_for  # noqa: E402

TAHOMA = Path("/usr/share/wine/fonts/tahoma.ttf")


def registry_file(settings: dict[str, dict[str, object]]) -> str:
    """A .reg file for regedit: {key under HKEY_CURRENT_USER: {value name: str or int}}."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in settings.items():
        lines.append(f"[HKEY_CURRENT_USER\\{key}]")
        for name, value in values.items():
            data = f"dword:{value:08x}" if isinstance(value, int) else f'"{value}"'
            lines.append(f'"{name}"={data}')
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


class Probe:
    """The probe program, kept running: one command line in, one JSON line out. What Wine and the
    probe write to stderr goes to `log`, which a probe that has ended is reported with."""

    def __init__(self, env: dict, program: str, log: Path):
        self.log = log
        log.parent.mkdir(parents=True, exist_ok=True)
        with log.open("w") as errors:
            self.process = subprocess.Popen(["wine", program], env=env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=errors,
                                            text=True, encoding="utf-8", bufsize=1)

    def ask(self, *words) -> dict:
        try:
            self.process.stdin.write(" ".join(str(w) for w in words) + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            self.raise_ended()
        line = self.process.stdout.readline()
        if not line:
            self.raise_ended()
        return json.loads(line)

    def raise_ended(self):
        """An AssertionError, which the waits do not take for a passing failure to retry: a
        probe whose pipe has closed answers no more."""
        try:
            status = f"ended with status {self.process.wait(timeout=10)}"
        except subprocess.TimeoutExpired:
            status = "closed its pipe but still runs"
        raise AssertionError(f"the probe {status}; its stderr ({self.log}):\n"
                             + self.log.read_text(errors="replace")[-4000:])

    def window(self, program: str) -> Optional[dict]:
        """The program's one visible top-level window, or None."""
        found = self.ask("window", program)
        return found if found["found"] == 1 else None

    def dialogs(self, program: str) -> list[dict]:
        return self.ask("dialogs", program)["dialogs"]

    def close(self) -> None:
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.close()
                self.process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()


class WineDesktop:
    """Xvfb, openbox and a wineserver of a fresh prefix copy, with the system DPI and user
    registry settings given, and a panel (tint2's configuration and height) where one is given.
    Wine's desktop process takes its display from the first program that starts, so the server's
    services are booted only once the X server, and the panel, are up."""

    def __init__(self, wrapper: str, base_prefix: str, probe_program: str, probe_log: Path,
                 dpi: int = 96, settings: Optional[dict] = None,
                 panel: Optional[tuple[str, int]] = None, server_trace: Optional[Path] = None):
        """The probe's stderr goes to `probe_log`. With `server_trace`, the wineserver writes
        every request it serves to that file."""
        self.session = XSession(with_bus=False)
        self.prefix = None
        self.probe = None
        try:
            if panel:
                self.session.start_panel(*panel)
            self.prefix = PrefixCopy(wrapper, base_prefix).__enter__()
            # Wine 8 finds the window's face only inside the prefix; Wine 10 takes it from
            # there as well.
            self.prefix.add_file(str(TAHOMA), "windows", "Fonts", "tahoma.ttf")
            self.env = {**self.session.env, "WINEPREFIX": self.prefix.path, "WINEDEBUG": "-all",
                        "WINEDLLOVERRIDES": dll_overrides()}
            # Programs outlive one another here; a server that ends 0.6 s after the last one
            # would take the prefix's state, and the namespace it sees, with it.
            if server_trace is None:
                subprocess.run(["wineserver", "-p"], env=self.env, check=True)
            else:
                with server_trace.open("w") as trace:
                    subprocess.run(["wineserver", "-p", "-d1"], env=self.env, check=True,
                                   stderr=trace)
            # No pipes: the services started now live on and would hold them open.
            self.wine(["wineboot"])
            registry = {"Control Panel\\Desktop": {"LogPixels": dpi}, **(settings or {})}
            # UTF-16 with its byte-order mark, as regedit writes them: it reads a file without
            # one in the ANSI code page, which has no narrow no-break space.
            Path(self.prefix.path, "drive_c", "tidewatch-settings.reg").write_text(
                registry_file(registry), encoding="utf-16")
            self.wine(["regedit", "/S", "C:\\tidewatch-settings.reg"])
            self.probe = Probe(self.env, probe_program, probe_log)
        except BaseException:
            self.close()
            raise

    def wine(self, args: list[str], timeout: float = 120) -> int:
        return subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode

    def start(self, program: str, log: Path, extra_env: Optional[dict] = None,
              args: tuple[str, ...] = ()) -> subprocess.Popen:
        """Starts a Windows program; its process id is that of the Linux process that runs it,
        and its exit status the program's own. WINEDLLOVERRIDES in extra_env come on top of the
        desktop's own."""
        env = {**self.env, **(extra_env or {})}
        if extra_env and "WINEDLLOVERRIDES" in extra_env:
            env["WINEDLLOVERRIDES"] = dll_overrides(extra_env["WINEDLLOVERRIDES"])
        log.parent.mkdir(parents=True, exist_ok=True)
        with log.open("w") as output:
            return subprocess.Popen(["wine", program, *args], env=env,
                                    stdin=subprocess.DEVNULL, stdout=output,
                                    stderr=subprocess.STDOUT)

    def wait_window(self, program: str, process: subprocess.Popen,
                    deadline_s: float = 60) -> dict:
        def shown():
            if process.poll() is not None:
                raise AssertionError(f"{program} ended with status {process.returncode} before "
                                     "showing its window")
            return self.probe.window(program)

        return wait_for(f"the window of {program}", shown, deadline_s=deadline_s, every_s=0.1)

    def close(self) -> None:
        if self.probe is not None:
            self.probe.close()
        if self.prefix is not None:
            self.prefix.__exit__(None, None, None)
        self.session.close()


def stop(process: subprocess.Popen) -> None:
    if process.poll() is None:
        process.kill()
    process.wait()
    # The window goes with the process, a moment later.
    time.sleep(0.2)
