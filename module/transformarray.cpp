// Script type "transformarray": a growable array of transforms.
#include "module/array_object.h"

namespace {
struct TransformArrayTraits : KvValueElement<KvTransform, &Transformtype> {
  typedef KvTransform T;
  static constexpr const char *Name = "transformarray";
  static constexpr const char *Message = "transformarray object has not been initialized";
  static PyTypeObject *Type() { return &transformarraytype; }
  static void Append(std::string &s, const KvTransform &v) { KvAppendSquare(s, v.m, 4); }
};
typedef KvArrayType<TransformArrayTraits> TransformArray;
}  // namespace

PyTypeObject transformarraytype = TransformArray::MakeType(
    "vadodurivPM.transformarray",
    "A growable array of transforms: get(i), set(i, value), add(value), getSize(), setSize(n).");

PyObject *newtransformarrayobject() { return TransformArray::NewObject(); }
PyObject *transformarray_new(PyObject *, PyObject *args) { return TransformArray::Construct(args); }
