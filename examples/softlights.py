#!/usr/bin/env python3
"""Two soft shadows side by side, a wall between them: on the left a
"soft" light, a point light whose shadows come from six depth maps traced
once before the render and read back through a filter, so the shadow of
its ball has a blurred rim; on the right a "spherical" light, a glowing
sphere cut into cells whose shadow rays leave from each cell's middle, so
the shadow of its ball has a penumbra that widens away from the ball, in
steps of the cells.
The photon pass shoots both lights' photons from their centres.

    python3 examples/softlights.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def tiles(x, y):
    """Sand-coloured tiles with a darker joint, 64 x 64 pixels."""
    if x % 32 < 2 or y % 32 < 2:
        return (110, 100, 85)
    return (215, 205, 180) if (x // 32 + y // 32) % 2 else (190, 180, 160)


def build(scene, tile_image, photons):
    """Builds the two stages; tile_image is the file name of the floor texture."""
    scene.newInterface("default", ["trace-depth", 4, "photon-count", photons])
    v = pm.vector3

    # The soft light: 4 above the left stage.  Its filter reaches 3 % of a
    # cube face to each side, which blurs the shadow's rim; mid-distance
    # maps keep the floor, with nothing behind it, from shadowing itself.
    # The light falls off with the squared distance, hence the large colour.
    soft = scene.newLight("soft", ["position", v(-3.0, 0.2, 4.0), "color", v(60.0, 54.0, 44.0),
                                   "zbuffer", 256, "radius", 0.03, "bias", 0.2])
    # The spherical light: a sphere of radius 0.6, 4 above the right stage,
    # sampled on a 6 x 3 grid of cells.
    sphere = scene.newLight("spherical", ["position", v(3.0, 0.2, 4.0), "radius", 0.6, "samples", 2,
                                          "color", v(44.0, 52.0, 64.0)])
    for light in (soft, sphere):
        scene.lightOn(light)

    texture = scene.newTexture(tile_image)
    tile_map = scene.newPattern("map", ["texture", texture, "type", "surface"])
    floor = scene.newMaterial("standard", ["kc", v(1.0, 1.0, 1.0), "kc", tile_map, "kd", 1.0])
    wall = scene.newMaterial("standard", ["kc", v(0.7, 0.7, 0.72), "kd", 1.0])
    red = scene.newMaterial("standard", ["kc", v(0.8, 0.15, 0.1), "kd", 0.8, "km", 0.03,
                                         "kr", v(0.08, 0.08, 0.08)])
    blue = scene.newMaterial("standard", ["kc", v(0.15, 0.3, 0.8), "kd", 0.8, "km", 0.03,
                                          "kr", v(0.08, 0.08, 0.08)])

    example_util.add_floor(scene, pm, floor, 7.0, 3.5)
    # The wall between the stages, 6 high, keeps each light on its own side.
    for a, b, c in ((v(0, -7, 0), v(0, 7, 0), v(0, 7, 6)), (v(0, -7, 0), v(0, 7, 6), v(0, -7, 6))):
        example_util.place(scene, wall, ("triangle", ["points", a, b, c]))

    def place(material, obj, position):
        example_util.place(scene, material, obj, pm.transform().translation(position))

    # A ball on each stage, raised off the floor so the shadows stand apart.
    place(red, ("sphere", ["radius", 0.6]), v(-3.0, 0.0, 1.4))
    place(blue, ("sphere", ["radius", 0.6]), v(3.0, 0.0, 1.4))


def setup(out, name="softlights", photons=20000):
    """Paints the floor texture, builds the scene with its savers and
    camera, and returns (scene, camera, [TGA file, KVT file])."""
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, tile_image, photons)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -10.0, 6.5), "aim", pm.vector3(0.0, 0.5, 0.4),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def render(scene, camera, width, height):
    # The photon pass comes after the last change to the scene, before render.
    scene.radiosity()
    scene.render(camera, width, height)


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "softlights")
    render(scene, camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
