// Script type "vector4array": a growable array of vector4 values.
#include "module/array_object.h"

namespace {
struct Vector4ArrayTraits : KvValueElement<KvVector4, &Vector4type> {
  typedef KvVector4 T;
  static constexpr const char *Name = "vector4array";
  static constexpr const char *Message = "vector4array object has not been initialized";
  static PyTypeObject *Type() { return &vector4arraytype; }
  static void Append(std::string &s, const KvVector4 &v) { KvAppendVector(s, v); }
};
typedef KvArrayType<Vector4ArrayTraits> Vector4Array;
}  // namespace

PyTypeObject vector4arraytype =
    Vector4Array::MakeType("vadodurivPM.vector4array",
                           "A growable array of vector4 values: get(i), set(i, value), add(value), "
                           "getSize(), setSize(n).");

PyObject *newvector4arrayobject() { return Vector4Array::NewObject(); }
PyObject *vector4array_new(PyObject *, PyObject *args) { return Vector4Array::Construct(args); }
