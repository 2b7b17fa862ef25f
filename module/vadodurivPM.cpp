// The vadodurivPM extension module: its 27 functions, the spline bases and
// steps, the error object "vadodurivPM.error", and the helpers every script
// type of the module shares.
#include "module/module.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>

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
    {"scene", scene_new, METH_VARARGS, NULL},
    {"vector2", vector2_new, METH_VARARGS, NULL},
    {"vector3", vector3_new, METH_VARARGS, NULL},
    {"vector4", vector4_new, METH_VARARGS, NULL},
    {"matrix2", matrix2_new, METH_VARARGS, NULL},
    {"matrix3", matrix3_new, METH_VARARGS, NULL},
    {"matrix4", matrix4_new, METH_VARARGS, NULL},
    {"transform", transform_new, METH_VARARGS, NULL},
    {"compose", compose, METH_VARARGS, NULL},
    {"invert", invert, METH_VARARGS, NULL},
    {"BezierBasis", bezier_basis, METH_VARARGS, NULL},
    {"BSplineBasis", bspline_basis, METH_VARARGS, NULL},
    {"CatmullRomBasis", catmullrom_basis, METH_VARARGS, NULL},
    {"HermiteBasis", hermite_basis, METH_VARARGS, NULL},
    {"BezierStep", bezier_step, METH_VARARGS, NULL},
    {"BSplineStep", bspline_step, METH_VARARGS, NULL},
    {"CatmullRomStep", catmullrom_step, METH_VARARGS, NULL},
    {"HermiteStep", hermite_step, METH_VARARGS, NULL},
    {"intarray", intarray_new, METH_VARARGS, NULL},
    {"floatarray", floatarray_new, METH_VARARGS, NULL},
    {"vector2array", vector2array_new, METH_VARARGS, NULL},
    {"vector3array", vector3array_new, METH_VARARGS, NULL},
    {"vector4array", vector4array_new, METH_VARARGS, NULL},
    {"matrix2array", matrix2array_new, METH_VARARGS, NULL},
    {"matrix3array", matrix3array_new, METH_VARARGS, NULL},
    {"matrix4array", matrix4array_new, METH_VARARGS, NULL},
    {"transformarray", transformarray_new, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL}};

static struct PyModuleDef vadodurivmodule = {
    PyModuleDef_HEAD_INIT, "vadodurivPM", NULL, -1, vadoduriv_methods, NULL, NULL, NULL, NULL};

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
  return m;
}
