// Script type "vector4": four doubles x, y, z, w.
#include "module/vector_object.h"

namespace {
struct Vector4Traits {
  typedef KvVector4 V;
  static const int N = 4;
  static constexpr const char *Name = "vector4";
  static constexpr const char *Message = "Vector4 object has not been initialized";
  static constexpr const char *LengthMessage = "Vector4 object has not been initialized";
  static PyTypeObject *Type() { return &Vector4type; }
};
typedef KvVectorType<Vector4Traits> Vector4;
}  // namespace

PyTypeObject Vector4type = Vector4::MakeType(
    "vadodurivPM.vector4",
    "A vector of four floats: get(i), set(i, value), length(), sqlength(), normalize().");

PyObject *vector4_new(PyObject *self, PyObject *args) { return Vector4::New(self, args); }
PyObject *newvector4object(KvVector4 v) { return KvNewValueObject(&Vector4type, v); }
PyObject *newvector4object(double x, double y, double z, double w) {
  return newvector4object(KvVector4(x, y, z, w));
}
