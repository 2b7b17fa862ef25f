#!/usr/bin/env python3
"""Four tiled panels on a wall: rounded scales, rows of shingles, a field of
stars and a pitted metal plate.  Scales and pits are solid textures cut by
the panel's plane; shingles and stars are laid over the panels' texture
coordinates, so they follow the surface whatever its position.

    python3 examples/tiles.py --width 640 --height 480 --out images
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


def panel(scene, material, x0, z0, size, repeats):
    """A square panel in the y = 0 plane facing the camera (-y), from (x0, z0)
    to (x0 + size, z0 + size), its texture coordinates running from 0 to
    repeats[0] across and 0 to repeats[1] upwards."""
    a, b = pm.vector3(x0, 0.0, z0), pm.vector3(x0 + size, 0.0, z0)
    c, d = pm.vector3(x0 + size, 0.0, z0 + size), pm.vector3(x0, 0.0, z0 + size)
    n = pm.vector3(0.0, -1.0, 0.0)
    ru, rv = repeats
    ta, tb, tc, td = pm.vector2(0.0, 0.0), pm.vector2(ru, 0.0), pm.vector2(ru, rv), pm.vector2(0.0, rv)
    example_util.place(scene, material, ("triangle", ["points", a, b, c, "normals", n, n, n,
                                                      "texture", ta, tb, tc]))
    example_util.place(scene, material, ("triangle", ["points", a, c, d, "normals", n, n, n,
                                                      "texture", ta, tc, td]))


def textured(scene, base, pattern, km=0.05):
    """A "standard" material whose colour is the pattern's, applied to the
    constant colour base."""
    return scene.newMaterial("standard", ["kc", pm.vector3(*base), "kc", pattern, "kd", 0.9,
                                          "km", km, "kr", pm.vector3(0.04, 0.04, 0.04)])


def build(scene):
    scene.newInterface("default", ["trace-depth", 3])
    key = scene.newLight("point", ["position", pm.vector3(-3.0, -7.0, 4.0), "color", pm.vector3(230.0, 224.0, 212.0)])
    fill = scene.newLight("point", ["position", pm.vector3(4.0, -6.0, -1.0), "color", pm.vector3(50.0, 54.0, 62.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    # Scales: dark green in the creases, pale at the top of each dome (t
    # seldom falls below 0.5 between neighbouring centres).
    scales = scene.newPattern("scales", ["scale", 0.22, "irregularity", 0.6, "turbulence.amount", 0.15,
                                         "color"] + ramp([(0.5, (0.03, 0.12, 0.07)), (0.75, (0.12, 0.42, 0.22)),
                                                          (1.0, (0.75, 0.92, 0.55))]))
    # Shingles: warm clay rows, each shingle a little darker or lighter.
    shingles = scene.newPattern("shingles", ["variation", 0.4,
                                             "color"] + ramp([(0.0, (0.25, 0.08, 0.04)), (0.9, (0.85, 0.38, 0.2))]))
    # Stars: gold stars on the constant deep-blue colour, about three cells
    # in four holding one.
    stars = scene.newPattern("stars", ["color", pm.vector3(1.0, 0.8, 0.2), "radius", 0.45,
                                       "coverage", 0.75, "irregularity", 0.35])
    # Pits: a brushed-grey plate whose pits darken toward rust.
    pits = scene.newPattern("pits", ["color", pm.vector3(0.2, 0.09, 0.04), "size", 0.1, "area", 1.5,
                                     "power", 3.0, "scale", 0.8])

    size, gap = 2.0, 0.15
    panel(scene, textured(scene, (1.0, 1.0, 1.0), scales), -size - gap, gap, size, (1.0, 1.0))
    panel(scene, textured(scene, (1.0, 1.0, 1.0), shingles), gap, gap, size, (6.0, 10.0))
    panel(scene, textured(scene, (0.08, 0.12, 0.45), stars), -size - gap, -size - gap, size, (5.0, 5.0))
    panel(scene, textured(scene, (0.72, 0.72, 0.7), pits, km=0.2), gap, -size - gap, size, (1.0, 1.0))

    # The wall behind the panels.
    wall = scene.newMaterial("standard", ["kc", pm.vector3(0.55, 0.55, 0.52), "kd", 0.9])
    a, b = pm.vector3(-6.0, 0.05, -6.0), pm.vector3(6.0, 0.05, -6.0)
    c, d = pm.vector3(6.0, 0.05, 6.0), pm.vector3(-6.0, 0.05, 6.0)
    n = pm.vector3(0.0, -1.0, 0.0)
    example_util.place(scene, wall, ("triangle", ["points", a, b, c, "normals", n, n, n]))
    example_util.place(scene, wall, ("triangle", ["points", a, c, d, "normals", n, n, n]))


def setup(out, name="tiles"):
    """Builds the scene with its savers and camera; returns (scene, camera,
    [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -7.5, 0.0), "aim", pm.vector3(0.0, 0.0, 0.0),
                                         "fov", 0.68, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "tiles")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
