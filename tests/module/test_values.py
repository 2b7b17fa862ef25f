"""Module table, vectors, matrices and transforms of vadodurivPM."""
import locale
import math
import unittest

import vadodurivPM as pm

VECTORS = [(2, pm.vector2), (3, pm.vector3), (4, pm.vector4)]


def rows(m, n):
    return [list(m.get(i)) for i in range(n)]


def apply(t, p):
    """Carries the point p through transform t (column vectors)."""
    return [sum(r[j] * c for j, c in enumerate(list(p) + [1.0])) for r in rows(t, 4)][:3]


class ModuleTest(unittest.TestCase):
    def test_functions_and_error_object(self):
        names = {"scene", "vector2", "vector3", "vector4", "matrix2", "matrix3", "matrix4", "transform",
                 "compose", "invert", "BezierBasis", "BSplineBasis", "CatmullRomBasis", "HermiteBasis",
                 "BezierStep", "BSplineStep", "CatmullRomStep", "HermiteStep", "intarray", "floatarray",
                 "vector2array", "vector3array", "vector4array", "matrix2array", "matrix3array",
                 "matrix4array", "transformarray"}
        public = {n for n in dir(pm) if not n.startswith("_")}
        self.assertEqual(public, names | {"error"})
        self.assertTrue(issubclass(pm.error, Exception))
        self.assertEqual(pm.error.__module__ + "." + pm.error.__name__, "vadodurivPM.error")

    def test_steps_ignore_arguments(self):
        self.assertEqual(pm.BezierStep(1, "x"), 3)
        self.assertEqual(pm.BSplineStep(), 1)
        self.assertEqual(pm.CatmullRomStep(), 1)
        self.assertEqual(pm.HermiteStep(), 2)

    def test_bases(self):
        self.assertEqual(rows(pm.BezierBasis(), 4),
                         [[-1, 3, -3, 1], [3, -6, 3, 0], [-3, 3, 0, 0], [1, 0, 0, 0]])
        self.assertEqual(rows(pm.BSplineBasis(), 4),
                         [[-1 / 6, 1 / 2, -1 / 2, 1 / 6], [1 / 2, -1, 1 / 2, 0], [-1 / 2, 0, 1 / 2, 0],
                          [1 / 6, 2 / 3, 1 / 6, 0]])
        self.assertEqual(rows(pm.CatmullRomBasis(), 4),
                         [[-0.5, 1.5, -1.5, 0.5], [1, -2.5, 2, -0.5], [-0.5, 0, 0.5, 0], [0, 1, 0, 0]])
        # Hermite over (p0, t0, p1, t1): passes through p0 at u = 0 and p1 at u = 1
        # with the tangents t0 and t1.
        h = rows(pm.HermiteBasis(), 4)
        at = lambda u: [sum(u ** (3 - k) * h[k][j] for k in range(4)) for j in range(4)]
        slope = lambda u: [sum((3 - k) * u ** max(2 - k, 0) * h[k][j] for k in range(3)) for j in range(4)]
        self.assertEqual(at(0.0), [1, 0, 0, 0])
        self.assertEqual(at(1.0), [0, 0, 1, 0])
        self.assertEqual(slope(0.0), [0, 1, 0, 0])
        self.assertEqual(slope(1.0), [0, 0, 0, 1])

    def test_bases_are_fresh_objects(self):
        a, b = pm.BSplineBasis(), pm.BSplineBasis()
        self.assertIsNot(a, b)
        a.set(0, pm.vector4(9, 9, 9, 9))
        self.assertEqual(list(b.get(0)), [-1 / 6, 1 / 2, -1 / 2, 1 / 6])

    def test_types_are_made_only_by_the_module(self):
        for value in (pm.vector3(0, 0, 0), pm.transform(), pm.intarray(), pm.matrix2(pm.vector2(0, 0), pm.vector2(0, 0))):
            with self.assertRaises(TypeError):
                type(value)()
            with self.assertRaises(TypeError):
                type("sub", (type(value),), {})


