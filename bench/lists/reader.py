#!/usr/bin/env python3
"""A screen reader's load on the accessibility bus: listens to the events of every program and,
as a reader does, asks each event's source for its name, role and child count (calls that the
program answers from its event loop). Runs until it is ended."""
import pyatspi


def on_event(event):
    try:
        source = event.source
        if source is not None:
            _ = (source.name, source.getRoleName(), source.childCount)
    except Exception:  # the object may be gone by the time it is asked
        pass


for kind in ("object:children-changed", "object:property-change", "object:state-changed",
             "object:text-changed", "object:visible-data-changed", "focus:",
             "window:activate"):
    pyatspi.Registry.registerEventListener(on_event, kind)
pyatspi.Registry.start()
