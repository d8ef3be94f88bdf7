"""Prints one line per skipped test of a ctest JUnit report: "<stage>: <test>: <reason>", the
reason being the last line the test printed that starts with SKIP (the tests' own convention
when they exit with their skip status)."""

import sys
import xml.etree.ElementTree as ET


def reason(case: ET.Element) -> str:
    output = case.findtext("system-out") or ""
    said = [line.split(":", 1)[-1].strip() for line in output.splitlines()
            if line.startswith("SKIP")]
    return said[-1] if said else "no reason given"


def main() -> int:
    stage, report = sys.argv[1:]
    for case in ET.parse(report).getroot().iter("testcase"):
        if case.get("status") == "notrun" or case.find("skipped") is not None:
            print(f"{stage}: {case.get('name')}: {reason(case)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
