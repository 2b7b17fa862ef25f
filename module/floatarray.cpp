// Script type "floatarray": a growable array of reals.
#include "module/array_object.h"

namespace {
struct FloatArrayTraits {
  typedef double T;
  static constexpr const char *Name = "floatarray";
  static constexpr const char *Message = "floatarray object has not been initialized";
  static PyTypeObject *Type() { return &floatarraytype; }
  static PyObject *ToPython(double v) { return PyFloat_FromDouble(v); }
  static int Parse(PyObject *obj, double *out) { return PyArg_Parse(obj, "d", out); }
  static int ParseSet(PyObject *args, long *index, double *out) {
    return PyArg_ParseTuple(args, "O&d", KvConvertLong, index, out);
  }
  typedef double Number;
  static constexpr long Width = 1;
  static double FromNumbers(const Number *n) { return n[0]; }
  static void Append(std::string &s, double v) { KvAppendFormat(s, "%g", v); }
};
typedef KvArrayType<FloatArrayTraits> FloatArray;
}  // namespace

PyTypeObject floatarraytype = FloatArray::MakeType(
    "vadodurivPM.floatarray",
    "A growable array of floats: get(i), set(i, value), add(value), getSize(), setSize(n).");

PyObject *newfloatarrayobject() { return FloatArray::NewObject(); }
PyObject *floatarray_new(PyObject *, PyObject *args) { return FloatArray::Construct(args); }
