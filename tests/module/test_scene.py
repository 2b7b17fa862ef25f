"""The scene object of vadodurivPM and the conversion of parameter lists."""
import decimal
import importlib.util
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import vadodurivPM as pm

# numpy is used in interpreters of their own: under the sanitizers its
# import leaves tables that the leak checker reports at the end.
NUMPY = importlib.util.find_spec("numpy") is not None

METHODS = ["newCamera", "newImager", "newInterface", "newInterior", "newLight", "newMaterial", "newObject",
           "newPattern", "newTexture", "newTrimmer", "imagerBegin", "imagerEnd", "interiorBegin", "interiorEnd",
           "lightOn", "lightOff", "lightBegin", "lightEnd", "materialBegin", "materialEnd", "addObject",
           "transformBegin", "transformEnd", "radiosity", "render"]


def run_script(body, follow_leaks=True):
    """Runs body in a fresh interpreter with a scene s; faults the scene
    reports end that process, not this one.  Returns (status, stderr)."""
    code = "import vadodurivPM as pm\ns = pm.scene()\n" + body + "\n"
    env = dict(os.environ)
    if not follow_leaks:
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60, env=env)
    return p.returncode, p.stderr


class SceneObjectTest(unittest.TestCase):
    def test_methods(self):
        s = pm.scene()
        self.assertEqual(sorted(m for m in dir(s) if not m.startswith("_")), sorted(METHODS))
        with self.assertRaises(AttributeError):
            s.radius = 1

    def test_budget_argument(self):
        self.assertIsNotNone(pm.scene(20000))
        with self.assertRaises(TypeError):
            pm.scene("big")
        with self.assertRaises(TypeError):
            pm.scene(1, 2)
        with self.assertRaises(pm.error):
            pm.scene(2 ** 40)

    def test_handles_count_in_creation_order(self):
        s = pm.scene()
        self.assertEqual(s.newImager("saver", ["file", "first.kvt"]), 0)
        self.assertEqual(s.newImager("tga-saver", ["file", "second.tga", "imager", 0, "alpha", 1]), 1)
        self.assertEqual(s.newImager("saver", []), 2)
        self.assertIsNone(s.imagerBegin(1))
        self.assertIsNone(s.imagerEnd("ignored"))
        del s
        # A new scene starts again at handle 0.
        self.assertEqual(pm.scene().newImager("saver", []), 0)

    def test_calls_without_elements(self):
        s = pm.scene()
        self.assertIsNone(s.lightBegin(1))
        self.assertIsNone(s.lightEnd("ignored"))
        self.assertIsNone(s.transformBegin(pm.transform().translation(pm.vector3(1, 2, 3))))
        self.assertIsNone(s.transformEnd(1, 2))

    def test_refused_lists_create_nothing(self):
        s = pm.scene()
        for bad, kind in ((None, "NoneType"), ((1,), "tuple"), ([1], "list"), (True, "bool"), ({}, "dict"),
                          (b"bytes", "bytes"), (1j, "complex"), (decimal.Decimal(1), "decimal.Decimal"),
                          (s, "vadodurivPM.scene")):
            with self.subTest(bad=bad):
                with self.assertRaises(pm.error) as cm:
                    s.newImager("saver", ["file", "x.kvt", "imager", bad])
                self.assertEqual(str(cm.exception),
                                 "unsupported parameter type '%s' at 3 in the parameter list" % kind)
        with self.assertRaisesRegex(pm.error, "^unsupported parameter type 'NoneType' at 0 in"):
            s.newImager("saver", [None])
        self.assertEqual(s.newImager("saver", []), 0)

    def test_ints_wider_than_32_bits_name_their_parameter(self):
        s = pm.scene()
        cases = [
            (["file", "x.kvt", "imager", 2 ** 31],
             'integer 2147483648 for "imager" parameter does not fit in 32 bits'),
            (["imager", -2 ** 31 - 1], 'integer -2147483649 for "imager" parameter does not fit in 32 bits'),
            (["depth", 1, 2 ** 64], 'integer 18446744073709551616 for "depth" parameter does not fit in 32 bits'),
            ([2 ** 40], "integer 1099511627776 at 0 in the parameter list does not fit in 32 bits"),
            ([1.0, 2 ** 32], "integer 4294967296 at 1 in the parameter list does not fit in 32 bits"),
            (["alpha", 10 ** 5000], 'integer of too many digits for "alpha" parameter does not fit in 32 bits'),
        ]
        for params, message in cases:
            with self.subTest(params=params):
                with self.assertRaises(pm.error) as cm:
                    s.newImager("tga-saver", params)
                self.assertEqual(str(cm.exception), message)
        # The 32-bit bounds themselves pass, and nothing was created before.
        self.assertEqual(s.newImager("tga-saver", ["alpha", 2 ** 31 - 1, "alpha", -2 ** 31]), 0)

    def test_argument_refusals(self):
        s = pm.scene()
        refusals = [
            (TypeError, lambda: s.newImager("saver", ("file", "x.kvt"))),
            (TypeError, lambda: s.newImager("saver")),
            (TypeError, lambda: s.newImager("saver", [], 1)),
            (pm.error, lambda: s.newImager(None, [])),
            (pm.error, lambda: s.newTexture(None)),
            (TypeError, lambda: s.newTexture("a.kvt", "b.kvt")),
            (TypeError, lambda: s.imagerBegin("0")),
            (pm.error, lambda: s.imagerBegin(2 ** 40)),
            (TypeError, lambda: s.transformBegin(pm.matrix4(*[pm.vector4(0, 0, 0, 0)] * 4))),
            (TypeError, lambda: s.render(0)),
            (TypeError, lambda: s.render(0, 320)),
            (TypeError, lambda: s.render(0, 320, 240, "x")),
            (TypeError, lambda: s.render(0, 320, 240, 0, 0, 1, 1, 5)),
        ]
        for error, call in refusals:
            with self.assertRaises(error):
                call()
        self.assertEqual(s.newImager("saver", []), 0)

    def test_every_call_reaches_the_scene(self):
        # Each call is one the scene refuses; its report names the scene
        # operation, which shows the call and its value arrived there.
        op = lambda m: "KvScene::%s()" % (m[0].upper() + m[1:])
        cases = [("s.%s('no-such-type', [])" % m, 'unknown type "no-such-type"', op(m))
                 for m in METHODS[:10] if m != "newTexture"]
        for m in ("imagerBegin", "interiorBegin", "lightOn", "lightOff", "materialBegin", "addObject"):
            cases.append(("s.%s(7)" % m, "bad handle 7", op(m)))
        for m in ("imagerEnd", "interiorEnd", "materialEnd", "transformEnd"):
            cases.append(("s.%s()" % m, "stack exceeded", op(m)))
        # A transform the scene cannot carry its elements by, alone or
        # composed with the current one, is refused as invert refuses it.
        t = "pm.transform().scaling(pm.vector3(%s))"
        big = t % "1e300, 1e300, 1e300"
        cases.append(("s.transformBegin(%s)" % (t % "1, 0, 1"),
                      "transform is singular and has no inverse", op("transformBegin")))
        cases.append(("s.transformBegin(%s)" % (t % "1, float('nan'), 1"),
                      "transform is not finite", op("transformBegin")))
        cases.append(("s.transformBegin(%s)\ns.transformBegin(%s)" % (big, big),
                      "transform is not finite", op("transformBegin")))
        cases.append(("s.render(3, 320, 240)", "bad handle 3", ""))
        cases.append(("s.render(5, 320, 240, 0.5)", "bad handle 5", ""))
        for code, message, location in cases:
            with self.subTest(code):
                status, err = run_script(code)
                self.assertEqual(status, 1, err)
                self.assertIn(message, err)
                self.assertIn(location, err)

    def test_textures_and_photon_pass(self):
        # A 2 x 2 uncompressed 24-bit TGA image.
        with tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV")) as d:
            path = os.path.join(d, "tiny.tga")
            with open(path, "wb") as f:
                f.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 24, 0) + bytes([0, 0, 255] * 4))
            s = pm.scene()
            self.assertEqual(s.newTexture(path), 0)
            self.assertEqual(s.newTexture(path), 1)
            self.assertIsNone(s.radiosity("ignored"))
            del s
        status, err = run_script("s.newTexture('no-such-file.kvt')")
        self.assertEqual(status, 1)
        self.assertIn("KvScene::NewTexture()", err)

    def test_render_whole_image_and_crop_window(self):
        # An empty scene through a "saver": rendered pixels get coverage 1,
        # pixels outside the crop window are never rendered and stay 0.
        with tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV")) as d:
            out = os.path.join(d, "render.kvt")
            for crop, rendered in (("", [1.0] * 8), (", 0.5", [0.0] * 4 + [1.0] * 4),
                                   (", 0.0, 0.0, 0.25", [1.0] * 2 + [0.0] * 6)):
                with self.subTest(crop=crop):
                    status, err = run_script(
                        "s.imagerBegin(s.newImager('saver', ['file', %r]))\n"
                        "print(s.render(s.newCamera('pinhole', []), 8, 6%s))" % (out, crop))
                    self.assertEqual(status, 0, err)
                    with open(out, "rb") as f:
                        data = f.read()
                    self.assertEqual(data[:3], b"KVT")
                    self.assertEqual(struct.unpack("<HH", data[11:15]), (8, 6))
                    # One tile: the alpha plane follows the 5-byte colour plane.
                    alpha = struct.unpack("<48f", data[15 + 5 * 48:15 + 9 * 48])
                    self.assertEqual(list(alpha[:8]), rendered)

    def test_int_and_float_stay_distinct(self):
        # "alpha" of the TGA saver takes an integer: 1 is accepted, 1.0 is
        # reported by the factory as the wrong kind.
        status, err = run_script("s.newImager('tga-saver', ['alpha', 1])\nprint('ok')")
        self.assertEqual(status, 0, err)
        status, err = run_script("s.newImager('tga-saver', ['alpha', 1.0])")
        self.assertEqual(status, 1)
        self.assertIn('wrong type for "alpha" parameter', err)

    def assertNumbersTakenByKind(self, ints, floats, refused, header=""):
        """The integers reach an int parameter and the floats a float one, in
        a process of its own (a value of the wrong kind ends it), and each
        refused value raises its message."""
        status, err = run_script(
            header + "import sys\nclass F(float): pass\nclass I(int): pass\n"
            "for v in [%s]:\n    s.newImager('tga-saver', ['alpha', v])\n"
            "for v in [%s]:\n    s.newObject('sphere', ['radius', v])\n"
            "for v in [%s]:\n    try:\n        s.newImager('tga-saver', ['alpha', v])\n"
            "    except pm.error as e:\n        print(e, file=sys.stderr)\n"
            % (", ".join(ints), ", ".join(floats), ", ".join(v for v, _ in refused)),
            follow_leaks="numpy" not in header)
        self.assertEqual(status, 0, err)
        self.assertEqual([line for line in err.splitlines() if "parameter" in line], [m for _, m in refused])

    def test_subclasses_and_other_real_numbers_are_taken_by_kind(self):
        self.assertNumbersTakenByKind(
            ["I(7)", "I(-2 ** 31)"], ["F(1.5)", "fractions.Fraction(1, 2)"],
            [("I(2 ** 31)", 'integer 2147483648 for "alpha" parameter does not fit in 32 bits')],
            "import fractions\n")

    @unittest.skipUnless(NUMPY, "numpy is not installed")
    def test_numpy_numbers_are_taken_by_kind(self):
        unsupported = "unsupported parameter type 'numpy.%s' at 1 in the parameter list"
        self.assertNumbersTakenByKind(
            ["np.int64(3)", "np.int32(-3)", "np.int16(9)", "np.uint8(255)", "np.uint64(7)", "np.arange(3)[2]"],
            ["np.sqrt(4.0)", "np.float64(2)", "np.float32(0.5)", "np.float16(1)", "np.longdouble(2)"],
            [("np.int64(2 ** 40)", 'integer 1099511627776 for "alpha" parameter does not fit in 32 bits'),
             ("np.uint64(2 ** 64 - 1)",
              'integer 18446744073709551615 for "alpha" parameter does not fit in 32 bits'),
             ("np.bool_(True)", unsupported % "bool_"), ("np.complex128(1)", unsupported % "complex128"),
             ("np.array(1.0)", unsupported % "ndarray"), ("np.ones(1)", unsupported % "ndarray")],
            "import numpy as np\n")

    def test_every_convertible_kind_reaches_the_factory(self):
        values = ["1", "2.0", "'text'", "pm.vector2(1, 2)", "pm.vector3(1, 2, 3)", "pm.vector4(1, 2, 3, 4)",
                  "pm.matrix2(pm.vector2(1, 2), pm.vector2(3, 4))",
                  "pm.matrix3(*[pm.vector3(1, 2, 3)] * 3)", "pm.matrix4(*[pm.vector4(1, 2, 3, 4)] * 4)",
                  "pm.transform().identity()", "pm.intarray().add(1)", "pm.floatarray().add(1)",
                  "pm.vector2array()", "pm.vector3array()", "pm.vector4array()", "pm.matrix2array()",
                  "pm.matrix3array()", "pm.matrix4array()", "pm.transformarray()"]
        for value in values:
            with self.subTest(value):
                status, err = run_script("s.newImager('saver', ['file', %s])" % value)
                if value == "'text'":
                    self.assertEqual(status, 0, err)
                else:
                    self.assertEqual(status, 1, err)
                    self.assertIn('wrong type for "file" parameter', err)


if __name__ == "__main__":
    unittest.main()
