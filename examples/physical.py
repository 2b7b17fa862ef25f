#!/usr/bin/env python3
"""Four balls of the "physical" material on a floor of the same material.
Each has one reflectance colour kr, which kd splits into a diffuse part and
a mirror part: a matte ball (kd 1, all diffuse), a glossy ball (mostly
diffuse, a faint Fresnel-weighted mirror and a narrow highlight), a blurred
mirror (kd 0.1, blur 0.15) and a glass ball (kd 0, refraction and Fresnel
reflection, shadows filtered through its colour).  The photon pass before
the render lights the floor indirectly and gathers the glass ball's
caustic under it.

    python3 examples/physical.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def build(scene, photons):
    v = pm.vector3
    scene.newInterface("default", ["trace-depth", 5, "photon-count", photons])

    key = scene.newLight("point", ["position", v(-3.0, -4.0, 6.0), "color", v(190.0, 182.0, 170.0)])
    scene.lightOn(key)

    floor = scene.newMaterial("physical", ["kr", v(0.75, 0.72, 0.66), "ka", v(0.04, 0.04, 0.04)])
    matte = scene.newMaterial("physical", ["kr", v(0.85, 0.25, 0.18), "ka", v(0.03, 0.01, 0.01)])
    glossy = scene.newMaterial("physical", ["kr", v(0.2, 0.45, 0.85), "kd", 0.8, "km", 0.02,
                                            "fresnel", 1, 0.1, "IOR", 1.5, "ka", v(0.01, 0.02, 0.03)])
    blurred = scene.newMaterial("physical", ["kr", v(0.92, 0.85, 0.65), "kd", 0.1, "km", 0.05,
                                             "kb", 0.15, 3])
    glass = scene.newMaterial("physical", ["kr", v(1.0, 1.0, 1.0), "kt", v(0.92, 0.97, 0.94), "kd", 0.0,
                                           "km", 0.01, "IOR", 1.5, "fresnel", 1, 0.04,
                                           "transmission", 1])
    sky = scene.newMaterial("diffuse", ["ka", v(0.55, 0.66, 0.8), "radiosity", 0, "empty"])

    def place(material, obj, position=None):
        transform = pm.transform().translation(position) if position is not None else None
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 12.0, 1.0)
    place(matte, ("sphere", ["radius", 0.8]), v(-2.7, 0.6, 0.8))
    place(glossy, ("sphere", ["radius", 0.8]), v(-0.9, 0.9, 0.8))
    place(blurred, ("sphere", ["radius", 0.8]), v(0.9, 0.9, 0.8))
    place(glass, ("sphere", ["radius", 0.8]), v(2.7, 0.6, 0.8))


def setup(out, name="physical", photons=30000):
    """Builds the scene with its savers and camera, and returns (scene,
    camera, [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene, photons)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -7.5, 3.0), "aim", pm.vector3(0.0, 0.6, 0.7),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "physical")
    # The photon pass comes after the last change to the scene, before render.
    scene.radiosity()
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
