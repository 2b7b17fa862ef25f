#!/usr/bin/env python3
"""Spline surfaces on a tiled floor: a wavy bicubic B-spline patch mesh
standing like a curtain with a checker mapped by its texture corners, and
a rational B-spline quarter cylinder (exact circular arcs from weights of
sqrt(1/2)) curving round behind it, tessellated by the caching engine.

    python3 examples/spline_surfaces.py --width 640 --height 480 --out images
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def checker(x, y):
    """An 8 x 8 checker of cream and deep red over 64 x 64 pixels."""
    if ((x // 8) + (y // 8)) % 2:
        return (235, 225, 200)
    return (150, 40, 40)


def tiles(x, y):
    """Grey floor tiles with darker grout, 32 x 32 pixels per tile."""
    if x % 32 < 2 or y % 32 < 2:
        return (90, 90, 95)
    return (190, 188, 180)


def curtain():
    """The "bspline" parameters of a 7 x 5 mesh: rows rise in z, columns
    run along x, and the mesh waves in y; steps of 1 give 4 x 2 patches."""
    points = pm.vector3array()
    for b in range(5):
        for a in range(7):
            x = -1.5 + 0.5 * a
            y = 0.45 * math.sin(1.5 * a + 0.7 * b)
            z = -0.25 + 0.55 * b
            points.add(pm.vector3(x, y, z))
    return ["size", 7, 5, "points", points,
            "basis", pm.BSplineBasis(), pm.BSplineBasis(), "step", pm.BSplineStep(), pm.BSplineStep(),
            "texture", pm.vector2(0.0, 0.0), pm.vector2(1.5, 0.0), pm.vector2(0.0, 1.0), pm.vector2(1.5, 1.0),
            "tolerance", 0.002, 0.05, 0.05]


def quarter_cylinder(radius, height):
    """The "nurbs" parameters of a quarter of a cylinder about the z axis:
    degree 2 round it, with the middle control point weighted sqrt(1/2)
    (coordinates given already multiplied by their weight), degree 1 up it."""
    w = math.sqrt(0.5)
    points = pm.vector4array()
    for z in (0.0, height):
        points.add(pm.vector4(radius, 0.0, z, 1.0))
        points.add(pm.vector4(radius * w, radius * w, z * w, w))
        points.add(pm.vector4(0.0, radius, z, 1.0))
    round_it, up_it = pm.floatarray(), pm.floatarray()
    for k in (0.0, 0.0, 0.0, 1.0, 1.0, 1.0):
        round_it.add(k)
    for k in (0.0, 0.0, 1.0, 1.0):
        up_it.add(k)
    return ["size", 3, 2, "degree", 2, 1, "points", points, "knots", round_it, up_it, "caching", 1]


def build(scene, checker_image, tile_image):
    """Builds the scene from the file names of the two painted textures."""
    scene.newInterface("default", ["trace-depth", 4])

    key = scene.newLight("point", ["position", pm.vector3(-4.0, -6.0, 7.0), "color", pm.vector3(220.0, 215.0, 200.0)])
    fill = scene.newLight("point", ["position", pm.vector3(5.0, -3.0, 3.0), "color", pm.vector3(40.0, 45.0, 60.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    squares = scene.newPattern("map", ["texture", scene.newTexture(checker_image), "type", "surface"])
    checked = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", squares])
    floor_tiles = scene.newPattern("map", ["texture", scene.newTexture(tile_image), "type", "surface"])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", floor_tiles])
    teal = scene.newMaterial("standard", ["kc", pm.vector3(0.15, 0.55, 0.6), "kd", 0.7, "km", 0.05,
                                          "kr", pm.vector3(0.08, 0.08, 0.08)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.5, 0.6), "radiosity", 0, "empty"])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 15.0)
    place(checked, ("bspline", curtain()),
          pm.compose(pm.transform().translation(pm.vector3(-0.4, -0.3, 0.3)),
                     pm.transform().rotationAroundZ(0.25)))
    place(teal, ("nurbs", quarter_cylinder(1.3, 1.6)),
          pm.compose(pm.transform().translation(pm.vector3(0.9, 0.6, 0.0)),
                     pm.transform().rotationAroundZ(0.6)))


def setup(out, name="spline_surfaces"):
    """Paints the textures, builds the scene with its savers and camera, and
    returns (scene, camera, [TGA file, KVT file])."""
    checker_image = os.path.join(out, name + "_checker.tga")
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(checker_image, 64, 64, checker)
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, checker_image, tile_image)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.3, -5.2, 2.6), "aim", pm.vector3(0.2, 0.3, 0.8),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "spline_surfaces")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
