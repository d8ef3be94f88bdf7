"""Builds the Windows packages of another version, signed with a throwaway certificate made
here: the installer that the upgrade tests start from, and the build that the signature test
checks. The certificate and its key live in <build>/signing only for the length of the run.

signed_release.py --source <tree> --build <dir> --version <x.y.z> --toolchain <file>
    [--cmake <cmake>] [--cpack <cpack>]"""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path


def make_certificate(folder: Path) -> tuple[Path, Path]:
    """A self-signed code-signing certificate in a PKCS#12 file, and the file of its password."""
    folder.mkdir(parents=True, exist_ok=True)
    password = folder / "password"
    password.write_text(os.urandom(12).hex() + "\n")
    key, certificate, pkcs12 = folder / "key.pem", folder / "certificate.pem", folder / "signing.p12"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-sha256",
                    "-days", "2", "-subj", "/CN=Tidewatch test signing/O=Tidewatch developers",
                    "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", certificate,
                    "-out", pkcs12, "-passout", f"file:{password}"], check=True,
                   capture_output=True)
    return pkcs12, password


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--toolchain", required=True)
    parser.add_argument("--jobs", default="6")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cpack", default="cpack")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    pkcs12, password = make_certificate(build / "signing")
    subprocess.run([args.cmake, "-S", args.source, "-B", build, "--toolchain", args.toolchain,
                    f"-DTIDEWATCH_VERSION={args.version}", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DTIDEWATCH_WERROR=ON", "-DTIDEWATCH_BUILD_TESTS=OFF",
                    "-DTIDEWATCH_BUILD_BENCH=OFF", f"-DTIDEWATCH_SIGNING_PKCS12={pkcs12}",
                    f"-DTIDEWATCH_SIGNING_PASSWORD_FILE={password}"], check=True)
    subprocess.run([args.cmake, "--build", build, "--parallel", args.jobs], check=True)
    # Only this version's packages in the folder.
    shutil.rmtree(build / "package", ignore_errors=True)
    subprocess.run([args.cpack, "--config", build / "CPackConfig.cmake"], cwd=build, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
