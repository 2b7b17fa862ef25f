#!/usr/bin/env python3
"""Spheres, triangles and a mesh rendered without camera rays ("zbuffer" 1):
the objects project themselves, their pieces are diced into a sub-pixel grid
and each cell is shaded once.  A tiled floor of two triangles, three spheres
and a closed mesh (an octahedron) lit by two point lights.

    python3 examples/zbuffer.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def tiles(x, y):
    """Light tiles with dark grout, 32 x 32 pixels per tile."""
    if x % 32 < 3 or y % 32 < 3:
        return (60, 62, 70)
    return (200, 196, 185)


def octahedron():
    """The parameter list of a closed "mesh": an octahedron of radius 1."""
    points, normals, textures = pm.vector3array(), pm.vector3array(), pm.vector2array()
    corners = [(1, 0, 0), (0, 1, 0), (-1, 0, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]
    for c in corners:
        points.add(pm.vector3(*[float(v) for v in c]))
        normals.add(pm.vector3(*[float(v) for v in c]))
        textures.add(pm.vector2(0.0, 0.0))
    sizes, faces = pm.intarray(), pm.intarray()
    count = 0
    for i in range(4):
        j = (i + 1) % 4
        for face in ((i, j, 4), (j, i, 5)):
            sizes.add(3)
            for p in face:
                faces.add(p)
            count += 1
    return ["points", points, "normals", normals, "textures", textures,
            "faces", count, sizes, faces, faces, faces]


def build(scene, tile_image):
    """Builds the scene; tile_image is the file name of the floor texture."""
    scene.newInterface("default", ["trace-depth", 3])
    key = scene.newLight("point", ["position", pm.vector3(-4.0, -5.0, 7.0), "color", pm.vector3(220.0, 215.0, 200.0)])
    fill = scene.newLight("point", ["position", pm.vector3(5.0, -2.0, 3.0), "color", pm.vector3(40.0, 45.0, 60.0)])
    scene.lightOn(key)
    scene.lightOn(fill)

    floor_tiles = scene.newPattern("map", ["texture", scene.newTexture(tile_image), "type", "surface"])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(1.0, 1.0, 1.0), "kr", floor_tiles])
    red = scene.newMaterial("standard", ["kc", pm.vector3(0.8, 0.2, 0.15), "kd", 0.7, "km", 0.05,
                                         "kr", pm.vector3(0.05, 0.05, 0.05)])
    blue = scene.newMaterial("standard", ["kc", pm.vector3(0.2, 0.35, 0.8), "kd", 0.7, "km", 0.05,
                                          "kr", pm.vector3(0.05, 0.05, 0.05)])
    gold = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.62, 0.2), "kd", 0.6, "km", 0.04,
                                          "kr", pm.vector3(0.1, 0.08, 0.04)])
    green = scene.newMaterial("standard", ["kc", pm.vector3(0.25, 0.7, 0.3), "kd", 0.7, "km", 0.05,
                                           "kr", pm.vector3(0.03, 0.03, 0.03)])

    def place(material, obj, transform=None):
        example_util.place(scene, material, obj, transform)

    def at(x, y, z):
        return pm.transform().translation(pm.vector3(x, y, z))

    example_util.add_floor(scene, pm, floor, 20.0, 10.0)
    place(red, ("sphere", ["radius", 1.0]), at(-1.8, 0.5, 1.0))
    place(blue, ("sphere", ["radius", 0.6]), at(0.2, -1.2, 0.6))
    place(gold, ("sphere", ["radius", 0.45]), at(2.3, 1.5, 0.45))
    place(green, ("mesh", octahedron()), at(1.3, -0.2, 1.0))


def setup(out, name="zbuffer"):
    """Paints the floor texture, builds the scene with its savers and the
    z-buffer camera, and returns (scene, camera, [TGA file, KVT file])."""
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, tile_image)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -7.0, 3.2), "aim", pm.vector3(0.2, 0.0, 0.8),
                                         "fov", 0.8, "aa-samples", 3, "zbuffer", 1])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "zbuffer")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
