#!/usr/bin/env python3
"""Geometry brought in from a mesh file: the script writes a file of two
meshes with Python's struct (a smooth vase of four-cornered faces and a
flat-shaded pyramid), and two "mesh" objects take one mesh of it each by
index through their "file" parameter.  The file is the layout of
docs/reference.md ("mesh", The mesh file): a mesh count, one record of five
counts per mesh, then each mesh's arrays, all 4-byte little-endian values.

    python3 examples/mesh_file.py --width 640 --height 480 --out images
"""
import math
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402

# The vase's outline: (radius, height) from the foot to the lip.
PROFILE = [(0.30, 0.0), (0.42, 0.15), (0.55, 0.45), (0.58, 0.75), (0.46, 1.05),
           (0.30, 1.30), (0.26, 1.55), (0.34, 1.75)]
AROUND = 32


def vase():
    """A surface of revolution: quads round the axis, one smooth normal per
    point (shared indices), and texture vertices of their own, one more
    column than points so that s runs 0 to 1 round the seam."""
    points, normals, textures = [], [], []
    rows = len(PROFILE)
    for j, (r, z) in enumerate(PROFILE):
        # The outline's slope at the row gives the normal's lean.
        r0, z0 = PROFILE[max(j - 1, 0)]
        r1, z1 = PROFILE[min(j + 1, rows - 1)]
        dr, dz = r1 - r0, z1 - z0
        length = math.hypot(dr, dz)
        out, up = dz / length, -dr / length
        for i in range(AROUND):
            a = 2.0 * math.pi * i / AROUND
            points.append((r * math.cos(a), r * math.sin(a), z))
            normals.append((out * math.cos(a), out * math.sin(a), up))
        for i in range(AROUND + 1):
            textures.append((i / AROUND, j / (rows - 1)))
    sizes, p_idx, t_idx = [], [], []
    for j in range(rows - 1):
        for i in range(AROUND):
            sizes.append(4)
            p_idx += [j * AROUND + i, j * AROUND + (i + 1) % AROUND,
                      (j + 1) * AROUND + (i + 1) % AROUND, (j + 1) * AROUND + i]
            w = AROUND + 1
            t_idx += [j * w + i, j * w + i + 1, (j + 1) * w + i + 1, (j + 1) * w + i]
    return points, normals, textures, sizes, p_idx, list(p_idx), t_idx


def pyramid():
    """A square pyramid: four triangles and a four-cornered base, each face
    naming its own normal at every corner (flat shading), and one texture
    vertex shared by all."""
    points = [(-0.6, -0.6, 0.0), (0.6, -0.6, 0.0), (0.6, 0.6, 0.0), (-0.6, 0.6, 0.0), (0.0, 0.0, 1.1)]
    slope = math.hypot(1.1, 0.6)
    side, rise = 1.1 / slope, 0.6 / slope
    normals = [(0.0, -side, rise), (side, 0.0, rise), (0.0, side, rise), (-side, 0.0, rise), (0.0, 0.0, -1.0)]
    sizes = [3, 3, 3, 3, 4]
    p_idx = [0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 3, 2, 1, 0]
    n_idx = [0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4]
    return points, normals, [(0.5, 0.5)], sizes, p_idx, n_idx, [0] * len(p_idx)


def mesh_file_bytes(meshes):
    """The bytes of a mesh file: the mesh count, a record (np, nn, nt, nf, ni)
    per mesh, then each mesh's block: points, normals and texture vertices
    as floats, face sizes and the point, normal and texture indices as
    integers, every value 4 bytes little-endian."""
    out = [struct.pack("<i", len(meshes))]
    for points, normals, textures, sizes, p_idx, n_idx, t_idx in meshes:
        out.append(struct.pack("<5i", len(points), len(normals), len(textures), len(sizes), len(p_idx)))
    for points, normals, textures, sizes, p_idx, n_idx, t_idx in meshes:
        for vectors in (points, normals, textures):
            flat = [c for v in vectors for c in v]
            out.append(struct.pack("<%df" % len(flat), *flat))
        for ints in (sizes, p_idx, n_idx, t_idx):
            out.append(struct.pack("<%di" % len(ints), *ints))
    return b"".join(out)


def write_mesh_file(directory):
    """Writes the two meshes to a new file of its own in the directory and
    returns its path."""
    fd, path = tempfile.mkstemp(prefix="mesh_file_", suffix=".msh", dir=directory)
    with os.fdopen(fd, "wb") as f:
        f.write(mesh_file_bytes([vase(), pyramid()]))
    return path


def build(scene, mesh_path):
    """Builds the scene; the meshes are read from the file here."""
    key = scene.newLight("point", ["position", pm.vector3(-3.0, -4.0, 5.0), "color", pm.vector3(150.0, 145.0, 135.0)])
    fill = scene.newLight("point", ["position", pm.vector3(4.0, -3.0, 2.5), "color", pm.vector3(25.0, 28.0, 36.0)])
    scene.lightOn(key)
    scene.lightOn(fill)
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(0.55, 0.52, 0.48)])
    glaze = scene.newMaterial("standard", ["kc", pm.vector3(0.2, 0.45, 0.7), "kd", 0.6, "km", 0.03,
                                           "kr", pm.vector3(0.12, 0.12, 0.12)])
    stone = scene.newMaterial("standard", ["kc", pm.vector3(0.8, 0.62, 0.35), "kd", 0.8, "km", 0.08])

    def at(x, y, z):
        return pm.transform().translation(pm.vector3(x, y, z))

    example_util.add_floor(scene, pm, floor, 20.0, 1.0)
    # Mesh 0 of the file is the vase, mesh 1 the pyramid.
    example_util.place(scene, glaze, ("mesh", ["file", mesh_path, 0]), at(-0.8, 0.3, 0.0))
    example_util.place(scene, stone, ("mesh", ["file", mesh_path, 1]), at(0.9, -0.2, 0.0))


def setup(out, name="mesh_file"):
    """Writes the mesh file, builds the scene with its savers and camera,
    removes the file (the meshes are read when they are made) and returns
    (scene, camera, [TGA file, KVT file])."""
    mesh_path = write_mesh_file(os.environ.get("DUZOZARUVIDEV") or out)
    try:
        scene = pm.scene()
        build(scene, mesh_path)
    finally:
        os.remove(mesh_path)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.4, -5.0, 2.2), "aim", pm.vector3(0.0, 0.0, 0.6),
                                         "fov", 0.7, "aa-samples", 3])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "mesh_file")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
