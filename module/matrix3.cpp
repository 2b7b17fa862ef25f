// Script type "matrix3": a 3 x 3 matrix of doubles, row by row.
#include "module/matrix_object.h"

namespace {
struct Matrix3Traits {
  typedef KvMatrix3 M;
  typedef KvVector3 V;
  static const int N = 3;
  static constexpr const char *Name = "matrix3";
  static constexpr const char *Message = "Matrix3 object has not been initialized";
  static PyTypeObject *Type() { return &Matrix3type; }
  static PyTypeObject *RowType() { return &Vector3type; }
};
typedef KvMatrixType<Matrix3Traits> Matrix3;
}  // namespace

PyTypeObject Matrix3type = Matrix3::MakeType(
    "vadodurivPM.matrix3", "A 3 x 3 matrix of floats, row by row: get(i), set(i, row).");

PyObject *matrix3_new(PyObject *self, PyObject *args) { return Matrix3::New(self, args); }
PyObject *newmatrix3object(KvMatrix3 m) { return KvNewValueObject(&Matrix3type, m); }
PyObject *newmatrix3object(KvVector3 r0, KvVector3 r1, KvVector3 r2) {
  KvVector3 rows[] = {r0, r1, r2};
  return newmatrix3object(Matrix3::FromRows(rows));
}
