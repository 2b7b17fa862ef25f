"""The nine typed arrays of vadodurivPM."""
import array
import ctypes
import importlib.util
import os
import struct
import subprocess
import sys
import unittest

import vadodurivPM as pm

# numpy is used in interpreters of their own: under the sanitizers its
# import leaves tables that the leak checker reports at the end.
NUMPY = importlib.util.find_spec("numpy") is not None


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


class Sequence:
    """A sequence that is not a list: len() and indexing only."""

    def __init__(self, values):
        self.values = values

    def __len__(self):
        return len(self.values)

    def __getitem__(self, i):
        return self.values[i]


class Counted(float):
    """A float that counts how many of its kind are alive at once."""
    alive = 0
    most = 0

    def __new__(cls, v):
        Counted.alive += 1
        Counted.most = max(Counted.most, Counted.alive)
        return float.__new__(cls, v)

    def __del__(self):
        Counted.alive -= 1


def ctypes_array(kind, code, values, *shape):
    """A ctypes array of the given shape, filled through struct code `code`; its
    buffer's format names its byte order."""
    t = kind
    for n in reversed(shape):
        t = t * n
    a = t()
    form = memoryview(a).format
    raw = struct.pack(form[0] + code * len(values), *values)
    ctypes.memmove(a, raw, len(raw))
    return a


