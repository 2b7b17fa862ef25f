// Script type "matrix4": a 4 x 4 matrix of doubles, row by row.
#include "module/matrix_object.h"

namespace {
struct Matrix4Traits {
  typedef KvMatrix4 M;
  typedef KvVector4 V;
  static const int N = 4;
  static constexpr const char *Name = "matrix4";
  static constexpr const char *Message = "Matrix4 object has not been initialized";
  static PyTypeObject *Type() { return &Matrix4type; }
  static PyTypeObject *RowType() { return &Vector4type; }
};
typedef KvMatrixType<Matrix4Traits> Matrix4;
}  // namespace

PyTypeObject Matrix4type = Matrix4::MakeType(
    "vadodurivPM.matrix4", "A 4 x 4 matrix of floats, row by row: get(i), set(i, row).");

PyObject *matrix4_new(PyObject *self, PyObject *args) { return Matrix4::New(self, args); }
PyObject *newmatrix4object(KvMatrix4 m) { return KvNewValueObject(&Matrix4type, m); }
PyObject *newmatrix4object(KvVector4 r0, KvVector4 r1, KvVector4 r2, KvVector4 r3) {
  KvVector4 rows[] = {r0, r1, r2, r3};
  return newmatrix4object(Matrix4::FromRows(rows));
}
