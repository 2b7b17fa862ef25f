#!/usr/bin/env python3
"""A glass prism of the "generic" material with one index of refraction per
colour channel (red 1.45, green 1.53, blue 1.61), standing on a pale floor.
A spot light shines through a narrow slit in a dark wall onto one face of
the prism; the prism is opaque to shadow rays, so behind it only the photons
that the prism refracts light the floor.  The photon pass splits every
refracted photon by channel, and each channel leaves the prism at its own
angle: the caustic on the floor fans out into a red, a green and a blue
streak.  A faint ambient light shows the rest of the scene.

    python3 examples/prism.py --width 640 --height 480 --out images
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def quad(scene, material, a, b, c, d):
    """A flat quadrilateral a b c d (in order around it) of two triangles."""
    example_util.place(scene, material, ("triangle", ["points", a, b, c]))
    example_util.place(scene, material, ("triangle", ["points", a, c, d]))


def prism(scene, material, center, radius, height):
    """An upright prism over an equilateral triangle of circumradius radius
    about center (in the floor plane), from the floor to height: two caps
    and three side faces, a closed surface."""
    v = pm.vector3
    corners = []
    for k in range(3):
        a = math.pi / 2 + 2 * math.pi * k / 3
        corners.append((center[0] + radius * math.cos(a), center[1] + radius * math.sin(a)))
    low = [v(x, y, 0.0) for x, y in corners]
    high = [v(x, y, height) for x, y in corners]
    example_util.place(scene, material, ("triangle", ["points", low[0], low[2], low[1]]))
    example_util.place(scene, material, ("triangle", ["points", high[0], high[1], high[2]]))
    for k in range(3):
        j = (k + 1) % 3
        quad(scene, material, low[k], low[j], high[j], high[k])


def build(scene, photons):
    v = pm.vector3
    scene.newInterface("default", ["trace-depth", 8, "photon-count", photons])

    spot = scene.newLight("conic", ["position", v(-6.0, -1.26, 2.4), "direction", v(0.948, 0.319, -0.285),
                                    "angle", 0.06, 0.1, "color", v(260.0, 260.0, 260.0)])
    scene.lightOn(spot)
    fill = scene.newLight("ambient", ["color", v(0.3, 0.3, 0.33)])
    scene.lightOn(fill)

    floor = scene.newMaterial("generic", ["kdr", v(0.8, 0.8, 0.78)])
    wall = scene.newMaterial("generic", ["kdr", v(0.12, 0.1, 0.1), "radiosity", 0])
    # Clear glass with three indices; the mirror and refraction colours stand
    # in for the rays beyond its depth limits, and a faint glossy lobe shows
    # the spot's highlight on its faces.
    glass = scene.newMaterial("generic", ["kr", v(1.0, 1.0, 1.0), "kt", v(0.95, 0.95, 0.95),
                                          "IOR", v(1.45, 1.53, 1.61), "fresnel", 1, 0.02, 0.0,
                                          "ksr", v(0.3, 0.3, 0.3), v(0.6, 0.6, 0.6), "km", 0.01,
                                          "trace-depth", 3, 8, "reflected-color", v(0.1, 0.1, 0.12),
                                          "transmitted-color", v(0.1, 0.1, 0.12), "radiosity", 0])

    example_util.add_floor(scene, pm, floor, 8.0, 1.0)
    # The wall at x = -3 with a slit 0.16 wide about y = -0.25; the beam
    # meets the prism's first face near the angle of least deviation.
    x = -3.0
    quad(scene, wall, v(x, -4.0, 0.0), v(x, -0.33, 0.0), v(x, -0.33, 3.5), v(x, -4.0, 3.5))
    quad(scene, wall, v(x, -0.17, 0.0), v(x, 4.0, 0.0), v(x, 4.0, 3.5), v(x, -0.17, 3.5))
    prism(scene, glass, (-0.6, 0.2), 0.9, 1.6)


def setup(out, name="prism", photons=120000):
    """Builds the scene with its savers and camera, and returns (scene,
    camera, [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene, photons)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(1.5, -6.5, 6.0), "aim", pm.vector3(0.8, 0.0, 0.3),
                                         "fov", 0.8, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "prism")
    # The photon pass comes after the last change to the scene, before render.
    scene.radiosity()
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
