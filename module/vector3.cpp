// Script type "vector3": three doubles x, y, z.
#include "module/vector_object.h"

namespace {
struct Vector3Traits {
  typedef KvVector3 V;
  static const int N = 3;
  static constexpr const char *Name = "vector3";
  static constexpr const char *Message = "Vector3 object has not been initialized";
  static constexpr const char *LengthMessage = "Vector3 object has not been initialized";
  static PyTypeObject *Type() { return &Vector3type; }
};
typedef KvVectorType<Vector3Traits> Vector3;
}  // namespace

PyTypeObject Vector3type =
    Vector3::MakeType("vadodurivPM.vector3",
                      "A vector of three floats (a point, a direction or an RGB colour): get(i), "
                      "set(i, value), length(), sqlength(), normalize().");

PyObject *vector3_new(PyObject *self, PyObject *args) { return Vector3::New(self, args); }
PyObject *newvector3object(KvVector3 v) { return KvNewValueObject(&Vector3type, v); }
PyObject *newvector3object(double x, double y, double z) {
  return newvector3object(KvVector3(x, y, z));
}
