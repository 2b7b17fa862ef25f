"""Small helpers shared by the example scripts: the command line, a TGA
writer for the textures the examples paint themselves, placing objects, the
textured floor, and the two savers at the end of the camera's imager chain."""
import argparse
import os
import struct


def parse_args(description, width=640, height=480):
    """Reads --width, --height, --out and --name from the command line."""
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--width", type=int, default=width, help="image width in pixels (default %(default)s)")
    p.add_argument("--height", type=int, default=height, help="image height in pixels (default %(default)s)")
    p.add_argument("--out", default=".", help="directory that receives the images (default: the current one)")
    p.add_argument("--name", default=None, help="base name of the image files (default: the script's name)")
    args = p.parse_args()
    if args.width < 1 or args.height < 1:
        p.error("the image needs at least one pixel in each direction")
    os.makedirs(args.out, exist_ok=True)
    return args


def write_tga(path, width, height, pixel):
    """Writes an uncompressed 24-bit TGA file; pixel(x, y) returns (r, g, b)
    bytes for column x and row y, row 0 at the top of the image."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            rows += bytes((b, g, r))
    with open(path, "wb") as f:
        f.write(header)
        f.write(rows)


def add_savers(scene, out, name):
    """Creates a "saver" (KVT) and a "tga-saver" stage that feeds it, makes
    the TGA stage the current imager and returns the two file paths.  A
    camera created after this call writes both files; the caller ends the
    imager block with scene.imagerEnd() once the camera exists."""
    kvt = os.path.join(out, name + ".kvt")
    tga = os.path.join(out, name + ".tga")
    saver = scene.newImager("saver", ["file", kvt])
    stage = scene.newImager("tga-saver", ["file", tga, "alpha", 0, "imager", saver])
    scene.imagerBegin(stage)
    return kvt, tga


def place(scene, material, obj, transform=None):
    """Creates obj = (type name, parameter list) with the material and, when
    given, the transform, and adds it to the rendered scene."""
    scene.materialBegin(material)
    if transform is not None:
        scene.transformBegin(transform)
    handle = scene.newObject(*obj)
    if transform is not None:
        scene.transformEnd()
    scene.materialEnd()
    scene.addObject(handle)


def add_floor(scene, pm, material, half, repeats):
    """A square floor in the z = 0 plane from -half to half, made of two
    triangles whose texture coordinates repeat the texture `repeats` times."""
    a, b, c, d = (pm.vector3(-half, -half, 0.0), pm.vector3(half, -half, 0.0),
                  pm.vector3(half, half, 0.0), pm.vector3(-half, half, 0.0))
    up = pm.vector3(0.0, 0.0, 1.0)
    n = repeats
    place(scene, material, ("triangle", ["points", a, b, c, "normals", up, up, up,
                                             "texture", pm.vector2(0.0, 0.0), pm.vector2(n, 0.0),
                                             pm.vector2(n, n)]))
    place(scene, material, ("triangle", ["points", a, c, d, "normals", up, up, up,
                                             "texture", pm.vector2(0.0, 0.0), pm.vector2(n, n),
                                             pm.vector2(0.0, n)]))
