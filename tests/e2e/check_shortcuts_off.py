#!/usr/bin/env python3
"""Renders every example with the renderer's speed shortcuts switched off
and checks that every file it writes has exactly its digest in
digests.txt.

The shortcuts (foundation/shortcuts.h) give the answers the plain path
gives, only sooner; the digests are those of renders with the shortcuts on.
So every example, and with it every element type an example uses, is
checked against the plain path by construction, beside the fixed scenes of
the differential unit tests.

Each example renders at the test size in an interpreter of its own (the
random numbers restart with every process, as in check_example.py), which
switches the shortcuts off in the loaded library before the script runs.
The examples are shared among --jobs such processes at a time.
"""
import ctypes
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_example  # noqa: E402


def render_without_shortcuts(name, out):
    """Runs examples/NAME.py in this interpreter with the shortcuts off."""
    import vadodurivPM
    # The switch lives in the library the module loaded; a handle on the
    # module finds it among the module's dependencies.
    switch = ctypes.c_bool.in_dll(ctypes.CDLL(vadodurivPM.__file__), "g_kvShortcutsEnabled")
    switch.value = False
    check_example.run_example(name, out)
    if switch.value:
        raise SystemExit("the shortcuts were switched on again while %s rendered" % name)


if __name__ == "__main__":
    sys.exit(check_example.check_every_example(
        os.path.abspath(__file__), render_without_shortcuts, "with the shortcuts off",
        "with the shortcuts off these files differ from the digests of the renders with them "
        "on: a shortcut gives another answer than the plain path"))
