// Conversion of a flat script list of parameter names and values into the
// library's parameter list.  The dispatch is on the exact type of each
// element; anything outside the table is refused with its position, and an
// int that does not fit 32 bits with the parameter it was given for.
#include <utility>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "module/array_object.h"

namespace {

template <class T>
KvArgType ArrayValue(PyObject *item) {
  return KvArgType(*((KvArrayObject<T> *)item)->array);
}

enum class Conversion { kDone, kUnsupported, kTooWide };

// The parameter value made from one script element, or why there is none.
Conversion Convert(PyObject *item, KvArgType &out) {
  PyTypeObject *t = Py_TYPE(item);
  if (t == &PyLong_Type) {
    // The library's integers are 32 bits wide.
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(item, &overflow);
    if (overflow != 0 || v < INT32_MIN || v > INT32_MAX)
      return Conversion::kTooWide;
    out = KvArgType(v);
  } else if (t == &PyFloat_Type) {
    out = KvArgType(PyFloat_AS_DOUBLE(item));
  } else if (t == &PyUnicode_Type) {
    const char *text = PyUnicode_AsUTF8(item);
    if (text == NULL) {
      PyErr_Clear();
      return Conversion::kUnsupported;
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
    return Conversion::kUnsupported;
  }
  return Conversion::kDone;
}

// Refuses the int at position i, naming the parameter it was given for: the
// nearest string before it in the list, or its position when there is none.
void RefuseWideInt(PyListObject *src, Py_ssize_t i, PyObject *item) {
  // An int too long for the interpreter to write out is not shown.
  PyObject *digits = PyObject_Str(item);
  if (digits == NULL) {
    PyErr_Clear();
    digits = PyUnicode_FromString("of too many digits");
    if (digits == NULL)
      return;
  }
  PyObject *name = NULL;
  for (Py_ssize_t k = i - 1; k >= 0 && name == NULL; --k)
    if (Py_TYPE(PyList_GET_ITEM(src, k)) == &PyUnicode_Type)
      name = PyList_GET_ITEM(src, k);
  if (name != NULL)
    PyErr_Format(VadodurivError, "integer %U for \"%U\" parameter does not fit in 32 bits", digits,
                 name);
  else
    PyErr_Format(VadodurivError, "integer %U at %ld in the parameter list does not fit in 32 bits",
                 digits, (long)i);
  Py_DECREF(digits);
}

}  // namespace

int build_arglist(KvArgList &list, PyListObject *src) {
  Py_ssize_t n = PyList_Size((PyObject *)src);
  for (Py_ssize_t i = 0; i < n; i++) {
    PyObject *item = PyList_GetItem((PyObject *)src, i);
    Py_INCREF(item);
    KvArgType value;
    Conversion result = Convert(item, value);
    if (result == Conversion::kTooWide)
      RefuseWideInt(src, i, item);
    Py_DECREF(item);
    if (result == Conversion::kTooWide)
      return 0;
    if (result == Conversion::kUnsupported) {
      PyErr_Format(VadodurivError, "unsupported parameter type at %ld in the parameter list",
                   (long)i);
      return 0;
    }
    list.Add(std::move(value));
  }
  return 1;
}
