// The vadodurivPM extension module: its 27 functions, the spline bases and
// steps, the error object "vadodurivPM.error", and the helpers every script
// type of the module shares.
#include "module/module.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "foundation/number_text.h"
#include "objects/parametric/spline_basis.h"

PyObject *VadodurivError = NULL;

PyObject *KvOldArgs(PyObject *args) {
  Py_ssize_t n = PyTuple_GET_SIZE(args);
  if (n == 0)
    return NULL;
  if (n == 1)
    return PyTuple_GET_ITEM(args, 0);
  return args;
}

PyObject *KvOldTupleArgs(PyObject *args) {
  if (PyTuple_GET_SIZE(args) == 1 && PyTuple_Check(PyTuple_GET_ITEM(args, 0)))
    return PyTuple_GET_ITEM(args, 0);
  return args;
}

int KvConvertLong(PyObject *obj, void *out) {
  long v = PyLong_AsLong(obj);
  if (v == -1 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError))
      return 0;
    PyErr_Clear();
    v = LONG_MAX;
  }
  if (v < INT32_MIN || v > INT32_MAX) {
    PyErr_Format(VadodurivError, "integer %S does not fit in 32 bits", obj);
    return 0;
  }
  *(long *)out = v;
  return 1;
}

void KvRaiseNoMemory() {
  errno = ENOMEM;
  PyErr_SetFromErrno(VadodurivError);
}

void KvAppendFormat(std::string &out, const char *fmt, ...) {
  // The print forms are the same in every locale a program may set.
  KvCNumbers cNumbers;
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0)
    return;
  if ((size_t)n < sizeof buf) {
    out.append(buf, n);
    return;
  }
  // Rare: a long expansion; format again into a buffer of the right size.
  std::string big(n + 1, '\0');
  va_start(ap, fmt);
  vsnprintf(&big[0], big.size(), fmt, ap);
  va_end(ap);
  out.append(big.data(), n);
}

PyObject *KvTextObject(const std::string &text) {
  return PyUnicode_FromStringAndSize(text.data(), text.size());
}

PyObject *KvIndexError() {
  PyErr_SetString(PyExc_IndexError, "index out-of-bounds");
  return NULL;
}

static PyObject *bezier_basis(PyObject *, PyObject *) { return newmatrix4object(KvBezierBasis()); }
static PyObject *bspline_basis(PyObject *, PyObject *) {
  return newmatrix4object(KvBSplineBasis());
}
static PyObject *catmullrom_basis(PyObject *, PyObject *) {
  return newmatrix4object(KvCatmullRomBasis());
}
static PyObject *hermite_basis(PyObject *, PyObject *) {
  return newmatrix4object(KvHermiteBasis());
}
static PyObject *bezier_step(PyObject *, PyObject *) { return PyLong_FromLong(3); }
static PyObject *bspline_step(PyObject *, PyObject *) { return PyLong_FromLong(1); }
static PyObject *catmullrom_step(PyObject *, PyObject *) { return PyLong_FromLong(1); }
static PyObject *hermite_step(PyObject *, PyObject *) { return PyLong_FromLong(2); }

