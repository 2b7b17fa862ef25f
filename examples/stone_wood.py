#!/usr/bin/env python3
"""A corner of a room: a wood floor, a marble wall and a granite wall, each
a plane of two triangles whose colour is a procedural pattern looked up in a
colour ramp.  The wood's rings are tilted so that the floor shows the long
arcs of flat-sawn boards; the marble's veins and the granite's grains come
from fractal noise whose finer octaves stop at the size of a pixel.

    python3 examples/stone_wood.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def ramp(keys):
    """A colour ramp as (position, colour below, colour above) triples, the
    same colour on both sides of each key."""
    flat = []
    for t, c in keys:
        flat += [t, pm.vector3(*c), pm.vector3(*c)]
    return flat


def quad(scene, material, a, b, c, d, normal):
    """A plane a-b-c-d (counter-clockwise seen from the normal's side) of
    two triangles."""
    n = pm.vector3(*normal)
    a, b, c, d = (pm.vector3(*p) for p in (a, b, c, d))
    example_util.place(scene, material, ("triangle", ["points", a, b, c, "normals", n, n, n]))
    example_util.place(scene, material, ("triangle", ["points", a, c, d, "normals", n, n, n]))


def textured(scene, pattern):
    """A "standard" material whose colour is the pattern's (times white)."""
    return scene.newMaterial("standard", ["kc", pm.vector3(1.0, 1.0, 1.0), "kc", pattern, "kd", 0.9,
                                          "km", 0.05, "kr", pm.vector3(0.04, 0.04, 0.04)])


def build(scene):
    scene.newInterface("default", ["trace-depth", 3])
    key = scene.newLight("point", ["position", pm.vector3(-1.5, -2.5, 6.5), "color", pm.vector3(360.0, 348.0, 326.0)])
    fill = scene.newLight("point", ["position", pm.vector3(3.0, -6.0, 2.5), "color", pm.vector3(60.0, 65.0, 75.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    # Wood rings run about the pattern's y axis; tilting it a little about x
    # turns the floor's straight bands into long arcs.
    scene.transformBegin(pm.transform().rotationAroundX(0.12).compose(pm.transform().translation(pm.vector3(-1.3, 0.0, -0.4))))
    wood = scene.newPattern("wood", ["scale", 0.35, "turbulence.amount", 0.5, "turbulence.frequency", 0.8,
                                     "color"] + ramp([(0.0, (0.78, 0.55, 0.32)), (0.65, (0.66, 0.43, 0.23)),
                                                      (1.0, (0.42, 0.25, 0.12))]))
    scene.transformEnd()
    # Marble: white where the turbulence is weak, grey-green veins where it
    # is strong.
    marble = scene.newPattern("marble", ["scale", 0.9, "turbulence.omega", 0.3,
                                         "color"] + ramp([(0.0, (0.95, 0.94, 0.9)), (0.2, (0.86, 0.87, 0.83)),
                                                          (0.45, (0.5, 0.56, 0.52)), (0.8, (0.2, 0.24, 0.23))]))
    # Granite: a fine ridged grain from dark to pink-grey specks.
    granite = scene.newPattern("granite", ["scale", 0.12,
                                           "color"] + ramp([(0.1, (0.1, 0.09, 0.1)), (0.35, (0.48, 0.42, 0.42)),
                                                            (0.6, (0.75, 0.62, 0.58)), (0.9, (0.93, 0.9, 0.88))]))

    half = 6.0
    quad(scene, textured(scene, wood), (-half, -half, 0.0), (half, -half, 0.0), (half, 3.0, 0.0),
         (-half, 3.0, 0.0), (0.0, 0.0, 1.0))
    quad(scene, textured(scene, marble), (-half, 3.0, 0.0), (3.0, 3.0, 0.0), (3.0, 3.0, 5.0),
         (-half, 3.0, 5.0), (0.0, -1.0, 0.0))
    quad(scene, textured(scene, granite), (3.0, -half, 0.0), (3.0, -half, 5.0), (3.0, 3.0, 5.0),
         (3.0, 3.0, 0.0), (-1.0, 0.0, 0.0))


def setup(out, name="stone_wood"):
    """Builds the scene with its savers and camera; returns (scene, camera,
    [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(-2.5, -6.5, 3.2), "aim", pm.vector3(1.2, 1.5, 1.1),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "stone_wood")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
