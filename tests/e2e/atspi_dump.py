"""Prints, as JSON, every accessible object of the application with the given process id: role,
name, description, text, and rectangle on the screen and in its window. Run with Debian's /usr/bin/python3 (pyatspi) in
the session whose bus the application uses; a fresh process per reading sidesteps the client
library's caches.

Exit status 3 when the application is not (yet) on the accessibility bus."""

import json
import sys

import pyatspi


def describe(accessible) -> dict:
    entry = {"role": accessible.getRoleName(), "name": accessible.name,
             "description": accessible.description, "text": None, "rect": None,
             "window_rect": None}
    try:
        text = accessible.queryText()
        entry["text"] = text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    try:
        component = accessible.queryComponent()
        for key, kind in (("rect", pyatspi.DESKTOP_COORDS), ("window_rect", pyatspi.WINDOW_COORDS)):
            extents = component.getExtents(kind)
            entry[key] = [extents.x, extents.y, extents.width, extents.height]
    except NotImplementedError:
        pass
    return entry


def walk(accessible, found: list) -> None:
    found.append(describe(accessible))
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            walk(child, found)


def main() -> int:
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            found: list = []
            walk(application, found)
            print(json.dumps(found))
            return 0
    return 3


if __name__ == "__main__":
    sys.exit(main())
