#!/usr/bin/python3
"""Waits, up to a minute, until a control of the window's program with the given name has
the keyboard focus, as AT-SPI tells it; exit status 1 if it never does.
    wait_focused.py NAME"""
import sys
import time

import pyatspi


def focused(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != "corvane":
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            if node.name == name and node.getState().contains(pyatspi.STATE_FOCUSED):
                return True
            stack.extend(node)
    return False


end = time.monotonic() + 60
while time.monotonic() < end:
    try:
        if focused(sys.argv[1]):
            sys.exit(0)
    except Exception:  # a node that went away while it was looked at
        pass
    time.sleep(0.05)
sys.exit(1)
