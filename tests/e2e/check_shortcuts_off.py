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
import argparse
import concurrent.futures
import ctypes
import os
import runpy
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import check_example  # noqa: E402

WIDTH, HEIGHT = 96, 72


def examples():
    """The names of the example scripts, in order."""
    return sorted(f[:-3] for f in os.listdir(os.path.join(TOP, "examples"))
                  if f.endswith(".py") and not f.startswith("example_"))


def render_without_shortcuts(name, out):
    """Runs examples/NAME.py in this interpreter with the shortcuts off."""
    import vadodurivPM
    # The switch lives in the library the module loaded; a handle on the
    # module finds it among the module's dependencies.
    switch = ctypes.c_bool.in_dll(ctypes.CDLL(vadodurivPM.__file__), "g_kvShortcutsEnabled")
    switch.value = False
    script = os.path.join(TOP, "examples", name + ".py")
    sys.argv = [script, "--width", str(WIDTH), "--height", str(HEIGHT), "--out", out]
    runpy.run_path(script, run_name="__main__")
    if switch.value:
        raise SystemExit("the shortcuts were switched on again while %s rendered" % name)


def check(name, digests):
    """Renders one example in a fresh interpreter; returns its faults."""
    with tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV")) as out:
        p = subprocess.run([sys.executable, os.path.abspath(__file__), "--render", name, out],
                           capture_output=True, text=True)
        if p.returncode != 0:
            return ["%s ended with status %d:\n%s" % (name, p.returncode, p.stderr)]
        return check_example.check_digests(name, check_example.digests_of(name, out), digests)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--digests", default=os.path.join(HERE, "digests.txt"))
    p.add_argument("--jobs", type=int, default=4, help="examples rendered at a time")
    p.add_argument("--render", nargs=2, metavar=("NAME", "OUT"), help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.render:
        render_without_shortcuts(*args.render)
        return 0
    names = examples()
    # No more processes at a time than the processors this run may use.
    jobs = max(1, min(args.jobs, len(os.sched_getaffinity(0))))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        faults = [f for found in pool.map(lambda n: check(n, args.digests), names) for f in found]
    for fault in faults:
        print(fault)
    if faults:
        print("with the shortcuts off these files differ from the digests of the renders with them "
              "on: a shortcut gives another answer than the plain path")
        return 1
    print("the %d examples write their digests with the shortcuts off" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
