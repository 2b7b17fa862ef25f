#!/usr/bin/env python3
"""A room of spheres: a mirror, a glass ball, a glossy red ball and two
diffuse ones stand on a tiled floor under two point lights.  The floor's
colour is a "map" pattern over a TGA image that this script paints itself;
a large sphere around everything is the sky.  The picture goes through a
"tga-saver" stage into a "saver" stage, so it is written both as TGA and as
KVT.

    python3 examples/room.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def checker(x, y):
    """Warm and cool tiles with a thin grout line, 64 x 64 pixels."""
    if x % 32 == 0 or y % 32 == 0:
        return (70, 60, 50)
    if (x // 32 + y // 32) % 2:
        return (225, 205, 170)
    return (120, 135, 150)


def build(scene, tiles):
    """Builds the room; tiles is the file name of the floor texture."""
    # Global settings: reflections and refraction a few bounces deep.
    scene.newInterface("default", ["trace-depth", 6])

    # Lights first: a material sees the lights switched on when it is made.
    # Light falls off with the squared distance by default, so the colours
    # are large: a light at distance d gives colour / (pi d^2).
    key = scene.newLight("point", ["position", pm.vector3(-6.0, -7.0, 9.0), "color", pm.vector3(420.0, 400.0, 370.0)])
    fill = scene.newLight("point", ["position", pm.vector3(7.0, -3.0, 5.0), "color", pm.vector3(90.0, 100.0, 120.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    # Materials.  A pattern in a coefficient multiplies the coefficient's own
    # constant value, so the floor gives "kc" a white colour and the pattern.
    texture = scene.newTexture(tiles)
    tile_map = scene.newPattern("map", ["texture", texture, "type", "surface"])
    floor = scene.newMaterial("standard", ["kc", pm.vector3(1.0, 1.0, 1.0), "kc", tile_map, "kd", 1.0,
                                           "kr", pm.vector3(0.08, 0.08, 0.08)])
    mirror = scene.newMaterial("standard", ["kc", pm.vector3(0.03, 0.03, 0.03), "kr", pm.vector3(0.9, 0.9, 0.9)])
    glass = scene.newMaterial("standard", ["kc", pm.vector3(0.0, 0.0, 0.0), "kt", pm.vector3(0.95, 0.97, 0.95),
                                           "kr", pm.vector3(1.0, 1.0, 1.0), "kd", 0.0, "km", 0.01, "IOR", 1.5,
                                           "fresnel", 1, "transmission", 1, "shadowing", 0.9])
    glossy = scene.newMaterial("standard", ["kc", pm.vector3(0.75, 0.08, 0.06), "kd", 0.65, "km", 0.02,
                                            "kr", pm.vector3(0.12, 0.12, 0.12)])
    green = scene.newMaterial("diffuse", ["kr", pm.vector3(0.2, 0.65, 0.25)])
    blue = scene.newMaterial("diffuse", ["kr", pm.vector3(0.2, 0.3, 0.75)])
    # The sky lights itself through its ambient colour; it is "empty" so it
    # never counts as the medium that encloses the camera or the lights.
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.55, 0.72), "empty"])

    def place(material, obj, position=None):
        transform = pm.transform().translation(position) if position is not None else None
        example_util.place(scene, material, obj, transform)

    # A ray that misses everything is black: the sky sphere encloses the room.
    place(sky, ("sphere", ["radius", 60.0]))

    # The floor: two triangles whose texture coordinates repeat the tiles.
    example_util.add_floor(scene, pm, floor, 20.0, 10.0)

    place(mirror, ("sphere", ["radius", 1.0]), pm.vector3(-2.3, 1.0, 1.0))
    place(glass, ("sphere", ["radius", 0.9]), pm.vector3(0.2, -1.2, 0.9))
    place(glossy, ("sphere", ["radius", 1.0]), pm.vector3(2.4, 0.8, 1.0))
    place(green, ("sphere", ["radius", 0.6]), pm.vector3(0.6, 2.6, 0.6))
    place(blue, ("sphere", ["radius", 0.45]), pm.vector3(-0.3, 0.9, 0.45))


def setup(out, name="room"):
    """Paints the floor texture, builds the scene with its savers and
    camera, and returns (scene, camera, [TGA file, KVT file])."""
    tiles = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(tiles, 64, 64, checker)
    scene = pm.scene()
    build(scene, tiles)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.6, -9.5, 3.4), "aim", pm.vector3(0.0, 0.6, 0.9),
                                         "fov", 0.62, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def render(scene, camera, width, height):
    scene.render(camera, width, height)


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "room")
    render(scene, camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
