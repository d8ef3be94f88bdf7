"""Wine prefixes of one run's own, copied from the build's base prefix."""

import os
import shutil
import subprocess
import tempfile

# Wine's menu builder turns a prefix's Start-menu entries and file types into desktop entries,
# icons and menus in the user's home; the tests' prefixes are thrown away after the run, and
# what it wrote would stay behind, pointing at nothing. Every Wine process of the tests runs
# with it off (the wrappers in cmake/ turn it off too).
NO_MENU_BUILDER = "winemenubuilder.exe=d"


def dll_overrides(*more: str) -> str:
    """WINEDLLOVERRIDES with the menu builder off and the overrides given."""
    return ";".join((NO_MENU_BUILDER, *more))


class PrefixCopy:
    """A Wine prefix of its own for one run: GetIfTable is answered by Wine's services, which
    run under the prefix's wineserver, and only a wineserver started inside the namespace sees
    its links. Files are hard links to the base prefix except the registry, which Wine
    rewrites. The copy sits beside the base prefix, on the same file system, since hard links
    cannot cross into another (a /tmp of its own, say)."""

    def __init__(self, wrapper, base):
        self.wrapper = wrapper
        self.base = base
        self.dir = tempfile.mkdtemp(prefix="tidewatch-winprefix-",
                                    dir=os.path.dirname(os.path.abspath(base)))
        self.path = os.path.join(self.dir, "prefix")

    def __enter__(self):
        # The wrapper sets the base prefix up on first use.
        subprocess.run([self.wrapper, "--version"], env=dict(os.environ, WINEPREFIX=self.base),
                       check=True, capture_output=True)
        shutil.copytree(self.base, self.path, symlinks=True, copy_function=os.link,
                        ignore=shutil.ignore_patterns(".tidewatch-init.lock"))
        for name in os.listdir(self.path):
            if name.endswith(".reg"):
                os.unlink(os.path.join(self.path, name))
                shutil.copy2(os.path.join(self.base, name), os.path.join(self.path, name))
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=self.path),
                       capture_output=True)
        subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=self.path),
                       capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def add_file(self, source, *windows_path):
        """Puts a real copy (not a link into the base prefix) at drive_c/<windows_path>. A file
        there already is a link into the base prefix, which is unlinked rather than written."""
        target = os.path.join(self.path, "drive_c", *windows_path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.lexists(target):
            os.unlink(target)
        shutil.copyfile(source, target)
        return target
