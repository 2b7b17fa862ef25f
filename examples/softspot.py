#!/usr/bin/env python3
"""A soft spot and a soft sun: a "soft-conic" spot light aimed down at a
red ball on the left and a "soft-directional" sun slanting in from the
right, both taking their shadows from depth maps traced once before the
render and read back through a filter, so neither casts a shadow ray and
both shadows have blurred rims.  The spot's maps are five faces around it
turned onto its axis; the sun's is one orthographic map across its beam.

    python3 examples/softspot.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def tiles(x, y):
    """Grey-green tiles with a darker joint, 64 x 64 pixels."""
    if x % 32 < 2 or y % 32 < 2:
        return (90, 100, 95)
    return (200, 210, 200) if (x // 32 + y // 32) % 2 else (175, 188, 178)


def build(scene, tile_image, photons):
    """Builds the stage; tile_image is the file name of the floor texture."""
    scene.newInterface("default", ["trace-depth", 4, "photon-count", photons])
    v = pm.vector3

    # The spot: 6 above the left of the floor, aimed straight down; full
    # strength within 0.3 rad of its axis, fading out at 0.55 rad.  Its
    # filter reaches 2 % of a face to each side.  Light falls off with the
    # squared distance, hence the large colour.
    spot = scene.newLight("soft-conic", ["position", v(-2.2, 0.6, 6.0), "direction", v(0.0, 0.0, -1.0),
                                         "angle", 0.3, 0.55, "color", v(150.0, 135.0, 110.0),
                                         "zbuffer", 256, "radius", 0.02])
    # The sun: parallel light from the right and behind, no fall-off.  Only
    # the upper quarter of its map covers the beam, so it is traced at 512
    # texels to give the scene 256.
    sun = scene.newLight("soft-directional", ["direction", v(-0.6, 0.45, -0.66),
                                              "color", v(0.45, 0.5, 0.62), "zbuffer", 512,
                                              "radius", 0.004])
    fill = scene.newLight("ambient", ["color", v(0.05, 0.05, 0.06)])
    for light in (spot, sun, fill):
        scene.lightOn(light)

    texture = scene.newTexture(tile_image)
    tile_map = scene.newPattern("map", ["texture", texture, "type", "surface"])
    floor = scene.newMaterial("standard", ["kc", v(1.0, 1.0, 1.0), "kc", tile_map, "kd", 1.0])
    red = scene.newMaterial("standard", ["kc", v(0.8, 0.15, 0.1), "kd", 0.8, "km", 0.03,
                                         "kr", v(0.08, 0.08, 0.08)])
    gold = scene.newMaterial("standard", ["kc", v(0.85, 0.65, 0.2), "kd", 0.8, "km", 0.03,
                                          "kr", v(0.08, 0.08, 0.08)])

    def place(material, obj, position):
        example_util.place(scene, material, obj, pm.transform().translation(position))

    example_util.add_floor(scene, pm, floor, 8.0, 4.0)
    # Raised off the floor, so each shadow stands apart from its ball.
    place(red, ("sphere", ["radius", 0.7]), v(-2.2, 0.6, 1.6))
    place(gold, ("sphere", ["radius", 0.6]), v(1.8, -0.2, 0.9))


def setup(out, name="softspot", photons=10000):
    """Paints the floor texture, builds the scene with its savers and
    camera, and returns (scene, camera, [TGA file, KVT file])."""
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, tile_image, photons)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -9.5, 6.0), "aim", pm.vector3(0.0, 0.3, 0.6),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def render(scene, camera, width, height):
    # The photon pass comes after the last change to the scene, before render.
    scene.radiosity()
    scene.render(camera, width, height)


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "softspot")
    render(scene, camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
