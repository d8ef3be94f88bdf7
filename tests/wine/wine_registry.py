"""The registry of a Wine prefix as `reg query` lists it."""

import re
import subprocess
import tempfile
from typing import Optional

SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"


def query(env: dict, key: str) -> Optional[str]:
    """The listing of a key, or None when the key does not exist. The output goes through a
    file: a pipe could be held open by Wine's services."""
    with tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as output:
        status = subprocess.run(["wine", "reg", "query", key], env=env,
                                stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.DEVNULL, timeout=60).returncode
        output.seek(0)
        return output.read() if status == 0 else None


def values(env: dict, key: str) -> Optional[dict[str, tuple[str, str]]]:
    """The key's values by name, each as its type and its text, or None without the key."""
    listing = query(env, key)
    if listing is None:
        return None
    return {m.group(1): (m.group(2), m.group(3).rstrip("\r"))
            for m in re.finditer(r"(?m)^ {4}(\S+) {4}(REG_\w+) {4}(.*)$", listing)}


def deleted_at_next_start(env: dict) -> list[str]:
    """The Windows paths that Windows is to delete when it next starts (a rename to nothing)."""
    listing = query(env, SESSION_MANAGER) or ""
    found = re.search(r"PendingFileRenameOperations\s+REG_MULTI_SZ\s+(.*)", listing)
    names = found.group(1).split("\\0") if found else []
    return sorted(source.removeprefix("\\??\\")
                  for source, target in zip(names[0::2], names[1::2]) if target == "")
