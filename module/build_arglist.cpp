// Conversion of a flat script list of parameter names and values into the
// library's parameter list.  The dispatch is on the exact type of each
// element; anything outside the table is refused with its position.
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "module/array_object.h"

namespace {

template <class T>
KvArgType ArrayValue(PyObject *item) {
  return KvArgType(*((KvArrayObject<T> *)item)->array);
}

// The parameter value made from one script element; false when its type is
// not one the module converts.
bool Convert(PyObject *item, KvArgType &out) {
  PyTypeObject *t = Py_TYPE(item);
  if (t == &PyLong_Type) {
    // A Python int wider than the library's 32-bit long is refused like any
    // other unsupported value.
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(item, &overflow);
    if (overflow != 0 || v < INT32_MIN || v > INT32_MAX)
      return false;
    out = KvArgType(v);
  } else if (t == &PyFloat_Type) {
    out = KvArgType(PyFloat_AS_DOUBLE(item));
  } else if (t == &PyUnicode_Type) {
    const char *text = PyUnicode_AsUTF8(item);
    if (text == NULL) {
      PyErr_Clear();
      return false;
    }
    out = KvArgType(text);
  } else if (t == &Vector2type) {
    out = KvArgType(KvValueOf<KvVector2>(item));
  } else if (t == &Vector3type) {
    out = KvArgType(KvValueOf<KvVector3>(item));
  } else if (t == &Vector4type) {
    out = KvArgType(KvValueOf<KvVector4>(item));
  } else if (t == &Matrix2type) {
    out = KvArgType(KvValueOf<KvMatrix2>(item));
  } else if (t == &Matrix3type) {
    out = KvArgType(KvValueOf<KvMatrix3>(item));
  } else if (t == &Matrix4type) {
    out = KvArgType(KvValueOf<KvMatrix4>(item));
  } else if (t == &Transformtype) {
    out = KvArgType(KvValueOf<KvTransform>(item));
  } else if (t == &intarraytype) {
    out = ArrayValue<long>(item);
  } else if (t == &floatarraytype) {
    out = ArrayValue<double>(item);
  } else if (t == &vector2arraytype) {
    out = ArrayValue<KvVector2>(item);
  } else if (t == &vector3arraytype) {
    out = ArrayValue<KvVector3>(item);
  } else if (t == &vector4arraytype) {
    out = ArrayValue<KvVector4>(item);
  } else if (t == &matrix2arraytype) {
    out = ArrayValue<KvMatrix2>(item);
  } else if (t == &matrix3arraytype) {
    out = ArrayValue<KvMatrix3>(item);
  } else if (t == &matrix4arraytype) {
    out = ArrayValue<KvMatrix4>(item);
  } else if (t == &transformarraytype) {
    out = ArrayValue<KvTransform>(item);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int build_arglist(KvArgList &list, PyListObject *src) {
  Py_ssize_t n = PyList_Size((PyObject *)src);
  for (Py_ssize_t i = 0; i < n; i++) {
    PyObject *item = PyList_GetItem((PyObject *)src, i);
    Py_INCREF(item);
    KvArgType value;
    bool ok = Convert(item, value);
    Py_DECREF(item);
    if (!ok) {
      PyErr_Format(VadodurivError, "unsupported parameter type at %ld in the parameter list",
                   (long)i);
      return 0;
    }
    list.Add(value);
  }
  return 1;
}