class VectorTest(unittest.TestCase):
    def test_print_forms(self):
        self.assertEqual(str(pm.vector3(1, 2.5, 0)), "vector3( 1, 2.5, 0 )")
        self.assertEqual(repr(pm.vector2(-1, 1e-7)), "vector2( -1, 1e-07 )")
        self.assertEqual(str(pm.vector4(1, 2, 3, 4)), "vector4( 1, 2, 3, 4 )")

    def test_print_forms_in_a_comma_decimal_locale(self):
        # A script that sets its user's locale prints the same forms.
        old = locale.setlocale(locale.LC_ALL)
        for name in ("de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"):
            try:
                locale.setlocale(locale.LC_ALL, name)
                break
            except locale.Error:
                pass
        else:
            self.skipTest("no comma-decimal locale (de_DE.UTF-8) is installed: "
                          "scripts/install-deps generates it")
        try:
            self.assertEqual(locale.localeconv()["decimal_point"], ",")
            self.assertEqual(str(pm.vector3(1, 2.5, 0)), "vector3( 1, 2.5, 0 )")
            m = pm.transform().scaling(pm.vector3(0.5, 1, 1)).matrix()
            self.assertEqual(str(m), "matrix4( (0.5, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1) )")
        finally:
            locale.setlocale(locale.LC_ALL, old)

    def test_sequence_and_indices(self):
        for n, make in VECTORS:
            v = make(*range(1, n + 1))
            self.assertEqual(len(v), n)
            self.assertEqual(list(v), [float(i) for i in range(1, n + 1)])
            self.assertEqual(v.get(n - 1), float(n))
            for bad in (lambda: v[n], lambda: v[-n - 1], lambda: v.get(n), lambda: v.get(-1),
                        lambda: v.set(n, 1.0), lambda: v.set(-1, 1.0)):
                with self.assertRaises(IndexError) as cm:
                    bad()
                self.assertEqual(str(cm.exception), "index out-of-bounds")
            with self.assertRaises(IndexError):
                v[n] = 1.0
            self.assertEqual(list(v), [float(i) for i in range(1, n + 1)])

    def test_set_chains_and_item_assignment(self):
        v = pm.vector2(0, 0)
        self.assertIs(v.set(1, 2.5), v)
        v.set(0, 1).set(1, 3)
        self.assertEqual(list(v), [1.0, 3.0])
        v.set((0, 4))  # one tuple argument stands for the argument list
        self.assertEqual(v[0], 4.0)
        with self.assertRaises(TypeError):
            v.set()
        with self.assertRaises(TypeError):
            v.set(0)
        v[0] = 7
        self.assertEqual(v[0], 7.0)
        with self.assertRaises(TypeError):
            v[1] = "x"
        with self.assertRaises(TypeError):
            del v[1]
        self.assertEqual(list(v), [7.0, 3.0])

    def test_lengths_and_normalize(self):
        self.assertEqual(pm.vector4(1, 1, 1, 1).length(), 2.0)
        self.assertEqual(pm.vector4(1, 1, 1, 1).sqlength(), 4.0)
        v = pm.vector2(3, 4)
        self.assertIs(v.normalize(), v)
        self.assertEqual(str(v), "vector2( 0.6, 0.8 )")
        for n, make in VECTORS:
            z = make(*[0] * n)
            self.assertIs(z.normalize(), z)
            self.assertEqual(list(z), [0.0] * n)
        self.assertAlmostEqual(pm.vector3(2, 3, 6).normalize().length(), 1.0)

    def test_conversion_errors(self):
        with self.assertRaises(TypeError):
            pm.vector3(1, 2)
        with self.assertRaises(TypeError):
            pm.vector2("a", 1)
        v = pm.vector3(1, 2, 3)
        with self.assertRaises(TypeError):
            v.get(1.0)
        with self.assertRaises(pm.error):
            v.get(2 ** 40)


class MatrixTest(unittest.TestCase):
    def test_build_print_and_rows(self):
        m = pm.matrix2(pm.vector2(1, 2), pm.vector2(3, 4))
        self.assertEqual(str(m), "matrix2( (1, 2), (3, 4) )")
        row = m.get(1)
        self.assertEqual(str(row), "vector2( 3, 4 )")
        row.set(0, 99)
        self.assertEqual(list(m.get(1)), [3.0, 4.0])
        self.assertIs(m.set(0, pm.vector2(5, 6)), m)
        self.assertEqual(rows(m, 2), [[5, 6], [3, 4]])
        m3 = pm.matrix3(pm.vector3(1, 2, 3), pm.vector3(4, 5, 6), pm.vector3(7, 8, 9))
        self.assertEqual(str(m3), "matrix3( (1, 2, 3), (4, 5, 6), (7, 8, 9) )")
        m4 = pm.matrix4(*[pm.vector4(i, i, i, i) for i in range(4)])
        self.assertEqual(str(m4), "matrix4( (0, 0, 0, 0), (1, 1, 1, 1), (2, 2, 2, 2), (3, 3, 3, 3) )")

    def test_refusals(self):
        with self.assertRaises(TypeError):
            pm.matrix3(pm.vector3(1, 2, 3), pm.vector2(1, 2), pm.vector3(1, 2, 3))
        m = pm.matrix2(pm.vector2(1, 2), pm.vector2(3, 4))
        for call in (lambda: m.get(2), lambda: m.get(-1), lambda: m.set(2, pm.vector2(0, 0))):
            with self.assertRaises(IndexError):
                call()
        with self.assertRaises(TypeError):
            m.set(0, pm.vector3(0, 0, 0))
        with self.assertRaises(TypeError):
            m.get(0.5)
        self.assertEqual(rows(m, 2), [[1, 2], [3, 4]])


