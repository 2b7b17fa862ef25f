// Script type "vector3array": a growable array of vector3 values.
#include "module/array_object.h"

namespace {
struct Vector3ArrayTraits : KvValueElement<KvVector3, &Vector3type> {
  typedef KvVector3 T;
  static constexpr const char *Name = "vector3array";
  static constexpr const char *Message = "vector3array object has not been initialized";
  static PyTypeObject *Type() { return &vector3arraytype; }
  static void Append(std::string &s, const KvVector3 &v) { KvAppendVector(s, v); }
};
typedef KvArrayType<Vector3ArrayTraits> Vector3Array;
}  // namespace

PyTypeObject vector3arraytype =
    Vector3Array::MakeType("vadodurivPM.vector3array",
                           "A growable array of vector3 values: get(i), set(i, value), add(value), "
                           "getSize(), setSize(n).");

PyObject *newvector3arrayobject() { return Vector3Array::NewObject(); }
PyObject *vector3array_new(PyObject *, PyObject *args) { return Vector3Array::Construct(args); }
