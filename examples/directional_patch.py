#!/usr/bin/env python3
"""A window of light on a floor: a "directional-patch" light sends parallel
light down through a four-cornered window, so only a slanted rectangle of
the floor is lit.  A ball stands in the beam and casts a sharp shadow inside
the rectangle; a tinted pane hangs across one edge of the beam and colours
the light that passes it; a second ball beside the beam stays in the dim
light of a faint "ambient" fill and leaves the lit floor as it is.

    python3 examples/directional_patch.py --width 640 --height 480 --out images
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import example_util  # noqa: E402
import vadodurivPM as pm  # noqa: E402


def build(scene):
    v = pm.vector3
    scene.newInterface("default", ["trace-depth", 5])

    # The window: 3.2 by 2.4, 8 above the floor, the light slanting down
    # and to the right so that the lit rectangle lies round the origin.
    direction = v(0.25, 0.15, -1.0)
    corners = [v(-3.6, -2.4, 8.0), v(-0.4, -2.4, 8.0), v(-3.6, 0.0, 8.0), v(-0.4, 0.0, 8.0)]
    sun = scene.newLight("directional-patch", ["position"] + corners +
                         ["direction", direction, "color", v(1.1, 1.0, 0.85)])
    fill = scene.newLight("ambient", ["color", v(0.10, 0.10, 0.12)])
    for light in (sun, fill):
        scene.lightOn(light)

    floor = scene.newMaterial("diffuse", ["kr", v(0.8, 0.8, 0.78)])
    clay = scene.newMaterial("standard", ["kc", v(0.75, 0.3, 0.2), "kd", 0.8, "km", 0.04,
                                          "kr", v(0.1, 0.1, 0.1)])
    slate = scene.newMaterial("diffuse", ["kr", v(0.3, 0.45, 0.6)])
    # A thin sheet of amber glass: it lets light through, coloured, and
    # filters the shadow rays that cross it the same way.
    pane = scene.newMaterial("standard", ["kc", v(0.0, 0.0, 0.0), "kt", v(0.95, 0.6, 0.25), "kd", 0.0,
                                          "km", 0.02, "kr", v(0.06, 0.06, 0.06), "IOR", 1.0,
                                          "transmission", 1])

    def place(material, obj, position=None):
        transform = pm.transform().translation(position) if position is not None else None
        example_util.place(scene, material, obj, transform)

    example_util.add_floor(scene, pm, floor, 30.0, 1.0)
    place(clay, ("sphere", ["radius", 0.6]), v(-0.5, -0.2, 0.6))
    place(slate, ("sphere", ["radius", 0.55]), v(-2.6, 1.6, 0.55))
    # The pane: a rectangle tilted about the x axis, across the beam's
    # right-hand edge, 2.5 to 3 above the floor.
    a, b, c, d = v(0.2, -1.6, 2.5), v(1.8, -1.6, 2.5), v(1.8, 0.4, 3.0), v(0.2, 0.4, 3.0)
    place(pane, ("triangle", ["points", a, b, c]))
    place(pane, ("triangle", ["points", a, c, d]))


def setup(out, name="directional_patch"):
    """Builds the scene with its savers and camera, and returns (scene,
    camera, [TGA file, KVT file])."""
    scene = pm.scene()
    build(scene)
    kvt, tga = example_util.add_savers(scene, out, name)
    camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.5, -8.5, 5.5), "aim", pm.vector3(0.0, 0.0, 0.5),
                                         "fov", 0.72, "aa-samples", 2, 4, "aa-threshold", 0.05])
    scene.imagerEnd()
    return scene, camera, [tga, kvt]


def main():
    args = example_util.parse_args(__doc__.split("\n")[0])
    scene, camera, files = setup(args.out, args.name or "directional_patch")
    scene.render(camera, args.width, args.height)
    for f in files:
        print("wrote %s" % f)


if __name__ == "__main__":
    main()
