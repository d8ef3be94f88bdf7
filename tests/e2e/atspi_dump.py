"""Prints, as JSON, every accessible object of the application with the given process id: role,
name, description, text, rectangle on the screen and in its top-level window, and the names of
the objects it is labelled by. Run with an
interpreter that has pyatspi, in the session whose bus the application uses; a fresh process
per reading sidesteps the client library's caches.

Exit status 3 when the application is not (yet) on the accessibility bus."""

import json
import sys

import pyatspi


def describe(accessible, window_origin) -> dict:
    entry = {"role": accessible.getRoleName(), "name": accessible.name,
             "description": accessible.description, "text": None, "rect": None,
             "window_rect": None, "labelled_by": []}
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            entry["labelled_by"] += [relation.getTarget(i).name
                                     for i in range(relation.getNTargets())]
    try:
        text = accessible.queryText()
        entry["text"] = text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    try:
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["rect"] = [extents.x, extents.y, extents.width, extents.height]
    except NotImplementedError:
        pass
    if entry["rect"] is not None:
        # Derived from screen rectangles rather than asked for in window coordinates: Qt
        # answers those relative to an ancestor of the Window role only, which a plain
        # top-level widget does not have, and then returns screen coordinates unchanged.
        origin = window_origin or entry["rect"][:2]
        entry["window_rect"] = [entry["rect"][0] - origin[0], entry["rect"][1] - origin[1],
                                *entry["rect"][2:]]
    return entry


def walk(accessible, found: list, depth: int = 0, window_origin=None) -> None:
    entry = describe(accessible, window_origin)
    found.append(entry)
    if depth == 1 and entry["rect"] is not None:
        window_origin = entry["rect"][:2]  # the application's children are its windows
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            walk(child, found, depth + 1, window_origin)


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
