#!/usr/bin/env python3
"""A toon-shaded ball with a black outline stands beside a torus shown by
the "geom-view" material, which colours each point after the direction of
its normal.  Behind them a "matte" ball is a hold-out: it shows a flat dark
colour in the picture and writes an alpha of its own into the KVT file's
alpha channel, so that a compositor can put another picture there.

    python3 examples/toon.py --width 640 --height 480 --out images
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402

# Segments around the torus and around its tube.
AROUND, TUBE = 48, 24
# The alpha (a transparency: 0 opaque, 1 empty) of the hold-out ball.
HOLDOUT_ALPHA = 0.6


def torus_mesh(major, minor):
    """The parameter list of a "mesh" torus about the z axis with smooth
    normals: points, normals, texture vertices and faces."""
    points, normals, textures = pm.vector3array(), pm.vector3array(), pm.vector2array()
    for i in range(AROUND):
        a = 2.0 * math.pi * i / AROUND
        for j in range(TUBE):
            b = 2.0 * math.pi * j / TUBE
            n = (math.cos(a) * math.cos(b), math.sin(a) * math.cos(b), math.sin(b))
            r = major + minor * math.cos(b)
            points.add(pm.vector3(r * math.cos(a), r * math.sin(a), minor * math.sin(b)))
            normals.add(pm.vector3(*n))
            textures.add(pm.vector2(float(i) / AROUND, float(j) / TUBE))
    sizes, corners = pm.intarray(), pm.intarray()
    for i in range(AROUND):
        for j in range(TUBE):
            p00 = i * TUBE + j
            p10 = ((i + 1) % AROUND) * TUBE + j
            p11 = ((i + 1) % AROUND) * TUBE + (j + 1) % TUBE
            p01 = i * TUBE + (j + 1) % TUBE
            for face in ((p00, p10, p11), (p00, p11, p01)):
                sizes.add(3)
                for p in face:
                    corners.add(p)
    return ["points", points, "normals", normals, "textures", textures,
            "faces", 2 * AROUND * TUBE, sizes, corners, corners, corners]


def build(scene):
    scene.newInterface("default", ["trace-depth", 4])

    key = scene.newLight("point", ["position", pm.vector3(-4.0, -5.0, 7.0), "color", pm.vector3(240.0, 236.0, 225.0)])
    scene.lightOn(key)

    toon = scene.newMaterial("cartoon", ["penumbra-color", pm.vector3(0.55, 0.12, 0.1),
                                         "diffuse-color", pm.vector3(0.95, 0.35, 0.2),
                                         "specular-color", pm.vector3(0.5, 0.5, 0.45),
                                         "penumbra-size", 0.35, "specular-size", 0.08,
                                         "line-width", 0.3, "line-sharpness", 0.8])
    shape = scene.newMaterial("geom-view", [])
    holdout = scene.newMaterial("matte", ["kc", pm.vector3(0.08, 0.1, 0.16), "alpha", HOLDOUT_ALPHA])
    floor = scene.newMaterial("cartoon", ["penumbra-color", pm.vector3(0.45, 0.5, 0.55),
                                          "diffuse-color", pm.vector3(0.75, 0.8, 0.82),
                                          "specular-color", pm.vector3(0.0, 0.0, 0.0),
                                          "penumbra-size", 0.2, "line-width", 0.0])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.62, 0.74, 0.86), "radiosity", 0, "empty"])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    place(sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 1.0)
    place(toon, ("sphere", ["radius", 1.0]), pm.transform().translation(pm.vector3(-1.35, -0.2, 1.0)))
    # Tilted about x by 1.1 radians, then moved beside the ball.
    tilt = pm.transform().translation(pm.vector3(1.45, 0.1, 1.0)).compose(pm.transform().rotationAroundX(1.1))
    place(shape, ("mesh", torus_mesh(0.75, 0.3)), tilt)
    place(holdout, ("sphere", ["radius", 0.9]), pm.transform().translation(pm.vector3(0.1, 2.6, 0.9)))


def setup(out, name="toon"):
    """Builds the scene with its savers and camera, and returns (scene,
    camera, [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -7.0, 3.2), "aim", pm.vector3(0.0, 0.4, 0.9),
                                         "fov", 0.7, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "toon")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
