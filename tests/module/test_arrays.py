"""The nine typed arrays of vadodurivPM."""
import unittest

import vadodurivPM as pm


def v2(a):
    return pm.vector2(a, a + 1)


def v3(a):
    return pm.vector3(a, a + 1, a + 2)


def v4(a):
    return pm.vector4(a, a + 1, a + 2, a + 3)


def m2(a):
    return pm.matrix2(v2(a), v2(a + 2))


def m3(a):
    return pm.matrix3(v3(a), v3(a + 3), v3(a + 6))


def m4(a):
    return pm.matrix4(v4(a), v4(a + 4), v4(a + 8), v4(a + 12))


def tr(a):
    return pm.transform().translation(pm.vector3(a, a, a))


def text(x):
    return x if isinstance(x, (int, float)) else str(x)


# name, maker of element a, print text of elements 1 and 2, text of a new element
ARRAYS = [
    ("intarray", int, "1, 2", None),
    ("floatarray", lambda a: a + 0.5, "1.5, 2.5", None),
    ("vector2array", v2, "( 1, 2 ), ( 2, 3 )", "vector2( 0, 0 )"),
    ("vector3array", v3, "( 1, 2, 3 ), ( 2, 3, 4 )", "vector3( 0, 0, 0 )"),
    ("vector4array", v4, "( 1, 2, 3, 4 ), ( 2, 3, 4, 5 )", "vector4( 0, 0, 0, 0 )"),
    ("matrix2array", m2, "[ ( 1, 2 ), ( 3, 4 ) ], [ ( 2, 3 ), ( 4, 5 ) ]",
     "matrix2( (0, 0), (0, 0) )"),
    ("matrix3array", m3,
     "[ ( 1, 2, 3 ), ( 4, 5, 6 ), ( 7, 8, 9 ) ], [ ( 2, 3, 4 ), ( 5, 6, 7 ), ( 8, 9, 10 ) ]",
     "matrix3( (0, 0, 0), (0, 0, 0), (0, 0, 0) )"),
    ("matrix4array", m4,
     "[ ( 1, 2, 3, 4 ), ( 5, 6, 7, 8 ), ( 9, 10, 11, 12 ), ( 13, 14, 15, 16 ) ], "
     "[ ( 2, 3, 4, 5 ), ( 6, 7, 8, 9 ), ( 10, 11, 12, 13 ), ( 14, 15, 16, 17 ) ]",
     "matrix4( (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0) )"),
    ("transformarray", tr,
     "[ ( 1, 0, 0, 1 ), ( 0, 1, 0, 1 ), ( 0, 0, 1, 1 ), ( 0, 0, 0, 1 ) ], "
     "[ ( 1, 0, 0, 2 ), ( 0, 1, 0, 2 ), ( 0, 0, 1, 2 ), ( 0, 0, 0, 1 ) ]",
     "transform( (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0), (0, 0, 0, 0) )"),
]


