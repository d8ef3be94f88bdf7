"""The Authenticode signatures of the Windows packages, checked with `osslsigncode verify`.

A build given a certificate signs both programs (in the installer and in the zip), the
uninstaller that the installer carries, and the installer; each signature must verify against
that certificate. A build given none signs nothing.

check_signatures.py --signed <build> --unsigned <build>"""

import argparse
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

ARGS = None
PROGRAMS = ("tidewatch.exe", "tidewatch-ifdump.exe")


def package(build: Path, suffix: str) -> Path:
    found = sorted((build / "package").glob(f"tidewatch-*-win64{suffix}"))
    if len(found) != 1:
        raise AssertionError(f"not one package *{suffix} in {build / 'package'}: {found}")
    return found[0]


def verify(program: Path, certificate: Path) -> subprocess.CompletedProcess:
    return subprocess.run(["osslsigncode", "verify", "-CAfile", certificate, "-in", program],
                          capture_output=True, text=True)


class Signatures(unittest.TestCase):

    def setUp(self):
        self.temporary = Path(tempfile.mkdtemp(dir=ARGS.signed))

    def files_of(self, build: Path) -> dict[str, Path]:
        """The installer, the uninstaller it carries, and the programs as the zip holds them."""
        installer = package(build, ".exe")
        files = {installer.name: installer,
                 "Uninstall.exe": build / "package" / "_CPack_Packages" / "win64" / "NSIS" /
                 "Uninstall.exe"}
        with zipfile.ZipFile(package(build, ".zip")) as archive:
            for member in archive.namelist():
                if Path(member).name in PROGRAMS:
                    folder = self.temporary / build.name
                    files["zip " + Path(member).name] = Path(archive.extract(member, folder))
        return files

    def test_a_signing_build_signs_every_program(self):
        certificate = Path(ARGS.signed) / "signing" / "certificate.pem"
        files = self.files_of(Path(ARGS.signed))
        self.assertEqual(len(files), 2 + len(PROGRAMS), files)
        for name, path in files.items():
            with self.subTest(name):
                result = verify(path, certificate)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("Signature verification: ok", result.stdout)
                self.assertIn("Tidewatch test signing", result.stdout)

    def test_a_build_without_a_certificate_signs_nothing(self):
        certificate = Path(ARGS.signed) / "signing" / "certificate.pem"
        for name, path in self.files_of(Path(ARGS.unsigned)).items():
            with self.subTest(name):
                result = verify(path, certificate)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn("No signature found", result.stdout + result.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--signed", required=True)
    parser.add_argument("--unsigned", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
