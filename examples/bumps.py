#!/usr/bin/env python3
"""A ball covered in round dimples stands on a floor of coloured bands.  The
dimples are a "bump" pattern over a "displacement" pattern over a painted
height map: they change the shading of the ball while its outline stays a
perfect circle.  The floor's colour is a "gradient" pattern whose colour
ramp is driven by the "intensity" of a painted wave texture.

    python3 examples/bumps.py --width 640 --height 480 --out images
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def dimples(x, y):
    """A height map of 128 x 64 pixels: a grid of 16 x 8 round pits (square
    on the sphere, whose u runs twice as far as its v), each falling
    smoothly from the flat surface (white) to its centre (black)."""
    dx = (x % 8) - 3.5
    dy = (y % 8) - 3.5
    r = math.sqrt(dx * dx + dy * dy) / 3.5
    h = 1.0 if r >= 1.0 else 0.5 - 0.5 * math.cos(math.pi * r)
    g = int(round(255 * h))
    return (g, g, g)


def waves(x, y):
    """Grey diagonal waves across 64 x 64 pixels, one period per tile."""
    g = int(round(255 * (0.5 + 0.5 * math.sin(2.0 * math.pi * (x + y) / 64.0))))
    return (g, g, g)


def build(scene, dimple_image, wave_image):
    """Builds the scene from the file names of the two painted textures."""
    scene.newInterface("default", ["trace-depth", 4])

    key = scene.newLight("point", ["position", pm.vector3(-4.0, -5.0, 7.0), "color", pm.vector3(220.0, 215.0, 200.0)])
    fill = scene.newLight("point", ["position", pm.vector3(6.0, -2.0, 3.0), "color", pm.vector3(40.0, 45.0, 60.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    # The ball: a "bump" over a "displacement" of the height map.
    heights = scene.newPattern("map", ["texture", scene.newTexture(dimple_image), "type", "surface"])
    height = scene.newPattern("intensity", ["pattern", heights])
    relief = scene.newPattern("displacement", ["pattern", height, "depth", 0.04])
    bump = scene.newPattern("bump", ["pattern", relief])
    ball = scene.newMaterial("standard", ["kc", pm.vector3(0.75, 0.15, 0.12), "kd", 0.7, "km", 0.05,
                                          "kr", pm.vector3(0.08, 0.08, 0.08), "bump", bump])

    # The floor: colour bands from a ramp driven by the wave texture.
    wave = scene.newPattern("map", ["texture", scene.newTexture(wave_image), "type", "surface"])
    position = scene.newPattern("intensity", ["pattern", wave])
    keys, colours = pm.floatarray(), pm.vector3array()
    for key, colour in ((0.0, (0.1, 0.35, 0.4)), (0.5, (0.85, 0.75, 0.5)), (1.0, (0.7, 0.3, 0.15))):
        keys.add(key)
        colours.add(pm.vector3(*colour))
    bands = scene.newPattern("gradient", ["pattern", position, "color", keys, colours])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", bands])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.45, 0.5, 0.6), "radiosity", 0, "empty"])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 12.0)
    place(ball, ("sphere", ["radius", 1.0]), pm.transform().translation(pm.vector3(0.0, 0.0, 1.0)))


def setup(out, name="bumps"):
    """Paints the textures, builds the scene with its savers and camera, and
    returns (scene, camera, [TGA file, KVT file])."""
    dimple_image = os.path.join(out, name + "_dimples.tga")
    wave_image = os.path.join(out, name + "_waves.tga")
    example_util.write_tga(dimple_image, 128, 64, dimples)
    example_util.write_tga(wave_image, 64, 64, waves)
    scene = pm.scene()
    build(scene, dimple_image, wave_image)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -5.5, 2.6), "aim", pm.vector3(0.0, 0.0, 0.9),
                                         "fov", 0.7, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "bumps")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
