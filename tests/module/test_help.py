"""Help texts of vadodurivPM: every function, scene method and value type
answers help() with a one-line description and its parameter list."""
import inspect
import unittest

import vadodurivPM as pm

SCENE_METHODS = ["newCamera", "newImager", "newInterface", "newInterior", "newLight", "newMaterial",
                 "newObject", "newPattern", "newTexture", "newTrimmer", "imagerBegin", "imagerEnd",
                 "interiorBegin", "interiorEnd", "lightOn", "lightOff", "lightBegin", "lightEnd",
                 "materialBegin", "materialEnd", "addObject", "transformBegin", "transformEnd",
                 "radiosity", "render"]


def public(obj):
    return [n for n in dir(obj) if not n.startswith("_")]


class HelpTest(unittest.TestCase):
    def assertDocumented(self, member, name):
        doc = inspect.getdoc(member)
        self.assertTrue(doc and doc.strip(), name + " has no help text")
        # The parameter list is given in the signature form, so that help()
        # and inspect show it.
        self.assertIsNotNone(member.__text_signature__, name + " has no parameter list")

    def test_scene_methods(self):
        s = pm.scene()
        self.assertEqual(sorted(public(s)), sorted(SCENE_METHODS))
        for name in SCENE_METHODS:
            self.assertDocumented(getattr(s, name), "scene." + name)
        self.assertIn("parameter lists", inspect.getdoc(type(s)))

    def test_scene_help_lists_every_method(self):
        text = inspect.getdoc(pm.scene)
        for name in SCENE_METHODS:
            self.assertIn("  " + name + "(", text)
        self.assertEqual(str(inspect.signature(pm.scene().render)),
                         "(camera, width, height, x0=0.0, y0=0.0, x1=1.0, y1=1.0, /)")

    def test_module_functions(self):
        self.assertTrue(inspect.getdoc(pm))
        for name in public(pm):
            if name != "error":
                self.assertDocumented(getattr(pm, name), name)

    def test_value_types_and_their_methods(self):
        values = [pm.vector2(1.0, 2.0), pm.vector3(1.0, 2.0, 3.0), pm.vector4(1.0, 2.0, 3.0, 4.0),
                  pm.matrix3(pm.vector3(1.0, 0.0, 0.0), pm.vector3(0.0, 1.0, 0.0),
                             pm.vector3(0.0, 0.0, 1.0)),
                  pm.transform(), pm.intarray(), pm.floatarray(), pm.vector3array(),
                  pm.transformarray()]
        for v in values:
            kind = type(v).__name__
            self.assertTrue(inspect.getdoc(type(v)), kind + " has no help text")
            methods = public(v)
            self.assertTrue(methods, kind)
            for name in methods:
                self.assertDocumented(getattr(v, name), kind + "." + name)

    def test_transform_help_says_what_a_new_one_holds(self):
        # A new transform is all zeros, which a scene refuses as singular:
        # its help says so rather than calling it the identity.
        t = pm.transform()
        self.assertEqual([t.get(i).get(j) for i in range(4) for j in range(4)], [0.0] * 16)
        with self.assertRaisesRegex(pm.error, "singular"):
            pm.invert(t)
        doc = inspect.getdoc(pm.transform)
        self.assertNotIn("transform, the identity", doc)
        self.assertIn("every entry 0", doc)
        self.assertIn("identity()", doc)


if __name__ == "__main__":
    unittest.main()
