#!/usr/bin/env python3
"""A torus knot of more than 10,000 triangles, given to a "mesh" object as
arrays, stands beside a glass ball on a plank floor.  The floor is a
"diffuse" material whose colour is a "map" pattern over a TGA image that the
script paints.  The photon pass puts the glass ball's caustic on the floor,
and the irradiance cache brings light bounced off the floor onto the knot.

    python3 examples/knot.py --width 640 --height 480 --out images
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402

# Tube segments along the knot and around the tube: 2 triangles per quad.
ALONG, AROUND = 240, 24


def planks(x, y):
    """Floor planks running along the texture's t axis: four boards of two
    woods across 64 x 64 pixels, with a dark seam between boards."""
    board = x // 16
    if x % 16 == 0 or (y + 24 * board) % 64 == 0:
        return (60, 40, 25)
    return (190, 135, 85) if board % 2 else (160, 105, 60)


def knot_point(t):
    """A point of the (2, 3) torus knot at parameter t in [0, 2 pi)."""
    r = 1.0 + 0.42 * math.cos(3.0 * t)
    return (r * math.cos(2.0 * t), r * math.sin(2.0 * t), 0.42 * math.sin(3.0 * t))


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    n = math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
    return (a[0] / n, a[1] / n, a[2] / n)


def knot_mesh(radius):
    """The parameter list of a "mesh" that sweeps a circle of the given
    radius along the knot: points, normals, texture vertices and faces."""
    points, normals, textures = pm.vector3array(), pm.vector3array(), pm.vector2array()
    for i in range(ALONG):
        t = 2.0 * math.pi * i / ALONG
        c = knot_point(t)
        tangent = unit(sub(knot_point(t + 1e-3), knot_point(t - 1e-3)))
        # A frame around the tangent, from the direction to the knot's axis.
        side = unit(cross(tangent, (0.0, 0.0, 1.0)))
        lift = cross(side, tangent)
        for j in range(AROUND):
            a = 2.0 * math.pi * j / AROUND
            n = tuple(math.cos(a) * side[k] + math.sin(a) * lift[k] for k in range(3))
            points.add(pm.vector3(*(c[k] + radius * n[k] for k in range(3))))
            normals.add(pm.vector3(*n))
            textures.add(pm.vector2(float(i) / ALONG, float(j) / AROUND))
    sizes, corners = pm.intarray(), pm.intarray()
    for i in range(ALONG):
        for j in range(AROUND):
            p00 = i * AROUND + j
            p10 = ((i + 1) % ALONG) * AROUND + j
            p11 = ((i + 1) % ALONG) * AROUND + (j + 1) % AROUND
            p01 = i * AROUND + (j + 1) % AROUND
            for face in ((p00, p10, p11), (p00, p11, p01)):
                sizes.add(3)
                for p in face:
                    corners.add(p)
    faces = 2 * ALONG * AROUND
    # Points, normals and texture vertices share one index per corner.
    return ["points", points, "normals", normals, "textures", textures,
            "faces", faces, sizes, corners, corners, corners]


def build(scene, floor_image, photons):
    """Builds the scene; floor_image is the file name of the floor texture."""
    # Irradiance cache one bounce deep, and the photon budget of the pass.
    scene.newInterface("default", ["trace-depth", 6, "radiosity-depth", 1, "radiosity-samples", 48, "radiosity-reuse-distance", 0.25, 2.0, 0.05,
                                   "photon-count", photons])

    key = scene.newLight("point", ["position", pm.vector3(-4.0, -3.0, 7.0), "color", pm.vector3(240.0, 232.0, 215.0)])
    rim = scene.newLight("point", ["position", pm.vector3(5.0, 4.0, 4.0), "color", pm.vector3(60.0, 70.0, 90.0)])
    scene.lightOn(key)
    scene.lightOn(rim)

    texture = scene.newTexture(floor_image)
    boards = scene.newPattern("map", ["texture", texture, "type", "surface"])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", boards])
    gold = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.6, 0.22), "kd", 0.55, "km", 0.04,
                                          "kr", pm.vector3(0.25, 0.2, 0.1)])
    glass = scene.newMaterial("standard", ["kt", pm.vector3(0.95, 0.95, 0.95), "kr", pm.vector3(1.0, 1.0, 1.0),
                                           "kd", 0.0, "km", 0.01, "IOR", 1.5, "fresnel", 1, "transmission", 1])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.5, 0.55, 0.62), "radiosity", 0, "empty"])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 15.0)
    place(gold, ("mesh", knot_mesh(0.28)), pm.transform().translation(pm.vector3(0.4, 0.6, 1.05)))
    place(glass, ("sphere", ["radius", 0.8]), pm.transform().translation(pm.vector3(-1.6, -1.4, 0.8)))


def setup(out, name="knot", photons=40000):
    """Paints the floor texture, builds the scene with its savers and
    camera, and returns (scene, camera, [TGA file, KVT file])."""
    floor_image = os.path.join(out, name + "_planks.tga")
    example_util.write_tga(floor_image, 64, 64, planks)
    scene = pm.scene()
    build(scene, floor_image, photons)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(-1.5, -7.0, 3.6), "aim", pm.vector3(-0.2, 0.0, 0.8),
                                         "fov", 0.62, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def render(scene, camera, width, height):
    # The photon pass comes after the last change to the scene, before render.
    scene.radiosity()
    scene.render(camera, width, height)


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "knot")
    render(scene, camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
