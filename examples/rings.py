#!/usr/bin/env python3
"""A striped ball on a floor of rings.  The floor's colour is a "radial"
pattern: the distance from the point under the ball, tiled so that the
colour ramp repeats every ring, with a little turbulence that makes the
rings wander.  The ball's stripes are a "linear-u" ramp over the sphere's
texture coordinates: u runs once around the ball, and a small scale with
tiling repeats the ramp eight times, bent by turbulence into flames.

    python3 examples/rings.py --width 640 --height 480 --out images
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


def build(scene):
    scene.newInterface("default", ["trace-depth", 3])
    key = scene.newLight("point", ["position", pm.vector3(-4.0, -5.0, 7.0), "color", pm.vector3(230.0, 222.0, 205.0)])
    fill = scene.newLight("point", ["position", pm.vector3(6.0, -3.0, 3.0), "color", pm.vector3(45.0, 50.0, 65.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    # Rings of 0.8 units about the origin; the ramp starts and ends on the
    # same colour, so a ring's outer edge meets the next one's inner edge.
    rings = scene.newPattern("radial", ["scale", 0.8, "tiling", 1, "turbulence.amount", 0.06,
                                        "turbulence.frequency", 1.5,
                                        "color"] + ramp([(0.0, (0.88, 0.8, 0.62)), (0.45, (0.85, 0.74, 0.55)),
                                                         (0.7, (0.55, 0.22, 0.12)), (1.0, (0.88, 0.8, 0.62))]))
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", rings])

    # Eight ramps around the ball, each from deep blue to pale yellow, with
    # their edges bent by the turbulence of the texture coordinates.
    stripes = scene.newPattern("linear-u", ["scale", 0.125, "tiling", 1, "turbulence.amount", 0.05,
                                            "turbulence.frequency", 2.5,
                                            "color"] + ramp([(0.0, (0.08, 0.15, 0.45)), (0.6, (0.3, 0.55, 0.8)),
                                                             (1.0, (0.95, 0.9, 0.55))]))
    ball = scene.newMaterial("standard", ["kc", pm.vector3(1.0, 1.0, 1.0), "kc", stripes, "kd", 0.75,
                                          "km", 0.05, "kr", pm.vector3(0.06, 0.06, 0.06)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.5, 0.6), "radiosity", 0, "empty"])

    example_util.place(scene, sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 1.0)
    example_util.place(scene, ball, ("sphere", ["radius", 1.0]), pm.transform().translation(pm.vector3(0.0, 0.0, 1.0)))


def setup(out, name="rings"):
    """Builds the scene with its savers and camera; returns (scene, camera,
    [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -6.0, 3.4), "aim", pm.vector3(0.0, 0.0, 0.7),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "rings")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
