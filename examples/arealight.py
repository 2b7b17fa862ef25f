#!/usr/bin/env python3
"""A small room lit by one "patch" light: a square panel under the ceiling
shines down from its front side only.  The light loop cuts the panel into
pieces as seen from each shading point and tests each piece's shadow, so
the balls on and above the tiled floor cast soft shadows whose
penumbrae widen with the distance from the object.  The photon pass shoots
the panel's photons into the room before the render.

    python3 examples/arealight.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def tiles(x, y):
    """Pale stone tiles with a dark joint, 64 x 64 pixels."""
    if x % 32 < 2 or y % 32 < 2:
        return (90, 85, 80)
    return (205, 200, 190) if (x // 32 + y // 32) % 2 else (175, 170, 165)


def quad(scene, material, a, b, c, d):
    """A flat quadrilateral a b c d (in order around it) of two triangles."""
    example_util.place(scene, material, ("triangle", ["points", a, b, c]))
    example_util.place(scene, material, ("triangle", ["points", a, c, d]))


def build(scene, tile_image, photons):
    """Builds the room; tile_image is the file name of the floor texture."""
    scene.newInterface("default", ["trace-depth", 4, "photon-count", photons])

    # The panel: 2.4 x 2.4, 0.05 under the ceiling at height 5.  The corners
    # go in the light's bilinear order (c0, c1 along one edge, c2, c3 along
    # the opposite one); (c1 - c0) x (c2 - c0) points down, so the one-sided
    # panel lights the room and not the ceiling.  The colour is the whole
    # panel's: it falls off with the squared distance, colour / (pi d^2)
    # straight below, hence the large value.
    h = 4.95
    panel = scene.newLight("patch", ["position", pm.vector3(-1.2, -1.2, h), pm.vector3(-1.2, 1.2, h),
                                     pm.vector3(1.2, -1.2, h), pm.vector3(1.2, 1.2, h),
                                     "color", pm.vector3(80.0, 74.0, 64.0), "type", "one-sided"])
    scene.lightOn(panel)

    texture = scene.newTexture(tile_image)
    tile_map = scene.newPattern("map", ["texture", texture, "type", "surface"])
    floor = scene.newMaterial("standard", ["kc", pm.vector3(1.0, 1.0, 1.0), "kc", tile_map, "kd", 1.0])
    wall = scene.newMaterial("standard", ["kc", pm.vector3(0.78, 0.74, 0.68), "kd", 1.0,
                                          "ka", pm.vector3(0.03, 0.03, 0.03)])
    accent = scene.newMaterial("standard", ["kc", pm.vector3(0.35, 0.5, 0.7), "kd", 1.0,
                                            "ka", pm.vector3(0.02, 0.02, 0.03)])
    red = scene.newMaterial("standard", ["kc", pm.vector3(0.8, 0.15, 0.1), "kd", 0.75, "km", 0.03,
                                         "kr", pm.vector3(0.08, 0.08, 0.08)])
    gold = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.65, 0.25), "kd", 0.6, "km", 0.05,
                                          "kr", pm.vector3(0.15, 0.12, 0.06)])
    white = scene.newMaterial("diffuse", ["kr", pm.vector3(0.85, 0.85, 0.85)])

    # The room: 8 wide, 8 deep, 5 high, open towards the camera.
    x, y, z = 4.0, 4.0, 5.0
    v = pm.vector3
    example_util.add_floor(scene, pm, floor, x, 4.0)
    quad(scene, wall, v(-x, y, 0), v(x, y, 0), v(x, y, z), v(-x, y, z))          # back
    quad(scene, accent, v(-x, -y, 0), v(-x, y, 0), v(-x, y, z), v(-x, -y, z))    # left
    quad(scene, wall, v(x, y, 0), v(x, -y, 0), v(x, -y, z), v(x, y, z))          # right
    quad(scene, wall, v(-x, -y, z), v(-x, y, z), v(x, y, z), v(x, -y, z))        # ceiling

    def place(material, obj, position):
        example_util.place(scene, material, obj, pm.transform().translation(position))

    place(red, ("sphere", ["radius", 0.8]), v(-1.2, 0.6, 0.8))
    place(gold, ("sphere", ["radius", 0.55]), v(1.3, -0.4, 0.55))
    # A ball floating high above the floor: its shadow lies far from it,
    # so its penumbra is wide.
    place(white, ("sphere", ["radius", 0.45]), v(0.9, 1.9, 2.2))


def setup(out, name="arealight", photons=20000):
    """Paints the floor texture, builds the scene with its savers and
    camera, and returns (scene, camera, [TGA file, KVT file])."""
    tile_image = os.path.join(out, name + "_tiles.tga")
    example_util.write_tga(tile_image, 64, 64, tiles)
    scene = pm.scene()
    build(scene, tile_image, photons)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -9.0, 3.2), "aim", pm.vector3(0.0, 0.8, 1.6),
                                         "fov", 0.7, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def render(scene, camera, width, height):
    # The photon pass comes after the last change to the scene, before render.
    scene.radiosity()
    scene.render(camera, width, height)


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "arealight")
    render(scene, camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
