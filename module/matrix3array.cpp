// Script type "matrix3array": a growable array of 3 x 3 matrices.
#include "module/array_object.h"

namespace {
struct Matrix3ArrayTraits : KvValueElement<KvMatrix3, &Matrix3type> {
  typedef KvMatrix3 T;
  static constexpr const char *Name = "matrix3array";
  static constexpr const char *Message = "matrix3array object has not been initialized";
  static PyTypeObject *Type() { return &matrix3arraytype; }
  static void Append(std::string &s, const KvMatrix3 &v) { KvAppendSquare(s, v.m, 3); }
};
typedef KvArrayType<Matrix3ArrayTraits> Matrix3Array;
}  // namespace

PyTypeObject matrix3arraytype =
    Matrix3Array::MakeType("vadodurivPM.matrix3array",
                           "A growable array of matrix3 values: get(i), set(i, value), add(value), "
                           "getSize(), setSize(n).");

PyObject *newmatrix3arrayobject() { return Matrix3Array::NewObject(); }
PyObject *matrix3array_new(PyObject *, PyObject *args) { return Matrix3Array::Construct(args); }
