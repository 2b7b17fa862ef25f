#!/usr/bin/env python3
"""A mirror ball over a chequered floor reflects an environment cube of six
coloured faces: a pale blue sky above (+z), red and yellow walls along x,
green and magenta walls along y, and brown ground below.  The ball's colour
is an "envcube" pattern over six "tint" patterns, looked up along each
point's reflected view direction, so the ball shows the walls around and
behind the camera; a little Fresnel weighting brightens its rim.

    python3 examples/envcube.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def chequer(x, y):
    """Two grey tones in squares of 8 x 8 pixels."""
    g = 200 if ((x // 8) + (y // 8)) % 2 == 0 else 90
    return (g, g, g)


# Face colours in the order +z, +x, +y, -x, -y, -z.
FACES = ((0.55, 0.75, 1.0), (0.9, 0.15, 0.1), (0.15, 0.8, 0.2),
         (0.95, 0.85, 0.1), (0.8, 0.2, 0.75), (0.35, 0.22, 0.1))


def build(scene, chequer_image):
    """Builds the scene from the file name of the floor texture."""
    scene.newInterface("default", ["trace-depth", 4])
    key = scene.newLight("point", ["position", pm.vector3(-3.0, -4.0, 6.0), "color", pm.vector3(120.0, 118.0, 110.0)])
    scene.lightOn(key)

    faces = [scene.newPattern("tint", ["color", pm.vector3(*c)]) for c in FACES]
    cube = scene.newPattern("envcube", ["patterns"] + faces + ["fresnel", 1, 0.6, 0.0, "IOR", 1.5])
    ball = scene.newMaterial("standard", ["ka", cube, "kc", pm.vector3(0.0, 0.0, 0.0), "kd", 1.0])

    tiles = scene.newPattern("map", ["texture", scene.newTexture(chequer_image), "type", "surface"])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", tiles])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.3, 0.35, 0.45), "radiosity", 0, "empty"])

    example_util.place(scene, sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 20.0)
    example_util.place(scene, ball, ("sphere", ["radius", 1.0]), pm.transform().translation(pm.vector3(0.0, 0.0, 1.0)))


def setup(out, name="envcube"):
    """Paints the floor texture, builds the scene with its savers and camera,
    and returns (scene, camera, [TGA file, KVT file])."""
    chequer_image = os.path.join(out, name + "_chequer.tga")
    example_util.write_tga(chequer_image, 16, 16, chequer)
    scene = pm.scene()
    build(scene, chequer_image)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(1.5, -5.0, 2.4), "aim", pm.vector3(0.0, 0.0, 1.0),
                                         "fov", 0.6, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "envcube")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
