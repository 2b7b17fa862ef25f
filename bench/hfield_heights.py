#!/usr/bin/env python3
"""Times a terrain's heights passed from Python: an array.array("f") of
side x side heights made into a floatarray, then an "hfield" made from it,
and prints for each step its wall-clock seconds and the process's peak
resident memory during it (and what the process held before it), in MB.

    PYTHONPATH=build/python python3 bench/hfield_heights.py [--side 8192] [--sequence]

With --sequence the heights come as a plain list of floats (read one value
at a time) in place of the array.  The peak of each step is the kernel's
high-water mark, reset before the step (Linux only).
"""
import argparse
import array
import math
import time

import vadodurivPM as pm


def resident_mb(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def reset_peak():
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
    except OSError:
        pass


def step(label, work):
    reset_peak()
    before = resident_mb("VmRSS")
    start = time.perf_counter()
    result = work()
    seconds = time.perf_counter() - start
    peak = resident_mb("VmHWM")
    print("%-10s %8.2f s  peak %8.0f MB  (held before %6.0f MB, step's own peak %6.0f MB)"
          % (label, seconds, peak, before, peak - before))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--side", type=int, default=8192)
    parser.add_argument("--sequence", action="store_true")
    args = parser.parse_args()
    n = args.side
    row = array.array("f", (0.1 * math.sin(0.01 * i) for i in range(n)))
    heights = array.array("f", row * n)
    del row
    source = heights.tolist() if args.sequence else heights
    print("%d x %d heights, %s of %.0f MB" % (n, n, "a list" if args.sequence else "an array.array",
                                              len(heights) * heights.itemsize / 1e6))
    del heights
    s = pm.scene()
    points = step("floatarray", lambda: pm.floatarray(source))
    print("%-10s result holds %.0f MB" % ("", len(points) * 8 / 1e6))
    del source
    step("hfield", lambda: s.newObject("hfield", ["size", n, n, "points", points]))


if __name__ == "__main__":
    main()
