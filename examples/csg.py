#!/usr/bin/env python3
"""Constructive solids on a floor of patches: a box with a sphere cut out of
its top corner (the cut's inner wall shows), the union of two crossed boxes,
and a sphere minus a box with its cut left open (closure off), standing on a
floor of four flat patches that meet along shared edges.

    python3 examples/csg.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def at(x, y, z):
    """A translation to (x, y, z)."""
    return pm.transform().translation(pm.vector3(x, y, z))


def shape(scene, obj, transform=None):
    """Creates obj = (type name, parameter list), not added to the scene (an
    operand of a solid), under the transform when one is given."""
    if transform is not None:
        scene.transformBegin(transform)
    handle = scene.newObject(*obj)
    if transform is not None:
        scene.transformEnd()
    return handle


def build(scene):
    scene.newInterface("default", ["trace-depth", 4])

    key = scene.newLight("point", ["position", pm.vector3(-4.0, -6.0, 7.0), "color", pm.vector3(220.0, 215.0, 200.0)])
    fill = scene.newLight("point", ["position", pm.vector3(6.0, -2.0, 3.0), "color", pm.vector3(40.0, 45.0, 60.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.5, 0.6), "radiosity", 0, "empty"])
    light_tile = scene.newMaterial("standard", ["kc", pm.vector3(0.78, 0.76, 0.7), "kd", 0.8])
    dark_tile = scene.newMaterial("standard", ["kc", pm.vector3(0.35, 0.38, 0.42), "kd", 0.8])
    red = scene.newMaterial("standard", ["kc", pm.vector3(0.8, 0.2, 0.12), "kd", 0.7, "km", 0.06,
                                         "kr", pm.vector3(0.06, 0.06, 0.06)])
    gold = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.62, 0.2), "kd", 0.6, "km", 0.04,
                                          "kr", pm.vector3(0.15, 0.12, 0.06)])
    blue = scene.newMaterial("standard", ["kc", pm.vector3(0.2, 0.35, 0.8), "kd", 0.7, "km", 0.05])
    white = scene.newMaterial("standard", ["kc", pm.vector3(0.9, 0.9, 0.88), "kd", 0.7])

    example_util.place(scene, sky, ("sphere", ["radius", 60.0]))
    # A floor of four patches, two shades, meeting along shared edges.
    for i in range(2):
        for j in range(2):
            x0, y0 = -6.0 + 6.0 * i, -6.0 + 6.0 * j
            corners = [pm.vector3(x0, y0, 0.0), pm.vector3(x0 + 6.0, y0, 0.0),
                       pm.vector3(x0, y0 + 6.0, 0.0), pm.vector3(x0 + 6.0, y0 + 6.0, 0.0)]
            tile = light_tile if (i + j) % 2 == 0 else dark_tile
            example_util.place(scene, tile, ("patch", ["points"] + corners))

    # A box minus a sphere centred on its top corner: the cut's wall is the
    # sphere's inside, in the sphere's colour.
    scene.materialBegin(red)
    box = shape(scene, ("box", ["position", pm.vector3(-0.8, -0.8, 0.0), pm.vector3(0.8, 0.8, 1.6)]))
    scene.materialEnd()
    scene.materialBegin(white)
    ball = shape(scene, ("sphere", ["radius", 0.9]), at(0.8, -0.8, 1.6))
    scene.materialEnd()
    cut = scene.newObject("solid", ["type", "difference", "solids", box, ball])
    scene.addObject(cut)

    # The union of two crossed bars.
    scene.materialBegin(gold)
    bar = shape(scene, ("box", ["position", pm.vector3(1.2, 0.6, 0.0), pm.vector3(3.2, 1.2, 0.6)]))
    post = shape(scene, ("box", ["position", pm.vector3(1.9, 0.2, 0.0), pm.vector3(2.5, 1.6, 1.8)]))
    scene.materialEnd()
    cross = scene.newObject("solid", ["type", "union", "solids", bar, post])
    scene.addObject(cross)

    # A sphere minus a box, without closure: the cut stays open and shows
    # the sphere's inner surface.
    scene.materialBegin(blue)
    globe = shape(scene, ("sphere", ["radius", 0.8]), at(-2.4, 0.8, 0.8))
    scene.materialEnd()
    bite = shape(scene, ("box", ["position", pm.vector3(-2.4, -0.2, 0.8), pm.vector3(-1.4, 0.8, 1.8)]))
    opened = scene.newObject("solid", ["type", "difference", "closure", 0, "solids", globe, bite])
    scene.addObject(opened)


def setup(out, name="csg"):
    """Builds the scene with its savers and camera, and returns (scene,
    camera, [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.5, -7.0, 4.0), "aim", pm.vector3(0.0, 0.3, 0.6),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "csg")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