static PyMethodDef vadoduriv_methods[] = {
    {"scene", scene_new, METH_VARARGS,
     "scene(budget=10240, /)\n--\n\nMakes a new, empty scene; budget is its texture cache in "
     "KiB.\n\nA scene builds elements by type name from one flat list of parameter\nnames and "
     "values, e.g. s.newObject(\"sphere\", [\"radius\", 2.0]); every\ncreation returns an integer "
     "handle. Floats and ints are different kinds\n(write 1.0 for a float; numpy's numbers go as "
     "their kind). The types and\ntheir parameters are listed in docs/reference.md. Methods of a "
     "scene:\n\n  newCamera(type, "
     "params): Makes a camera (\"pinhole\"); returns its handle.\n  newImager(type, params): Makes "
     "an imager (\"saver\", \"tga-saver\", \"dof\", ...); returns its handle.\n  "
     "newInterface(type, params): Replaces the interface of that type (\"default\", ...); returns "
     "its handle.\n  newInterior(type, params): Makes an interior (\"fog\", \"cloud\", ...); "
     "returns its handle.\n  newLight(type, params): Makes a light (\"point\", \"soft-conic\", "
     "...); returns its handle.\n  newMaterial(type, params): Makes a material (\"standard\", ...) "
     "with the lights on now; returns its handle.\n  newObject(type, params): Makes an object "
     "(\"sphere\", \"mesh\", ...); returns its handle.\n  newPattern(type, params): Makes a "
     "pattern (\"marble\", \"gradient\", ...); returns its handle.\n  newTexture(file): Loads a "
     "TGA or KVT image for the \"map\" pattern; returns its handle.\n  newTrimmer(type, params): "
     "Makes a trimmer (\"nurbs-loop\", ...); returns its handle.\n  imagerBegin(imager): Cameras "
     "made from now on send their pixels to this imager chain.\n  imagerEnd(): Ends the last "
     "imagerBegin.\n  interiorBegin(interior): Materials made from now on fill their objects "
     "with this medium.\n  interiorEnd(): Ends the last interiorBegin.\n  lightOn(light): Switches "
     "a light "
     "on for the materials made from now on.\n  lightOff(light): Switches a light off.\n  "
     "lightBegin(): Opens a light set, a copy of the current one.\n  lightEnd(): Closes the last "
     "lightBegin.\n  materialBegin(material): Objects made from now on take this material.\n  "
     "materialEnd(): Ends the last materialBegin.\n  addObject(object): Adds an object to the "
     "rendered scene.\n  transformBegin(transform): Composes a transform with the current one.\n  "
     "transformEnd(): Ends the last transformBegin.\n  radiosity(): Runs the photon pass on the "
     "scene as it is now.\n  render(camera, width, height[, x0, y0, x1, y1]): Renders an image; "
     "the crop window defaults to 0, 0, 1, 1.\n\nEvery call lets other Python threads run while the "
     "library works. A signal whose\nhandler raises (Ctrl-C's KeyboardInterrupt, an alarm) stops "
     "a render or a\nphoton pass within a fraction of a second: the call raises that exception,\n"
     "the files it was writing are removed, and the scene is closed (later calls\nraise "
     "vadodurivPM.error; make a new scene). A wait for another thread's call\n(scene() "
     "included) is stopped the same way. A child made by os.fork while\nanother thread is "
     "inside the library (a render) cannot use it: its calls\nraise vadodurivPM.error at once; "
     "a child forked between calls uses it\nas the parent does."},
    {"vector2", vector2_new, METH_VARARGS,
     "vector2(x, y, /)\n--\n\nA vector of two floats: get(i), set(i, value), length(), sqlength(), "
     "normalize()."},
    {"vector3", vector3_new, METH_VARARGS,
     "vector3(x, y, z, /)\n--\n\nA vector of three floats (a point, a direction or an RGB "
     "colour)."},
    {"vector4", vector4_new, METH_VARARGS,
     "vector4(x, y, z, w, /)\n--\n\nA vector of four floats."},
    {"matrix2", matrix2_new, METH_VARARGS,
     "matrix2(row0, row1, /)\n--\n\nA 2 x 2 matrix from two vector2 rows: get(i), set(i, row)."},
    {"matrix3", matrix3_new, METH_VARARGS,
     "matrix3(row0, row1, row2, /)\n--\n\nA 3 x 3 matrix from three vector3 rows: get(i), set(i, "
     "row)."},
    {"matrix4", matrix4_new, METH_VARARGS,
     "matrix4(row0, row1, row2, row3, /)\n--\n\nA 4 x 4 matrix from four vector4 rows: get(i), "
     "set(i, row)."},
    {"transform", transform_new, METH_VARARGS,
     "transform()\n--\n\nAn affine transform with every entry 0 (not the identity: "
     "transformBegin refuses it as singular); identity() or a builder (translation, scaling, "
     "rotationAroundX, ...) sets it."},
    {"compose", compose, METH_VARARGS,
     "compose(a, b, /)\n--\n\nThe product a x b of two transforms (b applied first), as a new "
     "transform."},
    {"invert", invert, METH_VARARGS,
     "invert(t, /)\n--\n\nThe inverse of a transform, as a new transform; error when it is "
     "singular."},
    {"BezierBasis", bezier_basis, METH_VARARGS,
     "BezierBasis()\n--\n\nThe Bezier basis matrix (matrix4) for the \"basis\" of a \"bspline\"."},
    {"BSplineBasis", bspline_basis, METH_VARARGS,
     "BSplineBasis()\n--\n\nThe uniform B-spline basis matrix (matrix4)."},
    {"CatmullRomBasis", catmullrom_basis, METH_VARARGS,
     "CatmullRomBasis()\n--\n\nThe Catmull-Rom basis matrix (matrix4)."},
    {"HermiteBasis", hermite_basis, METH_VARARGS,
     "HermiteBasis()\n--\n\nThe Hermite basis matrix (matrix4)."},
    {"BezierStep", bezier_step, METH_VARARGS,
     "BezierStep()\n--\n\nThe \"step\" of the Bezier basis: 3."},
    {"BSplineStep", bspline_step, METH_VARARGS,
     "BSplineStep()\n--\n\nThe \"step\" of the B-spline basis: 1."},
    {"CatmullRomStep", catmullrom_step, METH_VARARGS,
     "CatmullRomStep()\n--\n\nThe \"step\" of the Catmull-Rom basis: 1."},
    {"HermiteStep", hermite_step, METH_VARARGS,
     "HermiteStep()\n--\n\nThe \"step\" of the Hermite basis: 2."},
    {"intarray", intarray_new, METH_VARARGS,
     "intarray(items=(), /)\n--\n\nA growable array of ints: get(i), set(i, v), add(v), "
     "getSize(), setSize(n). Made from a buffer of numbers (array.array, memoryview, bytes, a "
     "numpy array), copied straight from its memory (integer forms only, each within 32 bits), "
     "or from any other sequence of ints, read one at a time."},
    {"floatarray", floatarray_new, METH_VARARGS,
     "floatarray(items=(), /)\n--\n\nA growable array of floats: get(i), set(i, v), add(v), "
     "getSize(), setSize(n). Made from a buffer of numbers (array.array, memoryview, bytes, a "
     "numpy array), copied straight from its memory, or from any other sequence of numbers, "
     "read one at a time."},
    {"vector2array", vector2array_new, METH_VARARGS,
     "vector2array(items=(), /)\n--\n\nA growable array of vector2 values. Made from a buffer "
     "of numbers (array.array, memoryview, bytes, a numpy array), copied straight from its "
     "memory (2 numbers to a value), or from any other sequence of vector2 values, read one at "
     "a time."},
    {"vector3array", vector3array_new, METH_VARARGS,
     "vector3array(items=(), /)\n--\n\nA growable array of vector3 values. Made from a buffer "
     "of numbers (array.array, memoryview, bytes, a numpy array), copied straight from its "
     "memory (3 numbers to a value), or from any other sequence of vector3 values, read one at "
     "a time."},
    {"vector4array", vector4array_new, METH_VARARGS,
     "vector4array(items=(), /)\n--\n\nA growable array of vector4 values. Made from a buffer "
     "of numbers (array.array, memoryview, bytes, a numpy array), copied straight from its "
     "memory (4 numbers to a value), or from any other sequence of vector4 values, read one at "
     "a time."},
    {"matrix2array", matrix2array_new, METH_VARARGS,
     "matrix2array(items=(), /)\n--\n\nA growable array of matrix2 values. Made from a buffer "
     "of numbers (array.array, memoryview, bytes, a numpy array), copied straight from its "
     "memory (4 numbers to a value, row by row), or from any other sequence of matrix2 values, "
     "read one at a time."},
    {"matrix3array", matrix3array_new, METH_VARARGS,
     "matrix3array(items=(), /)\n--\n\nA growable array of matrix3 values. Made from a buffer "
     "of numbers (array.array, memoryview, bytes, a numpy array), copied straight from its "
     "memory (9 numbers to a value, row by row), or from any other sequence of matrix3 values, "
     "read one at a time."},
    {"matrix4array", matrix4array_new, METH_VARARGS,
     "matrix4array(items=(), /)\n--\n\nA growable array of matrix4 values. Made from a buffer "
     "of numbers (array.array, memoryview, bytes, a numpy array), copied straight from its "
     "memory (16 numbers to a value, row by row), or from any other sequence of matrix4 values, "
     "read one at a time."},
    {"transformarray", transformarray_new, METH_VARARGS,
     "transformarray(items=(), /)\n--\n\nA growable array of transforms. Made from a buffer of "
     "numbers (array.array, memoryview, bytes, a numpy array), copied straight from its memory "
     "(16 numbers to a value, row by row), or from any other sequence of transforms, read one "
     "at a time."},
    {NULL, NULL, 0, NULL}};

