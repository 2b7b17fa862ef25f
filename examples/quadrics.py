#!/usr/bin/env python3
"""Cut-away quadrics on a tiled floor: a cylinder with a quarter cut out of
its side (its inside shows through the gap) and a checker mapped by its
four texture corners, a cone cut off below its apex and opened on one side,
a half-pipe lying on its side, and a tilted annulus (a disc with a hole)
cut to three quarters of a turn.

    python3 examples/quadrics.py --width 640 --height 480 --out images
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def checker(x, y):
    """An 8 x 8 checker of cream and dark teal over 64 x 64 pixels."""
    if ((x // 8) + (y // 8)) % 2:
        return (235, 225, 200)
    return (30, 90, 100)


def tiles(x, y):
    """Grey floor tiles with darker grout, 32 x 32 pixels per tile."""
    if x % 32 < 2 or y % 32 < 2:
        return (90, 90, 95)
    return (190, 188, 180)


def at(x, y, z, first=None):
    """A translation to (x, y, z), applied after the transform `first`."""
    t = pm.transform().translation(pm.vector3(x, y, z))
    return t if first is None else pm.compose(t, first)


def build(scene, checker_image, tile_image):
    """Builds the scene from the file names of the two painted textures."""
    scene.newInterface("default", ["trace-depth", 4])

    key = scene.newLight("point", ["position", pm.vector3(-5.0, -6.0, 8.0), "color", pm.vector3(230.0, 225.0, 210.0)])
    fill = scene.newLight("point", ["position", pm.vector3(6.0, -3.0, 4.0), "color", pm.vector3(45.0, 50.0, 65.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    squares = scene.newPattern("map", ["texture", scene.newTexture(checker_image), "type", "surface"])
    checked = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", squares])
    floor_tiles = scene.newPattern("map", ["texture", scene.newTexture(tile_image), "type", "surface"])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", floor_tiles])
    red = scene.newMaterial("standard", ["kc", pm.vector3(0.8, 0.18, 0.12), "kd", 0.7, "km", 0.06,
                                         "kr", pm.vector3(0.06, 0.06, 0.06)])
    gold = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.62, 0.2), "kd", 0.6, "km", 0.04,
                                          "kr", pm.vector3(0.2, 0.16, 0.08)])
    blue = scene.newMaterial("standard", ["kc", pm.vector3(0.2, 0.35, 0.8), "kd", 0.7, "km", 0.05,
                                          "kr", pm.vector3(0.05, 0.05, 0.05)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.5, 0.6), "radiosity", 0, "empty"])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 15.0)
    # A tall cylinder with a quarter cut away, its checker repeated four
    # times round and twice up by the texture corners.
    place(checked, ("cylinder", ["radius", 0.8, "height", 1.8, "region", 0.0, 0.75,
                                 "texture", pm.vector2(0.0, 0.0), pm.vector2(4.0, 0.0),
                                 pm.vector2(0.0, 2.0), pm.vector2(4.0, 2.0)]),
          at(-1.7, 0.6, 0.0, pm.transform().rotationAroundZ(-0.6)))
    # A cone cut off at 85% of its height and opened on one side.
    place(gold, ("cone", ["radius", 0.9, "height", 1.9, "region", pm.vector2(0.1, 0.9), 0.85]),
          at(0.5, 1.3, 0.0, pm.transform().rotationAroundZ(-1.9)))
    # A half-pipe lying on its side.
    place(red, ("cylinder", ["radius", 0.55, "height", 1.6, "region", pm.vector2(0.0, 0.5)]),
          at(1.9, -0.9, 0.55, pm.compose(pm.transform().rotationAroundZ(0.5),
                                         pm.transform().rotationAroundY(math.pi / 2))))
    # A tilted annulus, three quarters of a turn, standing on the floor.
    place(blue, ("disc", ["radius", 0.75, "hole", 0.4, "region", 0.0, 0.75]),
          at(-0.3, -1.0, 0.8, pm.compose(pm.transform().rotationAroundZ(0.3),
                                         pm.transform().rotationAroundX(1.2))))


def setup(out, name="quadrics"):
    """Paints the textures, builds the scene with its savers and camera, and
    returns (scene, camera, [TGA file, KVT file])."""
    checker_image = os.path.join(out, name + "_checker.tga")
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(checker_image, 64, 64, checker)
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, checker_image, tile_image)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -6.5, 3.4), "aim", pm.vector3(0.0, 0.2, 0.7),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "quadrics")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
