#!/usr/bin/env python3
"""Two glass balls filled with media stand on a floor under a point light:
on the left, dust that absorbs and scatters the light (its scattered light
is cached in the scene's volumetric engine), on the right, a glowing gas
that emits an orange light of its own and scatters a little of the lamp's
light (cached in its own lattice).  The dust's shadow darkens the floor.

    python3 examples/dust.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def build(scene):
    """Builds the two balls, the floor and the light."""
    # Lights first: a medium gathers the lights switched on when it is made.
    lamp = scene.newLight("point", ["position", pm.vector3(-1.5, -4.0, 6.0), "color",
                                    pm.vector3(260.0, 240.0, 210.0)])
    scene.lightOn(lamp)

    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(0.55, 0.55, 0.6)])
    example_util.add_floor(scene, pm, floor, 12.0, 1.0)

    # Each medium fills a glass ball (index 1, fully transmitting, so it
    # bends nothing).  A medium is made under its ball's transform, so its
    # cache box lies in the ball's own space, around the origin.
    glass = ["kt", pm.vector3(1.0, 1.0, 1.0), "kc", pm.vector3(0.0, 0.0, 0.0), "kd", 0.0, "IOR", 1.0,
             "shadowing", 0.0]
    ball(scene, pm.vector3(-1.2, 0.0, 1.0), 1.0, glass,
         ("dust", ["kaf", 0.8, "kr", pm.vector3(0.4, 0.4, 0.46), "sampling", 6.0,
                   "shadow-caching", pm.vector3(-1.05, -1.05, -1.05), pm.vector3(1.05, 1.05, 1.05)]))
    ball(scene, pm.vector3(1.3, 0.4, 0.9), 0.9, glass,
         ("glow", ["ke", pm.vector3(0.55, 0.22, 0.04), "kr", pm.vector3(0.15, 0.15, 0.15), "sampling", 6.0,
                   "caching", pm.vector3(-0.95, -0.95, -0.95), pm.vector3(0.95, 0.95, 0.95)]))


def ball(scene, position, radius, glass, medium):
    """A glass ball of the given radius at the position, filled with the
    medium = (interior type, parameter list)."""
    scene.transformBegin(pm.transform().translation(position))
    scene.interiorBegin(scene.newInterior(*medium))
    material = scene.newMaterial("standard", glass)
    scene.interiorEnd()
    example_util.place(scene, material, ("sphere", ["radius", radius]))
    scene.transformEnd()


def setup(out, name="dust"):
    """Builds the scene with its savers and camera; returns (scene, camera,
    [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -7.5, 2.6), "aim", pm.vector3(0.0, 0.0, 0.9),
                                         "fov", 0.6])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "dust")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
