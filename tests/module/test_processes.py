"""Files that belong to a process: a scene's texture copies under fork and
process pools (no other process removes them, none is left), and the images
of a render that cannot be written whole (removed, not left looking whole)."""
import concurrent.futures
import hashlib
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
sys.path.insert(0, EXAMPLES)
import room  # noqa: E402
import vadodurivPM as pm  # noqa: E402

WIDTH, HEIGHT = 32, 24
# Held by the pools' workers until their processes end.
HELD = []


def digests(files):
    out = []
    for name in files:
        with open(name, "rb") as f:
            out.append(hashlib.sha256(f.read()).hexdigest())
    return out


def hold_textured_scene(task):
    """A pool's work: builds the room (its floor texture copied by the
    library) and keeps it; a fault ends the worker's process."""
    out, fault = task
    scene, _, _ = room.setup(out, "worker_%d_%d" % (os.getpid(), len(HELD)))
    HELD.append(scene)
    if fault:
        scene.newObject("sphere", ["radius", 1])
    return len(HELD)


class ProcessFilesTest(unittest.TestCase):
    def setUp(self):
        base = os.environ.get("DUZOZARUVIDEV") or tempfile.gettempdir()
        self.out = tempfile.mkdtemp(prefix="processes_out_", dir=base)
        # The library's temporary files go to a directory of this test alone.
        self.temp = tempfile.mkdtemp(prefix="processes_tmp_", dir=base)
        self.saved = os.environ.get("DUZOZARUVIDEV")
        os.environ["DUZOZARUVIDEV"] = self.temp

    def tearDown(self):
        if self.saved is None:
            del os.environ["DUZOZARUVIDEV"]
        else:
            os.environ["DUZOZARUVIDEV"] = self.saved
        shutil.rmtree(self.out, ignore_errors=True)
        shutil.rmtree(self.temp, ignore_errors=True)

    def textured_scene(self):
        """The room with its texture, its KVT file (the TGA file's dithering
        differs from render to render) and the digest of its first render."""
        scene, camera, files = room.setup(self.out)
        scene.render(camera, WIDTH, HEIGHT)
        return scene, camera, files[1], digests(files[1:])

    def assert_renders_right(self, scene, camera, kvt, want):
        os.unlink(kvt)
        scene.render(camera, WIDTH, HEIGHT)
        self.assertEqual(digests([kvt]), want)
        self.assertEqual(os.listdir(self.temp), [])

    def test_forked_child_leaves_the_parents_texture(self):
        scene, camera, files, want = self.textured_scene()
        self.assertEqual(os.listdir(self.temp), [])
        for ending in ("os._exit", "drops its scene", "fault"):
            with self.subTest(ending=ending):
                pid = os.fork()
                if pid == 0:
                    try:
                        if ending == "drops its scene":
                            del scene
                        elif ending == "fault":
                            sys.stderr = open(os.devnull, "w")
                            os.dup2(sys.stderr.fileno(), 2)
                            pm.scene().newObject("sphere", ["radius", 1])
                    finally:
                        os._exit(0)
                _, status = os.waitpid(pid, 0)
                self.assertEqual(os.waitstatus_to_exitcode(status), 1 if ending == "fault" else 0)
                self.assert_renders_right(scene, camera, files, want)

    def test_pools_of_workers_holding_textured_scenes(self):
        scene, camera, files, want = self.textured_scene()
        for method in ("fork", "spawn"):
            with self.subTest(method=method):
                context = multiprocessing.get_context(method)
                # Workers that end when the pool is done with them (by a
                # signal) and hold their scenes until then.
                with context.Pool(2) as pool:
                    self.assertEqual(len(pool.map(hold_textured_scene, [(self.out, False)] * 4)), 4)
                self.assert_renders_right(scene, camera, files, want)
                # A worker ended by a fault breaks the pool.
                with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as pool:
                    tasks = [(self.out, False), (self.out, True), (self.out, False)]
                    with self.assertRaises(concurrent.futures.process.BrokenProcessPool):
                        list(pool.map(hold_textured_scene, tasks))
                self.assert_renders_right(scene, camera, files, want)


# The room whose savers' files (a KVT file inside a TGA file) are made, and
# then a last stage cannot make its own: the render ends by that fault.
FAULTING_RENDER = """
import sys
sys.path.insert(0, sys.argv[1])
import example_util, room
import vadodurivPM as pm
out = sys.argv[2]
tiles = out + "/room_tiles.tga"
example_util.write_tga(tiles, 64, 64, room.checker)
scene = pm.scene()
room.build(scene, tiles)
kvt = scene.newImager("saver", ["file", out + "/room.kvt"])
tga = scene.newImager("tga-saver", ["file", out + "/room.tga", "alpha", 0, "imager", kvt])
last = scene.newImager("tga-saver", ["file", out + "/missing/last.tga", "imager", tga])
scene.imagerBegin(last)
camera = scene.newCamera("pinhole", ["eye", pm.vector3(0.6, -9.5, 3.4), "aim", pm.vector3(0.0, 0.6, 0.9)])
scene.imagerEnd()
scene.render(camera, 32, 24)
"""


class FailedRenderTest(unittest.TestCase):
    def test_render_ended_by_a_fault_leaves_no_image(self):
        base = os.environ.get("DUZOZARUVIDEV") or tempfile.gettempdir()
        out = tempfile.mkdtemp(prefix="faulting_", dir=base)
        try:
            p = subprocess.run([sys.executable, "-c", FAULTING_RENDER, EXAMPLES, out],
                               capture_output=True, text=True, timeout=120)
            self.assertEqual(p.returncode, 1, p.stderr)
            self.assertIn('unable to open "%s/missing/last.tga"' % out, p.stderr)
            self.assertEqual(sorted(os.listdir(out)), ["room_tiles.tga"])
        finally:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
