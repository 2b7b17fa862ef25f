#!/usr/bin/env python3
"""Twenty-five reflective spheres over a plane: a five by five grid of
polished balls in five colours stands on a light grey floor under two point
lights, inside a dim sky sphere.  Most rays meet a sphere, so a frame is
mostly intersection tests, reflections and shadow rays.

    python3 examples/spheres.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402

COLOURS = [(0.75, 0.12, 0.10), (0.85, 0.60, 0.12), (0.15, 0.55, 0.20), (0.12, 0.30, 0.75),
           (0.55, 0.20, 0.60)]


def build(scene):
    scene.newInterface("default", ["trace-depth", 5])

    # Lights first: a material sees the lights switched on when it is made.
    key = scene.newLight("point", ["position", pm.vector3(-8.0, -10.0, 14.0),
                                   "color", pm.vector3(900.0, 880.0, 840.0)])
    fill = scene.newLight("point", ["position", pm.vector3(10.0, -4.0, 8.0),
                                    "color", pm.vector3(160.0, 170.0, 200.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    floor = scene.newMaterial("standard", ["kc", pm.vector3(0.7, 0.7, 0.68), "kd", 0.9,
                                           "kr", pm.vector3(0.15, 0.15, 0.15)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.30, 0.36, 0.48), "empty"])
    balls = [scene.newMaterial("standard", ["kc", pm.vector3(*c), "kd", 0.5, "km", 0.02,
                                            "kr", pm.vector3(0.55, 0.55, 0.55)])
             for c in COLOURS]

    def place(material, obj, position=None):
        transform = pm.transform().translation(position) if position is not None else None
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 80.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 1.0)
    for i in range(5):
        for j in range(5):
            x, y = 2.6 * (i - 2), 2.6 * (j - 2)
            place(balls[(i + 2 * j) % 5], ("sphere", ["radius", 1.0]), pm.vector3(x, y, 1.0))


def setup(out, name="spheres"):
    """Builds the scene with its savers and camera and returns
    (scene, camera, [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(3.0, -15.0, 7.5), "aim", pm.vector3(0.0, 0.5, 0.6),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def render(scene, camera, width, height):
    scene.render(camera, width, height)


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "spheres")
    render(scene, camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
