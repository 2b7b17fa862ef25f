// Script type "vector2array": a growable array of vector2 values.
#include "module/array_object.h"

namespace {
struct Vector2ArrayTraits : KvValueElement<KvVector2, &Vector2type> {
  typedef KvVector2 T;
  static constexpr const char *Name = "vector2array";
  static constexpr const char *Message = "vector2array object has not been initialized";
  static PyTypeObject *Type() { return &vector2arraytype; }
  static void Append(std::string &s, const KvVector2 &v) { KvAppendVector(s, v); }
};
typedef KvArrayType<Vector2ArrayTraits> Vector2Array;
}  // namespace

PyTypeObject vector2arraytype =
    Vector2Array::MakeType("vadodurivPM.vector2array",
                           "A growable array of vector2 values: get(i), set(i, value), add(value), "
                           "getSize(), setSize(n).");

PyObject *newvector2arrayobject() { return Vector2Array::NewObject(); }
PyObject *vector2array_new(PyObject *, PyObject *args) { return Vector2Array::Construct(args); }