class ArrayFamilyTest(unittest.TestCase):
    def test_empty_array(self):
        for name, _, _, _ in ARRAYS:
            with self.subTest(name):
                a = getattr(pm, name)()
                self.assertEqual(a.getSize(), 0)
                self.assertEqual(len(a), 0)
                self.assertEqual(str(a), "[%s ]" % name)
                self.assertEqual(list(a), [])
                with self.assertRaises(IndexError) as cm:
                    a.get(0)
                self.assertEqual(str(cm.exception), "index out-of-bounds")

    def test_constructor_takes_a_sequence_of_elements(self):
        for name, make, printed, _ in ARRAYS:
            with self.subTest(name):
                new = getattr(pm, name)
                for given in ([make(1), make(2)], (make(1), make(2))):
                    a = new(given)
                    self.assertEqual(a.getSize(), 2)
                    self.assertEqual(str(a), "[%s %s ]" % (name, printed))
                self.assertEqual(new([]).getSize(), 0)
                for wrong in (5, None, 2.5, [object()], [make(1), "x"]):
                    with self.assertRaises(TypeError):
                        new(wrong)
                with self.assertRaises(TypeError) as cm:
                    new([make(1)], [make(2)])
                self.assertEqual(str(cm.exception),
                                 "%s() takes at most 1 argument (2 given)" % name)

    def test_argument_counts_are_reported_with_the_method_name(self):
        a = pm.intarray([1, 2])
        cases = [
            (lambda: a.get(), "intarray.get() takes exactly one argument (0 given)"),
            (lambda: a.get(0, 1), "intarray.get() takes exactly one argument (2 given)"),
            (lambda: a.set(1), "intarray.set() takes exactly 2 arguments (1 given)"),
            (lambda: a.add(), "intarray.add() takes exactly one argument (0 given)"),
            (lambda: a.setSize(), "intarray.setSize() takes exactly one argument (0 given)"),
            (lambda: pm.vector3array().add(v3(0), v3(1)),
             "vector3array.add() takes exactly one argument (2 given)"),
        ]
        for call, message in cases:
            with self.subTest(message):
                with self.assertRaises(TypeError) as cm:
                    call()
                self.assertEqual(str(cm.exception), message)
        self.assertEqual(list(a.set((0, 7))), [7, 2])

    def test_grown_elements_start_at_zero(self):
        for name, make, _, _ in ARRAYS:
            with self.subTest(name):
                a = getattr(pm, name)([make(5)] * 7).setSize(0).setSize(7)
                zero = str(getattr(pm, name)().setSize(1)[0])
                self.assertEqual([str(x) for x in a], [zero] * 7)
        self.assertEqual(list(pm.floatarray([2.5] * 9).setSize(1).setSize(9))[1:], [0.0] * 8)

    def test_add_get_set_and_print(self):
        for name, make, printed, _ in ARRAYS:
            with self.subTest(name):
                a = getattr(pm, name)()
                self.assertIs(a.add(make(1)).add(make(2)), a)
                self.assertEqual(str(a), "[%s %s ]" % (name, printed))
                self.assertEqual(repr(a), str(a))
                self.assertEqual(a.getSize("anything"), 2)
                self.assertEqual([text(x) for x in a], [text(make(1)), text(make(2))])
                self.assertEqual(text(a.get(1)), text(make(2)))
                self.assertIs(a.set(0, make(7)), a)
                self.assertEqual(text(a[0]), text(make(7)))
                a[1] = make(8)
                self.assertEqual(text(a.get(1)), text(make(8)))
                self.assertEqual(text(a[-1]), text(make(8)))  # Python adds the length first

    def test_index_errors_leave_array_unchanged(self):
        for name, make, _, _ in ARRAYS:
            with self.subTest(name):
                a = getattr(pm, name)().add(make(1))
                for call in (lambda: a.get(-1), lambda: a.get(1), lambda: a.set(-1, make(2)),
                             lambda: a.set(1, make(2)), lambda: a[1], lambda: a[-2]):
                    with self.assertRaises(IndexError):
                        call()
                with self.assertRaises(IndexError):
                    a[1] = make(2)
                # "set" converts its arguments before it tests the index.
                with self.assertRaises(TypeError):
                    a.set(5, "wrong")
                with self.assertRaises(TypeError):
                    a.add("wrong")
                with self.assertRaises(TypeError):
                    del a[0]
                self.assertEqual([text(x) for x in a], [text(make(1))])

    def test_sizes(self):
        for name, make, _, fresh in ARRAYS:
            with self.subTest(name):
                a = getattr(pm, name)().add(make(1)).add(make(2))
                self.assertIs(a.setSize(2), a)
                self.assertEqual(a.getSize(), 2)
                a.setSize(0)
                self.assertEqual(str(a), "[%s ]" % name)
                a.add(make(3))
                self.assertEqual([text(x) for x in a], [text(make(3))])
                if fresh is not None:
                    a.setSize(0).setSize(2)
                    self.assertEqual([str(x) for x in a], [fresh, fresh])
                with self.assertRaises(pm.error):
                    a.setSize(-1)
                with self.assertRaises(pm.error):
                    a.setSize(2 ** 31)
                with self.assertRaises(MemoryError):
                    a.setSize(2 ** 31 - 1)
                self.assertEqual(a.getSize(), 2 if fresh is not None else 1)

    def test_shrink_and_regrow_starts_the_regrown_elements_at_zero(self):
        a = pm.vector3array()
        for i in range(3):
            a.add(v3(i))
        a.setSize(2).setSize(3)
        self.assertEqual(str(a.get(1)), str(v3(1)))
        self.assertEqual(str(a.get(2)), "vector3( 0, 0, 0 )")
        ints = pm.intarray()
        for i in range(7):
            ints.add(i * 10)
        # Blocks of 1, 2 and 4: shrinking to 2 keeps the first two blocks,
        # but what they held beyond the size is not shown again.
        ints.setSize(2).setSize(3)
        self.assertEqual(list(ints), [0, 10, 0])
        self.assertEqual(len(ints.setSize(7)), 7)

    def test_values_are_copied_in_and_out(self):
        a = pm.vector2array()
        v = pm.vector2(1, 2)
        a.add(v)
        v.set(0, 50)
        self.assertEqual(list(a.get(0)), [1.0, 2.0])
        got = a.get(0)
        got.set(1, 60)
        self.assertEqual(list(a[0]), [1.0, 2.0])
        t = pm.transformarray().add(pm.transform().identity())
        t.get(0).zero()
        self.assertEqual(list(t[0].get(0)), [1, 0, 0, 0])

    def test_element_kinds(self):
        f = pm.floatarray().add(3).add(1)
        f.set(1, 2)
        f[0] = 2.5
        self.assertEqual(list(f), [2.5, 2.0])
        self.assertIsInstance(f[1], float)
        i = pm.intarray().add(2 ** 31 - 1).add(-2 ** 31)
        self.assertEqual(str(i), "[intarray 2147483647, -2147483648 ]")
        with self.assertRaises(pm.error):
            i.add(2 ** 31)
        with self.assertRaises(TypeError):
            i.add(1.5)
        with self.assertRaises(TypeError):
            pm.vector2array().add(pm.vector3(1, 2, 3))
        with self.assertRaises(TypeError):
            pm.vector2array().add(1.0)
        with self.assertRaises(TypeError):
            pm.matrix4array().add(pm.transform())
        with self.assertRaises(TypeError):
            pm.transformarray().add(m4(0))

    def test_long_array_keeps_its_order(self):
        a = pm.intarray()
        for i in range(1000):
            a.add(i)
        self.assertEqual(list(a), list(range(1000)))
        a.set(999, -1)
        self.assertEqual(a.get(999), -1)


if __name__ == "__main__":
    unittest.main()
