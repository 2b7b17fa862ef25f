#!/usr/bin/env python3
"""A torus, a torus cut open, and two blobs on a tiled floor: a ring lying
flat, a standing ring with a quarter of its turn and of its tube cut
away (its inside shows through), a chain of five merging elements, and a
round blob whose front is pressed in by an element of negative strength.

    python3 examples/torus_blob.py --width 640 --height 480 --out images
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def tiles(x, y):
    """Light floor tiles with darker grout, 32 x 32 pixels per tile."""
    if x % 32 < 2 or y % 32 < 2:
        return (95, 90, 85)
    return (200, 195, 185)


def at(x, y, z, first=None):
    """A translation to (x, y, z), applied after the transform `first`."""
    t = pm.transform().translation(pm.vector3(x, y, z))
    return t if first is None else pm.compose(t, first)


def build(scene, tile_image):
    """Builds the scene from the file name of the painted floor texture."""
    scene.newInterface("default", ["trace-depth", 4])

    key = scene.newLight("point", ["position", pm.vector3(-5.0, -6.0, 8.0), "color", pm.vector3(230.0, 225.0, 210.0)])
    fill = scene.newLight("point", ["position", pm.vector3(6.0, -2.0, 5.0), "color", pm.vector3(50.0, 55.0, 70.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    floor_tiles = scene.newPattern("map", ["texture", scene.newTexture(tile_image), "type", "surface"])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", floor_tiles])
    copper = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.45, 0.25), "kd", 0.7, "km", 0.05,
                                            "kr", pm.vector3(0.15, 0.1, 0.08)])
    green = scene.newMaterial("standard", ["kc", pm.vector3(0.2, 0.7, 0.35), "kd", 0.75, "km", 0.04,
                                           "kr", pm.vector3(0.05, 0.05, 0.05)])
    violet = scene.newMaterial("standard", ["kc", pm.vector3(0.55, 0.3, 0.8), "kd", 0.7, "km", 0.05,
                                            "kr", pm.vector3(0.08, 0.08, 0.08)])
    white = scene.newMaterial("standard", ["kc", pm.vector3(0.9, 0.88, 0.85), "kd", 0.7, "km", 0.06,
                                           "kr", pm.vector3(0.1, 0.1, 0.1)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.5, 0.6), "radiosity", 0, "empty"])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 15.0)
    # A whole ring lying on the floor.
    place(copper, ("torus", ["radii", 0.9, 0.3]), at(-1.8, 0.4, 0.3))
    # A standing ring: three quarters of the turn and of the tube, so that
    # its inside shows.
    place(green, ("torus", ["radii", 0.75, 0.28, "region", 0.0, 0.0, 0.75, 0.75]),
          at(0.2, 1.4, 1.05, pm.compose(pm.transform().rotationAroundZ(0.4),
                                        pm.transform().rotationAroundX(math.pi / 2))))
    # A chain of five elements that merge into one smooth body.
    chain = []
    for k in range(5):
        chain += ["blob", pm.vector3(0.45 * k - 0.9, 0.0, 0.2 * math.sin(1.3 * k)), 0.7, 1.0]
    place(violet, ("blob", ["threshold", 0.35] + chain), at(1.9, -0.2, 0.6, pm.transform().rotationAroundZ(0.9)))
    # A round blob with a hollow pressed into its front by a negative element.
    place(white, ("blob", ["blob", pm.vector3(0.0, 0.0, 0.0), 1.1, 1.0,
                           "blob", pm.vector3(0.0, -0.75, 0.55), 0.75, -2.0,
                           "threshold", 0.3]),
          at(-0.1, -1.3, 0.55))


def setup(out, name="torus_blob"):
    """Paints the floor texture, builds the scene with its savers and camera,
    and returns (scene, camera, [TGA file, KVT file])."""
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, tile_image)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -6.5, 3.6), "aim", pm.vector3(0.0, 0.1, 0.6),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "torus_blob")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
