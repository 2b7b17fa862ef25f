#!/usr/bin/env python3
"""An island of rolling hills rising from a calm sea: a 256 x 256 "hfield"
of fractal value noise, shaded with its interpolated vertex normals and
painted through its texture coordinates with a map of the same heights
(sand by the water, grass in the valleys, rock on the slopes, snow on the
peaks), under a low afternoon sun.

    python3 examples/terrain.py --width 640 --height 480 --out images
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402

SIZE = 256
# The field covers SPAN x SPAN units of the world, HEIGHT units high.
SPAN, HEIGHT = 10.0, 3.0
SEA = 0.18


def value_noise(seed, cells):
    """A function of (x, y) in [0, 1]^2: smooth noise over a lattice of
    cells x cells random values."""
    rng = random.Random(seed)
    lattice = [[rng.random() for _ in range(cells + 1)] for _ in range(cells + 1)]

    def fade(t):
        return t * t * (3.0 - 2.0 * t)

    def noise(x, y):
        fx, fy = x * cells, y * cells
        i, j = min(int(fx), cells - 1), min(int(fy), cells - 1)
        u, v = fade(fx - i), fade(fy - j)
        a = lattice[j][i] + u * (lattice[j][i + 1] - lattice[j][i])
        b = lattice[j + 1][i] + u * (lattice[j + 1][i + 1] - lattice[j + 1][i])
        return a + v * (b - a)

    return noise


def heights():
    """SIZE x SIZE heights in [0, 1] in grid order (index j * SIZE + i):
    five octaves of noise, lifted in the middle and sunk towards the rim so
    that the land makes an island."""
    octaves = [(value_noise(11 + k, 4 << k), 0.5 ** k) for k in range(5)]
    total = sum(w for _, w in octaves)
    out = []
    for j in range(SIZE):
        y = j / (SIZE - 1.0)
        for i in range(SIZE):
            x = i / (SIZE - 1.0)
            n = sum(f(x, y) * w for f, w in octaves) / total
            r = math.hypot(x - 0.5, y - 0.52) / 0.5
            island = max(0.0, 1.0 - r * r)
            out.append(max(0.0, n * 1.35 * island ** 0.7 - 0.05))
    return out


def colour(h, slope):
    """The ground's colour at height h (0 .. 1) with the given slope."""
    if h < SEA + 0.02:
        return (214, 196, 150)
    if h > 0.72:
        return (244, 246, 250)
    if slope > 0.9 or h > 0.55:
        return (120, 110, 100)
    t = (h - SEA) / (0.55 - SEA)
    return (int(70 + 40 * t), int(120 - 10 * t), int(45 + 10 * t))


def paint(path, h):
    """The ground map: one pixel per grid point, image row y holding grid
    row j = y (texture coordinate t = v)."""
    step = 1.0 / (SIZE - 1.0)

    def pixel(x, y):
        j = y
        k = j * SIZE + x
        dx = h[k + 1] - h[k - 1] if 0 < x < SIZE - 1 else 0.0
        dy = h[k + SIZE] - h[k - SIZE] if 0 < j < SIZE - 1 else 0.0
        slope = math.hypot(dx, dy) * HEIGHT / (2.0 * step * SPAN)
        return colour(h[k], slope)

    example_util.write_tga(path, SIZE, SIZE, pixel)


def build(scene, ground_image, h):
    """Builds the scene from the painted map and the heights."""
    scene.newInterface("default", ["trace-depth", 3])
    # A distant "sun" inside the sky dome, low in the west-south-west; light
    # falls off with the squared distance, hence the large colour.
    sun = scene.newLight("point", ["position", pm.vector3(26.0, -22.0, 17.0),
                                   "color", pm.vector3(1650.0, 1520.0, 1250.0)])
    sky_light = scene.newLight("ambient", ["color", pm.vector3(0.22, 0.25, 0.32)])
    scene.lightOn(sun)
    scene.lightOn(sky_light)

    ground_map = scene.newPattern("map", ["texture", scene.newTexture(ground_image), "type", "surface"])
    ground = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", ground_map])
    water = scene.newMaterial("standard", ["kc", pm.vector3(0.08, 0.22, 0.32), "kd", 0.5, "km", 0.02,
                                           "kr", pm.vector3(0.25, 0.3, 0.35)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.55, 0.68, 0.85), "radiosity", 0, "empty"])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 80.0]))
    points = pm.floatarray()
    for value in h:
        points.add(value)
    # The unit square to SPAN x SPAN units about the origin, heights to
    # HEIGHT units.
    field = pm.compose(pm.transform().translation(pm.vector3(-SPAN / 2, -SPAN / 2, 0.0)),
                       pm.transform().scaling(pm.vector3(SPAN, SPAN, HEIGHT)))
    place(ground, ("hfield", ["size", SIZE, SIZE, "points", points]), field)
    # The sea: a square of two triangles at sea level.
    level = SEA * HEIGHT
    a, b, c, d = (pm.vector3(-40.0, -40.0, level), pm.vector3(40.0, -40.0, level),
                  pm.vector3(40.0, 40.0, level), pm.vector3(-40.0, 40.0, level))
    place(water, ("triangle", ["points", a, b, c]))
    place(water, ("triangle", ["points", a, c, d]))


def setup(out, name="terrain"):
    """Paints the ground map, builds the scene with its savers and camera,
    and returns (scene, camera, [TGA file, KVT file])."""
    h = heights()
    ground_image = os.path.join(out, name + "_ground.tga")
    paint(ground_image, h)
    scene = pm.scene()
    build(scene, ground_image, h)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(2.0, -10.0, 3.6), "aim", pm.vector3(-0.4, 0.6, 0.6),
                                         "fov", 0.72, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "terrain")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
