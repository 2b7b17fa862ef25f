#!/usr/bin/env python3
"""Times whole renders of the example scenes at a fixed size and prints, per
example, the seconds per frame and the rays traced per second.

A frame is everything after the scene is built: for the examples with a
photon pass, the pass and the render.  Each frame starts from a freshly
built scene; the fastest of the frames is reported, in processor seconds
(the renderer is single-threaded, so this is steady on a busy machine) and
in wall-clock seconds.  Rays are every query
that the scene's nearest-hit trace answered: camera, reflected, refracted,
shadow, photon and irradiance-gathering rays.

With --no-aa the cameras take one sample per pixel ("aa-samples" 1, 1);
with --keep DIR the images of the last frame stay in DIR (to compare files
before and after a change).

    scripts/bench [--width 320] [--height 240] [--frames 3] [--no-aa] [EXAMPLE ...]
"""
import argparse
import ctypes
import glob
import importlib
import os
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(TOP, "examples")


def library_counter():
    """The traced-ray counter of the libVadoduriv that vadodurivPM loaded."""
    import vadodurivPM  # noqa: F401  (loads the library)
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path).startswith("libVadoduriv.so"):
                lib = ctypes.CDLL(path)
                lib.KvTracedRayCount.restype = ctypes.c_ulonglong
                return lib.KvTracedRayCount
    raise RuntimeError("libVadoduriv is not loaded")


class OneSampleScene:
    """A scene whose cameras take one sample per pixel: the example's own
    "aa-samples" values (one int or two) are replaced by 1, 1; everything
    else passes through."""

    def __init__(self, scene):
        self._scene = scene

    def __getattr__(self, name):
        return getattr(self._scene, name)

    def newCamera(self, kind, params):
        params = list(params)
        for i, p in enumerate(params):
            if p == "aa-samples":
                # One or two ints follow (the refinement factor is optional).
                n = 0
                while n < 2 and i + 1 + n < len(params) and isinstance(params[i + 1 + n], int):
                    n += 1
                params[i + 1:i + 1 + n] = [1, 1]
        return self._scene.newCamera(kind, params)


class OneSampleModule:
    """Stands for vadodurivPM in an example module, making OneSampleScenes."""

    def __init__(self, pm):
        self._pm = pm

    def __getattr__(self, name):
        return getattr(self._pm, name)

    def scene(self, *args):
        return OneSampleScene(self._pm.scene(*args))


def render(module, scene, camera, width, height):
    """The example's own render step where it has one (a photon pass, say),
    else the camera's render."""
    step = getattr(module, "render", None)
    if step is not None:
        step(scene, camera, width, height)
    else:
        scene.render(camera, width, height)


def example_names():
    return sorted(os.path.basename(p)[:-3] for p in glob.glob(os.path.join(EXAMPLES, "*.py"))
                  if not os.path.basename(p).startswith("example_"))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--width", type=int, default=320)
    p.add_argument("--height", type=int, default=240)
    p.add_argument("--frames", type=int, default=3)
    p.add_argument("--no-aa", action="store_true", help="one sample per pixel")
    p.add_argument("--keep", default=None, help="directory that keeps the last frame's images")
    p.add_argument("examples", nargs="*", help="example names (default: all)")
    args = p.parse_args()
    sys.path.insert(0, EXAMPLES)
    count = library_counter()
    names = args.examples or example_names()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    print("%-16s %10s %12s %12s %14s %14s" % ("example", "size", "cpu s/frame", "wall s/frame", "rays/frame",
                                              "rays/cpu s"))
    with tempfile.TemporaryDirectory() as out:
        for name in names:
            module = importlib.import_module(name)
            if args.no_aa and not isinstance(module.pm, OneSampleModule):
                module.pm = OneSampleModule(module.pm)
            best = None
            for _ in range(max(1, args.frames)):
                scene, camera, _files = module.setup(args.keep or out, name)
                rays = count()
                cpu, wall = time.process_time(), time.perf_counter()
                render(module, scene, camera, args.width, args.height)
                cpu, wall = time.process_time() - cpu, time.perf_counter() - wall
                rays = count() - rays
                del scene
                if best is None or cpu < best[0]:
                    best = (cpu, wall, rays)
            cpu, wall, rays = best
            label = name + (" no-aa" if args.no_aa else "")
            print("%-16s %10s %12.3f %12.3f %14d %14.0f" % (label, "%dx%d" % (args.width, args.height), cpu, wall,
                                                            rays, rays / cpu))
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
