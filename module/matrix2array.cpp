// Script type "matrix2array": a growable array of 2 x 2 matrices.
#include "module/array_object.h"

namespace {
struct Matrix2ArrayTraits : KvValueElement<KvMatrix2, &Matrix2type> {
  typedef KvMatrix2 T;
  static constexpr const char *Name = "matrix2array";
  static constexpr const char *Message = "matrix2array object has not been initialized";
  static PyTypeObject *Type() { return &matrix2arraytype; }
  static void Append(std::string &s, const KvMatrix2 &v) { KvAppendSquare(s, v.m, 2); }
};
typedef KvArrayType<Matrix2ArrayTraits> Matrix2Array;
}  // namespace

PyTypeObject matrix2arraytype =
    Matrix2Array::MakeType("vadodurivPM.matrix2array",
                           "A growable array of matrix2 values: get(i), set(i, value), add(value), "
                           "getSize(), setSize(n).");

PyObject *newmatrix2arrayobject() { return Matrix2Array::NewObject(); }
PyObject *matrix2array_new(PyObject *, PyObject *args) { return Matrix2Array::Construct(args); }
