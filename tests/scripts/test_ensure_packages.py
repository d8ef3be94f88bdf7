"""scripts/lib.sh's ensure_packages, run against stand-ins for the programs it asks (id, sudo,
dpkg-query, locale, apt-get, localedef) so that every kind of user can be played on one
machine: what it installs and generates, in which order, and what it tells a user who cannot
become root."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

LIB = Path(__file__).resolve().parents[2] / "scripts" / "lib.sh"

# Each stand-in appends its command line to $CALLS. apt-get's install fails until an update has
# run where the lists are stale, as on a fresh machine whose package lists are missing, and
# always where they are broken.
STAND_INS = {
    "id": '[ "$1" = -u ] && { echo "$USER_ID"; exit 0; }; exec /usr/bin/id "$@"',
    "sudo": 'if [ "$SUDO" != yes ]; then exit 1; fi\n'
            '[ "$1" = -n ] || [ "$1" = -v ] && exit 0\n'
            'echo "sudo" >>"$CALLS"; exec "$@"',
    "dpkg-query": 'for p in $INSTALLED; do [ "$p" = "${@: -1}" ] && '
                  '{ echo -n "install ok installed"; exit 0; }; done; exit 1',
    "locale": '[ "$1" = -a ] && printf "%s\\n" C C.utf8 POSIX $LOCALES',
    "apt-get": 'echo "apt-get $*" >>"$CALLS"\n'
               'if [ "$1" = update ]; then touch "$CALLS.updated"; exit 0; fi\n'
               'case "$LISTS" in fresh) ;; stale) [ -e "$CALLS.updated" ] ;; *) exit 100 ;; esac',
    "localedef": 'echo "localedef $*" >>"$CALLS"',
}

LOCALE = ["--locale", "de_DE.UTF-8"]
INSTALL = "apt-get install -y --no-install-recommends"
GENERATE = "localedef -i de_DE -f UTF-8 de_DE.UTF-8"


class Run:
    def __init__(self, status: int, out: str, err: str, calls: list[str]):
        self.status, self.out, self.err, self.calls = status, out, err, calls

    def asked_of_root(self) -> list[str]:
        """The commands of the message for a user who cannot become root."""
        lines = self.err.splitlines()
        starts = [i for i, line in enumerate(lines) if line.startswith("Run as root")]
        if not starts:
            return []
        return [line.strip() for line in lines[starts[0] + 1:] if line.startswith("  ")]


def ensure(*arguments: str, user: str = "plain", installed: str = "", locales: str = "",
           lists: str = "fresh") -> Run:
    """ensure_packages with the arguments, as root, a sudo user or a plain user; installed and
    locales are what the machine has. The script goes on after it unless it exits."""
    with tempfile.TemporaryDirectory() as scratch:
        stand_ins = Path(scratch, "bin")
        stand_ins.mkdir()
        for name, body in STAND_INS.items():
            program = stand_ins / name
            program.write_text("#!/bin/bash\n" + body + "\n")
            program.chmod(0o755)
        calls = Path(scratch, "calls")
        calls.touch()
        env = dict(os.environ, PATH=f"{stand_ins}:{os.environ['PATH']}", CALLS=str(calls),
                   USER_ID="0" if user == "root" else "1000", SUDO="yes" if user == "sudo" else "no",
                   INSTALLED=installed, LOCALES=locales, LISTS=lists)
        done = subprocess.run(
            ["bash", "-c", 'source "$0"; ensure_packages "$@"; echo "went on"', str(LIB),
             *arguments], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
            timeout=60)
        return Run(done.returncode, done.stdout, done.stderr, calls.read_text().splitlines())


class UserWithoutRoot(unittest.TestCase):
    """A plain user: nothing is run, and one message gives an administrator every command."""

    def test_missing_packages_and_locale_are_asked_for_in_one_message(self):
        run = ensure("alpha", "beta", "gamma", *LOCALE, installed="beta")
        self.assertEqual(run.status, 1, run.err)
        self.assertEqual(run.asked_of_root(),
                         ["apt-get install --no-install-recommends alpha gamma", GENERATE])
        self.assertIn("Missing Debian packages: alpha gamma", run.err)
        self.assertIn("Missing locales: de_DE.UTF-8", run.err)
        self.assertEqual(run.calls, [])
        self.assertNotIn("went on", run.out)

    def test_the_cases_of_what_is_missing(self):
        cases = [
            # arguments, installed, locales, asked of root, the script goes on
            (["alpha", *LOCALE], "alpha", "", [GENERATE], True),
            (["alpha"], "", "", ["apt-get install --no-install-recommends alpha"], False),
            (["alpha", *LOCALE], "alpha", "de_DE.utf8", [], True),  # locale -a's spelling
            (["alpha", *LOCALE], "alpha", "de_DE.iso88591", [GENERATE], True),
            ([], "", "", [], True),
        ]
        for arguments, installed, locales, asked, goes_on in cases:
            with self.subTest(arguments=arguments, installed=installed, locales=locales):
                run = ensure(*arguments, installed=installed, locales=locales)
                self.assertEqual(run.asked_of_root(), asked, run.err)
                self.assertEqual("went on" in run.out, goes_on, run.err)
                self.assertEqual(run.status, 0 if goes_on else 1)
                self.assertEqual(run.calls, [])
                if not asked:
                    self.assertEqual(run.err, "")


class UserWhoBecomesRoot(unittest.TestCase):
    """Root and a sudo user: the packages are installed first (the locale's definitions may
    come with them), then the locale is generated."""

    def test_packages_then_locale_as_root_and_through_sudo(self):
        for user, prefix in (("root", []), ("sudo", ["sudo"])):
            with self.subTest(user=user):
                run = ensure("alpha", "beta", *LOCALE, user=user, installed="beta")
                self.assertEqual(run.status, 0, run.err)
                self.assertEqual(run.calls,
                                 [*prefix, f"{INSTALL} alpha", *prefix, GENERATE])
                self.assertIn("went on", run.out)

    def test_stale_package_lists_are_updated_and_the_install_tried_again(self):
        run = ensure("alpha", *LOCALE, user="root", lists="stale")
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(run.calls,
                         [f"{INSTALL} alpha", "apt-get update", f"{INSTALL} alpha", GENERATE])

    def test_an_install_that_fails_after_the_update_ends_the_script(self):
        run = ensure("alpha", *LOCALE, user="root", lists="broken")
        self.assertNotEqual(run.status, 0)
        self.assertEqual(run.calls, [f"{INSTALL} alpha", "apt-get update", f"{INSTALL} alpha"])
        self.assertNotIn("went on", run.out)

    def test_nothing_missing_runs_nothing(self):
        run = ensure("alpha", *LOCALE, user="root", installed="alpha", locales="de_DE.utf8")
        self.assertEqual((run.status, run.calls, run.out.strip()), (0, [], "went on"))


if __name__ == "__main__":
    unittest.main()