def run_unfollowed(code):
    """Runs code in an interpreter of its own whose leaks the sanitizers do
    not follow (what it imports may leave its own tables behind)."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=120)


class FromBuffersTest(unittest.TestCase):
    def test_numbers_of_every_form_give_the_values_a_sequence_gives(self):
        other = "__ctype_be__" if sys.byteorder == "little" else "__ctype_le__"
        cases = [
            ("floatarray", array.array("f", [0.5, -1.5, 3.25]), [0.5, -1.5, 3.25]),
            ("floatarray", array.array("d", [1e300, -0.0, 2.5]), [1e300, -0.0, 2.5]),
            ("floatarray", array.array("i", [-7, 0, 2 ** 31 - 1]), [-7.0, 0.0, 2 ** 31 - 1.0]),
            ("floatarray", array.array("Q", [2 ** 64 - 1]), [2.0 ** 64]),
            ("floatarray", b"\x00\x01\xff", [0.0, 1.0, 255.0]),
            ("floatarray", bytearray(b"\x80"), [128.0]),
            ("floatarray", memoryview(array.array("d", range(10)))[::3], [0.0, 3.0, 6.0, 9.0]),
            ("floatarray", memoryview(array.array("b", range(6))).cast("b", (2, 3)),
             [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]),
            ("floatarray", ctypes_array(getattr(ctypes.c_double, other), "d", [1.25, -8.0], 2), [1.25, -8.0]),
            ("floatarray", array.array("f"), []),
            ("intarray", array.array("h", [-32768, 5]), [-32768, 5]),
            ("intarray", array.array("q", [2 ** 31 - 1, -2 ** 31]), [2 ** 31 - 1, -2 ** 31]),
            ("intarray", array.array("L", [7]), [7]),
            ("intarray", b"\x05\xfa", [5, 250]),
            ("intarray", ctypes_array(ctypes.c_int64, "q", [-3, 4], 2), [-3, 4]),
            ("intarray", ctypes_array(getattr(ctypes.c_int32, other), "i", [-2, 1 << 20], 2),
             [-2, 1 << 20]),
            ("vector3array", array.array("d", range(6)), [[0, 1, 2], [3, 4, 5]]),
            ("vector3array", memoryview(array.array("f", range(6))).cast("B").cast("f", (2, 3)),
             [[0, 1, 2], [3, 4, 5]]),
            ("vector2array", array.array("i", [1, 2]), [[1, 2]]),
            ("vector4array", array.array("d", range(8))[4:], [[4, 5, 6, 7]]),
            ("matrix2array", array.array("d", range(8)),
             [str(pm.matrix2(pm.vector2(0, 1), pm.vector2(2, 3))),
              str(pm.matrix2(pm.vector2(4, 5), pm.vector2(6, 7)))]),
            ("matrix3array", ctypes_array(ctypes.c_double, "d", range(9), 1, 3, 3), [str(m3(0))]),
            ("matrix4array", array.array("d", range(1, 17)), [str(m4(1))]),
            ("transformarray", ctypes_array(ctypes.c_double, "d", range(32), 2, 4, 4),
             ["transform( (0, 1, 2, 3), (4, 5, 6, 7), (8, 9, 10, 11), (12, 13, 14, 15) )",
              "transform( (16, 17, 18, 19), (20, 21, 22, 23), (24, 25, 26, 27), (28, 29, 30, 31) )"]),
        ]
        for name, source, expected in cases:
            with self.subTest(name=name, source=repr(source)[:60]):
                got = getattr(pm, name)(source)
                self.assertEqual(len(got), len(expected))
                for g, e in zip(got, expected):
                    self.assertEqual(str(g) if isinstance(e, str) else
                                     list(g) if isinstance(e, list) else g, e)
                if name in ("floatarray", "intarray"):
                    self.assertEqual(list(getattr(pm, name)(Sequence(list(got)))), list(got))

    def test_a_buffer_shaped_as_elements_gives_them(self):
        # A buffer holding one element is that element, whether flat, shaped
        # as the element or with a leading 1; two elements likewise.
        for name, shape in (("vector2array", (2,)), ("vector3array", (3,)), ("vector4array", (4,)),
                            ("matrix2array", (2, 2)), ("matrix3array", (3, 3)), ("matrix4array", (4, 4)),
                            ("transformarray", (4, 4))):
            width = 1
            for n in shape:
                width *= n
            for count, full in ((1, shape), (1, (1,) + shape), (1, (width,)), (2, (2,) + shape),
                                (2, (2 * width,))):
                with self.subTest(name=name, shape=full):
                    numbers = array.array("d", range(count * width))
                    got = getattr(pm, name)(memoryview(numbers).cast("B").cast("d", full))
                    self.assertEqual(len(got), count)
                    self.assertEqual(str(got), str(getattr(pm, name)(numbers)))

    @unittest.skipUnless(NUMPY, "numpy is not installed")
    def test_a_numpy_matrix_is_one_element(self):
        # Strided views too: the numbers are read in row order.
        code = (
            "import numpy as np, vadodurivPM as pm\n"
            "for name, source in (('transformarray', np.eye(4)), ('matrix4array', np.arange(16.0).reshape(4, 4)),\n"
            "                     ('matrix3array', np.arange(9.0).reshape(3, 3).T),\n"
            "                     ('matrix2array', np.arange(4, dtype=np.int32).reshape(2, 2)[::-1])):\n"
            "    got = getattr(pm, name)(source)\n"
            "    print(name, len(got), str(got) == str(getattr(pm, name)(source.ravel())))\n")
        out = run_unfollowed(code)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, "transformarray 1 True\nmatrix4array 1 True\nmatrix3array 1 True\n"
                                     "matrix2array 1 True\n")

    def test_wrong_forms_are_refused(self):
        class Pair(ctypes.Structure):
            _fields_ = [("a", ctypes.c_int), ("b", ctypes.c_int)]

        cases = [
            ("floatarray", memoryview(b"ab").cast("c"), TypeError,
             "floatarray() takes a buffer of numbers, not of format 'c'"),
            ("floatarray", memoryview(b"\x00\x01").cast("?"), TypeError,
             "floatarray() takes a buffer of numbers, not of format '?'"),
            ("floatarray", (Pair * 2)(), TypeError, None),
            ("floatarray", ctypes.c_double(1.0), TypeError,
             "floatarray() argument must be a sequence, not c_double"),
            ("intarray", array.array("f", [1.0]), TypeError,
             "intarray() takes a buffer of integers, not of format 'f'"),
            ("intarray", array.array("q", [2 ** 31]), pm.error,
             "integer 2147483648 does not fit in 32 bits"),
            ("intarray", array.array("Q", [1, 2 ** 64 - 1]), pm.error,
             "integer 18446744073709551615 does not fit in 32 bits"),
            ("vector3array", array.array("d", range(7)), ValueError,
             "vector3array() takes numbers in groups of 3, not a buffer of 7 numbers"),
            ("vector3array", memoryview(array.array("d", range(6))).cast("B").cast("d", (3, 2)),
             ValueError, None),
            ("transformarray", ctypes_array(ctypes.c_double, "d", range(32), 4, 8), ValueError, None),
            ("floatarray", Sequence([1.0, "x"]), TypeError, None),
        ]
        for name, source, error, message in cases:
            with self.subTest(name=name, source=repr(source)[:60]):
                with self.assertRaises(error) as cm:
                    getattr(pm, name)(source)
                if message is not None:
                    self.assertEqual(str(cm.exception), message)

    def test_a_buffer_is_copied_without_a_script_object_per_value(self):
        # Measured in an interpreter of its own: tracemalloc leaves its own
        # tables behind, which the sanitizer build's leak checker reports.
        code = (
            "import array, tracemalloc, vadodurivPM as pm\n"
            "source = array.array('d', range(200000))\n"
            "tracemalloc.start()\n"
            "a = pm.floatarray(source)\n"
            "_, peak = tracemalloc.get_traced_memory()\n"
            "tracemalloc.stop()\n"
            "print(a[0], a[199999], peak)\n")
        out = run_unfollowed(code)
        self.assertEqual(out.returncode, 0, out.stderr)
        first, last, peak = out.stdout.split()
        self.assertEqual((float(first), float(last)), (0.0, 199999.0))
        self.assertLess(int(peak), 100000)  # the values themselves would take 1.6 MB

    def test_a_sequence_is_read_one_value_at_a_time(self):
        class Made(Sequence):
            def __getitem__(self, i):
                if i >= len(self.values):
                    raise IndexError(i)
                return Counted(self.values[i])

        Counted.alive = Counted.most = 0
        a = pm.floatarray(Made([0.5] * 1000))
        self.assertEqual(list(a), [0.5] * 1000)
        self.assertLessEqual(Counted.most, 2)
        # A sequence that ends before its length said is an error, not a short array.
        short = Made([1.0, 2.0])
        short.__class__ = type("Short", (Made,), {"__len__": lambda self: 3})
        with self.assertRaises(IndexError):
            pm.floatarray(short)


if __name__ == "__main__":
    unittest.main()