class TransformTest(unittest.TestCase):
    def test_zero_identity_and_print(self):
        t = pm.transform()
        self.assertEqual(str(t), "transform( (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0) )")
        self.assertEqual(list(t.get(0)), [0.0] * 4)
        self.assertIs(t.identity(), t)
        self.assertEqual(rows(t, 4), [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
        with self.assertRaises(IndexError):
            t.get(4)

    def test_builders_replace(self):
        t = pm.transform().scaling(pm.vector3(5, 5, 5)).translation(pm.vector3(1, 2, 3))
        self.assertEqual(rows(t, 4), [[1, 0, 0, 1], [0, 1, 0, 2], [0, 0, 1, 3], [0, 0, 0, 1]])
        r = pm.transform().rotationAroundZ(math.pi / 2)
        self.assertEqual([round(c, 12) + 0.0 for c in apply(r, (1, 0, 0))], [0.0, 1.0, 0.0])
        self.assertEqual(rows(pm.transform().reflectionOnXY(), 4)[2], [0, 0, -1, 0])
        with self.assertRaises(TypeError):
            t.scaling(pm.vector2(1, 1))
        with self.assertRaises(TypeError):
            t.rotationAroundX("a")
        axis = pm.transform().rotationAroundAxis(pm.vector3(1, 1, 0), pm.vector3(0, 0, 1), 1.0)
        self.assertEqual([round(c, 12) for c in apply(axis, (1, 1, 5))], [1.0, 1.0, 5.0])

    def test_compose_order(self):
        tr = pm.transform().translation(pm.vector3(1, 0, 0))
        sc = pm.transform().scaling(pm.vector3(2, 2, 2))
        self.assertEqual(apply(pm.compose(tr, sc), (1, 1, 1)), [3, 2, 2])
        self.assertEqual(apply(pm.compose(sc, tr), (1, 1, 1)), [4, 2, 2])
        self.assertEqual(rows(tr, 4)[0], [1, 0, 0, 1])  # arguments unchanged
        self.assertIs(tr.compose(sc), tr)
        self.assertEqual(apply(tr, (1, 1, 1)), [3, 2, 2])
        sq = pm.transform().translation(pm.vector3(1, 2, 3))
        sq.compose(sq)
        self.assertEqual(rows(sq, 4)[:3], [[1, 0, 0, 2], [0, 1, 0, 4], [0, 0, 1, 6]])

    def test_invert(self):
        ident = pm.invert(pm.transform().identity())
        self.assertEqual(rows(ident, 4), [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
        s = pm.transform().scaling(pm.vector3(2, 4, 8))
        self.assertEqual([rows(pm.invert(s), 4)[i][i] for i in range(4)], [0.5, 0.25, 0.125, 1])
        # A small determinant is still divided out: the true inverse.
        small = pm.invert(pm.transform().scaling(pm.vector3(0.01, 0.01, 0.001)))
        self.assertEqual([round(rows(small, 4)[i][i], 9) for i in range(4)], [100, 100, 1000, 1])
        m = pm.transform().rotationAroundAxis(pm.vector3(1, 2, 3), pm.vector3(1, 1, 0), 0.7)
        back = apply(pm.compose(pm.invert(m), m), (4, -5, 6))
        self.assertEqual([round(c, 9) for c in back], [4, -5, 6])
        self.assertIs(s.invert(), s)
        self.assertEqual(rows(s, 4)[1], [0, 0.25, 0, 0])

    def test_singular_transform_is_refused(self):
        with self.assertRaises(pm.error):
            pm.invert(pm.transform())
        flat = pm.transform().scaling(pm.vector3(1, 0, 1))
        with self.assertRaises(pm.error):
            flat.invert()
        self.assertEqual(rows(flat, 4)[0], [1, 0, 0, 0])

    def test_matrix_is_a_copy(self):
        t = pm.transform().translation(pm.vector3(1, 2, 3))
        m = t.matrix()
        self.assertEqual(str(m), "matrix4( (1, 0, 0, 1), (0, 1, 0, 2), (0, 0, 1, 3), (0, 0, 0, 1) )")
        m.set(0, pm.vector4(0, 0, 0, 0))
        self.assertEqual(list(t.get(0)), [1, 0, 0, 1])


if __name__ == "__main__":
    unittest.main()
