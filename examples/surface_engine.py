#!/usr/bin/env python3
"""Spheres through the caching surface engine: three spheres on the right
are not added to the scene themselves but gathered into one
"surface-engine" object, which cuts them into flat pieces cell by cell as
rays first enter, under a small memory budget (so cells are closed and
refined again while the image renders); the same three spheres on the left
are rendered directly, and the two groups look alike.

    python3 examples/surface_engine.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def at(x, y, z):
    """A translation to (x, y, z)."""
    return pm.transform().translation(pm.vector3(x, y, z))


def sphere(scene, material, radius, x, y, z):
    """Creates a sphere of the radius at (x, y, z) in the material, without
    adding it to the rendered scene; returns its handle."""
    scene.materialBegin(material)
    scene.transformBegin(at(x, y, z))
    handle = scene.newObject("sphere", ["radius", radius])
    scene.transformEnd()
    scene.materialEnd()
    return handle


def build(scene):
    scene.newInterface("default", ["trace-depth", 4])
    # A budget of 256 KiB: far less than all the cells' pieces together.
    scene.newInterface("surface-engine", ["caching", 256])

    key = scene.newLight("point", ["position", pm.vector3(-4.0, -7.0, 8.0), "color", pm.vector3(225.0, 220.0, 205.0)])
    fill = scene.newLight("point", ["position", pm.vector3(6.0, -3.0, 3.0), "color", pm.vector3(40.0, 45.0, 60.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.5, 0.6), "radiosity", 0, "empty"])
    floor = scene.newMaterial("standard", ["kc", pm.vector3(0.7, 0.68, 0.62), "kd", 0.8])
    red = scene.newMaterial("standard", ["kc", pm.vector3(0.8, 0.2, 0.12), "kd", 0.7, "km", 0.06,
                                         "kr", pm.vector3(0.08, 0.08, 0.08)])
    gold = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.62, 0.2), "kd", 0.6, "km", 0.04,
                                          "kr", pm.vector3(0.2, 0.16, 0.08)])
    blue = scene.newMaterial("standard", ["kc", pm.vector3(0.2, 0.35, 0.8), "kd", 0.7, "km", 0.05])

    example_util.place(scene, sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 15.0)

    group = [(red, 0.8, 0.0, 0.4), (gold, 0.55, 0.9, -0.6), (blue, 0.45, -0.5, -1.0)]
    # On the left, the spheres themselves.
    for material, radius, x, y in group:
        scene.addObject(sphere(scene, material, radius, x - 1.8, y, radius))
    # On the right, the same spheres through one surface engine.
    handles = [sphere(scene, material, radius, x + 1.4, y, radius) for material, radius, x, y in group]
    engine = scene.newObject("surface-engine", ["surfaces"] + handles + ["subdivision", 3, 7])
    scene.addObject(engine)


def setup(out, name="surface_engine"):
    """Builds the scene with its savers and camera and returns (scene,
    camera, [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -7.0, 3.2), "aim", pm.vector3(0.0, 0.0, 0.6),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "surface_engine")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
