#!/usr/bin/env python3
"""Three balls on a floor under a lamp that hangs in view, rendered through
the post-processing stages: a "halo" glows around the lamp, "film" exposes
every sample and grains every bucket, "glitter" makes the sparkling gold
ball's highlights glow, "dof" blurs the near and far balls around the one in
focus at the image centre, and "smooth" softens the result before the savers
write it.

    python3 examples/post.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def build(scene):
    scene.newInterface("default", ["trace-depth", 3])

    lamp = scene.newLight("point", ["position", pm.vector3(1.8, 2.5, 3.2), "color", pm.vector3(70.0, 65.0, 55.0)])
    fill = scene.newLight("point", ["position", pm.vector3(-5.0, -6.0, 6.0), "color", pm.vector3(90.0, 95.0, 110.0)])
    scene.lightOn(lamp)
    scene.lightOn(fill)

    gold = scene.newMaterial("standard", ["kc", pm.vector3(1.0, 0.75, 0.25), "kd", 0.8, "km", 0.02,
                                          "kr", pm.vector3(0.3, 0.25, 0.1), "glitter", 1])
    blue = scene.newMaterial("standard", ["kc", pm.vector3(0.15, 0.3, 0.85), "kd", 0.9, "km", 0.1])
    red = scene.newMaterial("standard", ["kc", pm.vector3(0.85, 0.15, 0.1), "kd", 0.9, "km", 0.1])
    floor = scene.newMaterial("diffuse", ["kr", pm.vector3(0.5, 0.5, 0.5)])
    sky = scene.newMaterial("diffuse", ["ka", pm.vector3(0.05, 0.06, 0.1), "radiosity", 0, "empty"])

    def ball(material, x, y, r):
        example_util.place(scene, material, ("sphere", ["radius", r]),
                           pm.transform().translation(pm.vector3(x, y, r)))

    example_util.place(scene, sky, ("sphere", ["radius", 60.0]))
    example_util.add_floor(scene, pm, floor, 30.0, 1.0)
    ball(gold, 0.0, 0.0, 0.8)     # in focus at the centre
    ball(blue, -1.6, -2.5, 0.5)   # nearer
    ball(red, 1.2, 4.5, 0.9)      # further


def add_post_chain(scene, out, name):
    """The stages from the first to work (the halo) to the last (the savers);
    each names the one before as its inner imager.  Returns the file paths."""
    halo = scene.newImager("halo", ["kr", 0.6, "km", 0.004])
    film = scene.newImager("film", ["imager", halo, "grain", 0.08])
    glitter = scene.newImager("glitter", ["imager", film, "radius", 0.06, "threshold", 0.05, "intensity", 0.2])
    dof = scene.newImager("dof", ["imager", glitter, "radius", 0.02, "mask", 6])
    smooth = scene.newImager("smooth", ["imager", dof, "smooth", 0.5])
    kvt = os.path.join(out, name + ".kvt")
    tga = os.path.join(out, name + ".tga")
    saver = scene.newImager("saver", ["file", kvt, "imager", smooth])
    stage = scene.newImager("tga-saver", ["file", tga, "alpha", 0, "imager", saver])
    scene.imagerBegin(stage)
    return kvt, tga


def setup(out, name="post"):
    """Builds the scene, its imager chain and camera; returns (scene, camera,
    [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = add_post_chain(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.0, -7.0, 2.2), "aim", pm.vector3(0.0, 0.0, 0.8),
                                         "fov", 0.75, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "post")
    scene.render(camera, args.width, args.height)
    # The smoothing stage's work texture never has a name in any directory.
    for where in {os.environ.get("DUZOZARUVIDEV") or ".", args.out}:
        left = [f for f in os.listdir(where) if f.startswith("tmp_smooth")]
        if left:
            raise SystemExit("work files left behind: %s" % ", ".join(left))
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
