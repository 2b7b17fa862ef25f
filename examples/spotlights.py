#!/usr/bin/env python3
"""A dark stage under three kinds of light: a "conic" spot shines down
through a glass ball onto a tiled floor, its cone fading smoothly at the
rim; a "directional" sun throws parallel shadows of the balls from the
side; a faint "ambient" light keeps the shadows from going black.  The
photon pass (spot and sun shoot photons, the ambient light does not) puts
the glass ball's caustic in the spot.

    python3 examples/spotlights.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def tiles(x, y):
    """Slate tiles with a pale joint, 64 x 64 pixels."""
    if x % 32 < 2 or y % 32 < 2:
        return (200, 195, 185)
    return (150, 150, 160) if (x // 32 + y // 32) % 2 else (120, 118, 125)


def build(scene, tile_image, photons):
    """Builds the stage; tile_image is the file name of the floor texture."""
    scene.newInterface("default", ["trace-depth", 5, "photon-count", photons])

    # The spot: 7 above the floor, aimed down and a little forward; full
    # strength within 0.28 rad of its axis, fading out at 0.5 rad.  Light
    # falls off with the squared distance, hence the large colour.
    spot = scene.newLight("conic", ["position", pm.vector3(0.3, -0.5, 7.0), "direction", pm.vector3(-0.05, 0.1, -1.0),
                                    "angle", 0.28, 0.5, "exponent", 1.0,
                                    "color", pm.vector3(190.0, 175.0, 140.0)])
    # The sun: parallel light from the left and behind, no fall-off.
    sun = scene.newLight("directional", ["direction", pm.vector3(0.8, -0.45, -0.55),
                                         "color", pm.vector3(0.32, 0.36, 0.48)])
    # A faint fill from everywhere, never shadowed.
    fill = scene.newLight("ambient", ["color", pm.vector3(0.06, 0.06, 0.08)])
    for light in (spot, sun, fill):
        scene.lightOn(light)

    texture = scene.newTexture(tile_image)
    tile_map = scene.newPattern("map", ["texture", texture, "type", "surface"])
    floor = scene.newMaterial("standard", ["kc", pm.vector3(1.0, 1.0, 1.0), "kc", tile_map, "kd", 1.0])
    glass = scene.newMaterial("standard", ["kc", pm.vector3(0.0, 0.0, 0.0), "kt", pm.vector3(0.95, 0.95, 0.95),
                                           "kr", pm.vector3(1.0, 1.0, 1.0), "kd", 0.0, "km", 0.01, "IOR", 1.5,
                                           "fresnel", 1, "transmission", 1])
    red = scene.newMaterial("standard", ["kc", pm.vector3(0.8, 0.12, 0.08), "kd", 0.7, "km", 0.03,
                                         "kr", pm.vector3(0.1, 0.1, 0.1)])
    teal = scene.newMaterial("diffuse", ["kr", pm.vector3(0.15, 0.55, 0.55)])

    def place(material, obj, position):
        example_util.place(scene, material, obj, pm.transform().translation(position))

    example_util.add_floor(scene, pm, floor, 12.0, 6.0)
    place(glass, ("sphere", ["radius", 0.9]), pm.vector3(0.0, 0.3, 0.9))
    place(red, ("sphere", ["radius", 0.7]), pm.vector3(-2.1, 1.4, 0.7))
    place(teal, ("sphere", ["radius", 0.55]), pm.vector3(1.9, -0.6, 0.55))


def setup(out, name="spotlights", photons=30000):
    """Paints the floor texture, builds the scene with its savers and
    camera, and returns (scene, camera, [TGA file, KVT file])."""
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, tile_image, photons)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.4, -8.5, 4.2), "aim", pm.vector3(0.0, 0.4, 0.6),
                                         "fov", 0.62, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def render(scene, camera, width, height):
    # The photon pass comes after the last change to the scene, before render.
    scene.radiosity()
    scene.render(camera, width, height)


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "spotlights")
    render(scene, camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
