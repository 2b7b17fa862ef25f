// Script type "intarray": a growable array of integers.
#include "module/array_object.h"

namespace {
struct IntArrayTraits {
  typedef long T;
  static constexpr const char *Name = "intarray";
  static constexpr const char *Message = "intarray object has not been initialized";
  static PyTypeObject *Type() { return &intarraytype; }
  static PyObject *ToPython(long v) { return PyLong_FromLong(v); }
  static int Parse(PyObject *obj, long *out) { return PyArg_Parse(obj, "O&", KvConvertLong, out); }
  static int ParseSet(PyObject *args, long *index, long *out) {
    return PyArg_ParseTuple(args, "O&O&", KvConvertLong, index, KvConvertLong, out);
  }
  typedef long long Number;
  static constexpr long Width = 1;
  static long FromNumbers(const Number *n) { return (long)n[0]; }
  static void Append(std::string &s, long v) { KvAppendFormat(s, "%ld", v); }
};
typedef KvArrayType<IntArrayTraits> IntArray;
}  // namespace

PyTypeObject intarraytype = IntArray::MakeType(
    "vadodurivPM.intarray",
    "A growable array of ints: get(i), set(i, value), add(value), getSize(), setSize(n).");

PyObject *newintarrayobject() { return IntArray::NewObject(); }
PyObject *intarray_new(PyObject *, PyObject *args) { return IntArray::Construct(args); }
