// Script type "matrix2": a 2 x 2 matrix of doubles, row by row.
#include "module/matrix_object.h"

namespace {
struct Matrix2Traits {
  typedef KvMatrix2 M;
  typedef KvVector2 V;
  static const int N = 2;
  static constexpr const char *Name = "matrix2";
  static constexpr const char *Message = "Matrix2 object has not been initialized";
  static PyTypeObject *Type() { return &Matrix2type; }
  static PyTypeObject *RowType() { return &Vector2type; }
};
typedef KvMatrixType<Matrix2Traits> Matrix2;
}  // namespace

PyTypeObject Matrix2type = Matrix2::MakeType(
    "vadodurivPM.matrix2", "A 2 x 2 matrix of floats, row by row: get(i), set(i, row).");

PyObject *matrix2_new(PyObject *self, PyObject *args) { return Matrix2::New(self, args); }
PyObject *newmatrix2object(KvMatrix2 m) { return KvNewValueObject(&Matrix2type, m); }
PyObject *newmatrix2object(KvVector2 r0, KvVector2 r1) {
  KvVector2 rows[] = {r0, r1};
  return newmatrix2object(Matrix2::FromRows(rows));
}
