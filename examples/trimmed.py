#!/usr/bin/env python3
"""A trimmed rational B-spline sheet: a bulging bicubic "nurbs" square
stands on a tiled floor, cut to a rounded outline by a counter-clockwise
"nurbs-loop" of straight pieces and exact quarter circles, with a round
hole cut by a clockwise loop; a "nurbs-loop-set" combines the two, and the
floor shows through the hole.

    python3 examples/trimmed.py --width 640 --height 480 --out images
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402

W = math.sqrt(0.5)


def tiles(x, y):
    """Grey floor tiles with darker grout, 32 x 32 pixels per tile."""
    if x % 32 < 2 or y % 32 < 2:
        return (80, 80, 88)
    return (200, 196, 186)


def line(a, b):
    """A straight degree-1 curve from a to b: (degree, points, knots)."""
    return 1, [(a[0], a[1], 1.0), (b[0], b[1], 1.0)], [0.0, 0.0, 1.0, 1.0]


def arc(cx, cy, r, start, clockwise=False):
    """A quarter circle of radius r about (cx, cy) from the angle start
    (radians), turning counter-clockwise unless clockwise: degree 2 with the
    corner point weighted sqrt(1/2) and stored multiplied by its weight."""
    turn = -0.5 * math.pi if clockwise else 0.5 * math.pi
    a = (cx + r * math.cos(start), cy + r * math.sin(start))
    b = (cx + r * math.cos(start + turn), cy + r * math.sin(start + turn))
    corner = (a[0] + b[0] - cx, a[1] + b[1] - cy)
    return 2, [(a[0], a[1], 1.0), (corner[0] * W, corner[1] * W, W), (b[0], b[1], 1.0)], \
        [0.0, 0.0, 0.0, 1.0, 1.0, 1.0]


def loop_parameters(curves, tolerance=0.002):
    """The "nurbs-loop" parameters of the curves, each on [0, 1]."""
    sizes, degrees, points, knots, lows, highs = (pm.intarray(), pm.intarray(), pm.vector3array(),
                                                  pm.floatarray(), pm.floatarray(), pm.floatarray())
    for degree, pts, kts in curves:
        sizes.add(len(pts))
        degrees.add(degree)
        for x, y, w in pts:
            points.add(pm.vector3(x, y, w))
        for k in kts:
            knots.add(k)
        lows.add(0.0)
        highs.add(1.0)
    return ["curves", len(curves), "size", sizes, "degree", degrees, "points", points,
            "knots", knots, "min", lows, "max", highs, "tolerance", tolerance]


def outline():
    """A rounded square over [0.04, 0.96]^2 with corners of radius 0.22,
    counter-clockwise: it keeps its inside."""
    lo, hi, r = 0.04, 0.96, 0.22
    return [line((lo + r, lo), (hi - r, lo)), arc(hi - r, lo + r, r, -0.5 * math.pi),
            line((hi, lo + r), (hi, hi - r)), arc(hi - r, hi - r, r, 0.0),
            line((hi - r, hi), (lo + r, hi)), arc(lo + r, hi - r, r, 0.5 * math.pi),
            line((lo, hi - r), (lo, lo + r)), arc(lo + r, lo + r, r, math.pi)]


def hole():
    """A circle of radius 0.2 about (0.5, 0.55), clockwise: it cuts its
    inside."""
    return [arc(0.5, 0.55, 0.2, start, clockwise=True)
            for start in (0.5 * math.pi, 0.0, -0.5 * math.pi, math.pi)]


def sheet(trimmer):
    """The "nurbs" parameters of a bicubic 4 x 4 sheet standing in the x-z
    plane, u along x and v up, bulging towards the camera, with the trimmer."""
    points = pm.vector4array()
    for b in range(4):
        for a in range(4):
            x = -1.1 + 2.2 * a / 3.0
            z = 0.15 + 2.0 * b / 3.0
            bulge = -0.45 * (1.0 if a in (1, 2) else 0.0) * (1.0 if b in (1, 2) else 0.3)
            w = 1.0 if (a, b) != (1, 2) else 1.5
            points.add(pm.vector4(x * w, bulge * w, z * w, w))
    knots = pm.floatarray()
    for k in (0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0):
        knots.add(k)
    return ["size", 4, 4, "degree", 3, 3, "points", points, "knots", knots, knots,
            "trimmer", trimmer]


def build(scene, tile_image):
    """Builds the scene from the file name of the painted floor texture."""
    scene.newInterface("default", ["trace-depth", 4])

    key = scene.newLight("point", ["position", pm.vector3(-3.0, -6.0, 6.0), "color", pm.vector3(230.0, 220.0, 205.0)])
    fill = scene.newLight("point", ["position", pm.vector3(4.0, -2.0, 2.5), "color", pm.vector3(45.0, 50.0, 65.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    floor_tiles = scene.newPattern("map", ["texture", scene.newTexture(tile_image), "type", "surface"])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", floor_tiles])
    amber = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.5, 0.12), "kd", 0.75, "km", 0.05,
                                           "kr", pm.vector3(0.06, 0.06, 0.06)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.52, 0.65), "radiosity", 0, "empty"])

    outer = scene.newTrimmer("nurbs-loop", loop_parameters(outline()))
    inner = scene.newTrimmer("nurbs-loop", loop_parameters(hole()))
    both = scene.newTrimmer("nurbs-loop-set", ["loops", outer, inner, "type", "oriented"])

    example_util.place(scene, sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 15.0)
    example_util.place(scene, amber, ("nurbs", sheet(both)),
                       pm.transform().rotationAroundZ(-0.2))


def setup(out, name="trimmed"):
    """Paints the floor texture, builds the scene with its savers and
    camera, and returns (scene, camera, [TGA file, KVT file])."""
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, tile_image)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.4, -4.6, 2.2), "aim", pm.vector3(0.0, 0.0, 0.95),
                                         "fov", 0.7, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "trimmed")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
