#!/usr/bin/env python3
"""Two glass balls stand on a floor under a point light: on the left, a
cloud of turbulent density that absorbs and scatters the lamp's light
(its scattered light and its density are cached), on the right, the
iso-surface of a turbulent density, shaded by a diffuse material of its
own behind a thin fog.

    python3 examples/clouds.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402

CLOUD_AT = (-1.2, 0.0, 1.0)
HYPER_AT = (1.25, 0.3, 1.0)


def build(scene, caches=True):
    """Builds the two balls, the floor and the light; with `caches` the
    cloud keeps its scattered light and its density in caches."""
    # Lights first: a medium gathers the lights switched on when it is made.
    lamp = scene.newLight("point", ["position", pm.vector3(-1.0, -4.0, 6.5), "color",
                                    pm.vector3(260.0, 245.0, 225.0)])
    scene.lightOn(lamp)

    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(0.5, 0.52, 0.58)])
    example_util.add_floor(scene, pm, floor, 12.0, 1.0)

    glass = ["kt", pm.vector3(1.0, 1.0, 1.0), "kc", pm.vector3(0.0, 0.0, 0.0), "kd", 0.0, "IOR", 1.0,
             "shadowing", 0.0]

    # The cloud: its density is evaluated at world points, so the density
    # grid's box lies around the ball in the world, while the light cache's
    # box lies in the ball's own space.
    puffs = scene.newPattern("blotches", ["scale", 0.6, "power", 1.5])
    cloud = ["density", puffs, "kaf", 2.5, "kr", pm.vector3(1.0, 1.0, 1.05), "sampling", 8.0]
    if caches:
        x, y, z = CLOUD_AT
        cloud += ["shadow-caching", pm.vector3(-1.05, -1.05, -1.05), pm.vector3(1.05, 1.05, 1.05),
                  "density-caching", 512, pm.vector3(x - 1.05, y - 1.05, z - 1.05),
                  pm.vector3(x + 1.05, y + 1.05, z + 1.05)]
    ball(scene, CLOUD_AT, 1.0, glass, ("cloud", cloud))

    # The iso-surface: granite above 0.62, a clay-coloured diffuse surface
    # seen through a faint blue fog.
    rock = scene.newPattern("granite", ["scale", 0.6])
    clay = scene.newMaterial("diffuse", ["kr", pm.vector3(0.8, 0.55, 0.35)])
    haze = scene.newInterior("fog", ["kc", pm.vector3(0.3, 0.4, 0.6), "kaf", 0.15])
    x, y, z = HYPER_AT
    hyper = ["material", clay, "interior", haze, "density", rock, "density", 0.62, "sampling", 40.0,
             "caching", 64, pm.vector3(x - 0.95, y - 0.95, z - 0.95), pm.vector3(x + 0.95, y + 0.95, z + 0.95)]
    ball(scene, HYPER_AT, 0.95, glass, ("hyper", hyper))


def ball(scene, position, radius, glass, medium):
    """A glass ball of the given radius at the position, filled with the
    medium = (interior type, parameter list)."""
    scene.transformBegin(pm.transform().translation(pm.vector3(*position)))
    scene.interiorBegin(scene.newInterior(*medium))
    material = scene.newMaterial("standard", glass)
    scene.interiorEnd()
    example_util.place(scene, material, ("sphere", ["radius", radius]))
    scene.transformEnd()


def setup(out, name="clouds", caches=True):
    """Builds the scene with its savers and camera; returns (scene, camera,
    [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene, caches)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -7.5, 2.6), "aim", pm.vector3(0.0, 0.0, 0.9),
                                         "fov", 0.6])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "clouds")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