static struct PyModuleDef vadodurivmodule = {
    PyModuleDef_HEAD_INIT,
    "vadodurivPM",
    "Scene building and rendering with libVadoduriv: scene(), value types and arrays.",
    -1,
    vadoduriv_methods,
    NULL,
    NULL,
    NULL,
    NULL};

PyMODINIT_FUNC PyInit_vadodurivPM(void) {
  PyTypeObject *types[] = {&scenetype,        &Vector2type,       &Vector3type,
                           &Vector4type,      &Matrix2type,       &Matrix3type,
                           &Matrix4type,      &Transformtype,     &intarraytype,
                           &floatarraytype,   &vector2arraytype,  &vector3arraytype,
                           &vector4arraytype, &matrix2arraytype,  &matrix3arraytype,
                           &matrix4arraytype, &transformarraytype};
  for (PyTypeObject *t : types)
    if (PyType_Ready(t) < 0)
      return NULL;

  PyObject *m = PyModule_Create(&vadodurivmodule);
  if (m == NULL)
    return NULL;
  // Without its error object the module cannot report anything: fail the import.
  if (VadodurivError == NULL) {
    VadodurivError = PyErr_NewException("vadodurivPM.error", NULL, NULL);
    if (VadodurivError == NULL) {
      Py_DECREF(m);
      return NULL;
    }
  }
  Py_INCREF(VadodurivError);
  if (PyModule_AddObject(m, "error", VadodurivError) < 0) {
    Py_DECREF(VadodurivError);
    Py_DECREF(m);
    return NULL;
  }
  KvInstallPollHook();
  return m;
}
