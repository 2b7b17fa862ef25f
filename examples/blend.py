#!/usr/bin/env python3
"""A ball tiled like a checker board with two materials stands beside a
maya-phong ball on a grey floor.  The tiled ball is a "blend" material: a
painted checker texture, read through a "map" and an "intensity" pattern,
picks a red "standard" material on the dark squares and a mirror "standard"
material on the light ones.  The maya-phong ball is a warm, slightly
translucent Phong surface with a highlight and a faint ambient fill.

    python3 examples/blend.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def checker(x, y):
    """A checker board of 8 x 4 squares over 64 x 32 pixels."""
    g = 255 if ((x // 8) + (y // 8)) % 2 else 0
    return (g, g, g)


def build(scene, checker_image):
    """Builds the scene from the file name of the painted checker texture."""
    scene.newInterface("default", ["trace-depth", 4])

    key = scene.newLight("point", ["position", pm.vector3(-4.0, -5.0, 7.0), "color", pm.vector3(220.0, 215.0, 200.0)])
    fill = scene.newLight("point", ["position", pm.vector3(6.0, -3.0, 3.0), "color", pm.vector3(40.0, 45.0, 60.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    # The two materials of the tiled ball, and the blend that picks them.
    red = scene.newMaterial("standard", ["kc", pm.vector3(0.8, 0.1, 0.08), "kd", 0.8, "km", 0.05])
    mirror = scene.newMaterial("standard", ["kc", pm.vector3(0.05, 0.05, 0.05), "kr", pm.vector3(0.85, 0.85, 0.9),
                                            "kd", 0.2, "km", 0.02])
    squares = scene.newPattern("map", ["texture", scene.newTexture(checker_image), "type", "surface"])
    position = scene.newPattern("intensity", ["pattern", squares])
    tiles = scene.newMaterial("blend", ["pattern", position, "gradient", 0.0, red, red, 1.0, mirror, mirror,
                                        "behaviour", red])

    phong = scene.newMaterial("maya-phong", ["Color", pm.vector3(0.9, 0.6, 0.2), "Diffuse", 0.9,
                                             "AmbientColor", pm.vector3(0.08, 0.05, 0.02), "CosinePower", 40.0,
                                             "SpecularColor", pm.vector3(0.6, 0.6, 0.6), "Translucence", 0.3])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(0.55, 0.55, 0.55)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.5, 0.6), "radiosity", 0, "empty"])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 1.0)
    place(tiles, ("sphere", ["radius", 1.0]), pm.transform().translation(pm.vector3(-1.15, 0.0, 1.0)))
    place(phong, ("sphere", ["radius", 1.0]), pm.transform().translation(pm.vector3(1.15, 0.0, 1.0)))


def setup(out, name="blend"):
    """Paints the texture, builds the scene with its savers and camera, and
    returns (scene, camera, [TGA file, KVT file])."""
    checker_image = os.path.join(out, name + "_checker.tga")
    example_util.write_tga(checker_image, 64, 32, checker)
    scene = pm.scene()
    build(scene, checker_image)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -6.0, 2.4), "aim", pm.vector3(0.0, 0.0, 0.9),
                                         "fov", 0.7, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "blend")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
