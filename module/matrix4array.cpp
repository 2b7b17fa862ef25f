// Script type "matrix4array": a growable array of 4 x 4 matrices.
#include "module/array_object.h"

namespace {
struct Matrix4ArrayTraits : KvValueElement<KvMatrix4, &Matrix4type> {
  typedef KvMatrix4 T;
  static constexpr const char *Name = "matrix4array";
  static constexpr const char *Message = "matrix4array object has not been initialized";
  static PyTypeObject *Type() { return &matrix4arraytype; }
  static void Append(std::string &s, const KvMatrix4 &v) { KvAppendSquare(s, v.m, 4); }
};
typedef KvArrayType<Matrix4ArrayTraits> Matrix4Array;
}  // namespace

PyTypeObject matrix4arraytype =
    Matrix4Array::MakeType("vadodurivPM.matrix4array",
                           "A growable array of matrix4 values: get(i), set(i, value), add(value), "
                           "getSize(), setSize(n).");

PyObject *newmatrix4arrayobject() { return Matrix4Array::NewObject(); }
PyObject *matrix4array_new(PyObject *, PyObject *args) { return Matrix4Array::Construct(args); }
