// Script type "vector2": two doubles x, y.
#include "module/vector_object.h"

namespace {
struct Vector2Traits {
  typedef KvVector2 V;
  static const int N = 2;
  static constexpr const char *Name = "vector2";
  static constexpr const char *Message = "Vector2 object has not been initialized";
  static constexpr const char *LengthMessage = "vector2 object has not been initialized";
  static PyTypeObject *Type() { return &Vector2type; }
};
typedef KvVectorType<Vector2Traits> Vector2;
}  // namespace

PyTypeObject Vector2type = Vector2::MakeType(
    "vadodurivPM.vector2",
    "A vector of two floats: get(i), set(i, value), length(), sqlength(), normalize().");

PyObject *vector2_new(PyObject *self, PyObject *args) { return Vector2::New(self, args); }
PyObject *newvector2object(KvVector2 v) { return KvNewValueObject(&Vector2type, v); }
PyObject *newvector2object(double x, double y) { return newvector2object(KvVector2(x, y)); }
