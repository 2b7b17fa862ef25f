// Conversion of a flat script list of parameter names and values into the
// library's parameter list.  The dispatch is on the exact type of each
// element, then on the numbers: a subclass of int (bool aside) or another
// integral number (numbers.Integral: numpy's integer scalars) is an
// integer, a subclass of float or another real number (numbers.Real:
// numpy's floating scalars) a float.  Anything else is refused with its type
// and position, and an integer that does not fit 32 bits with the
// parameter it was given for.
#include <utility>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "module/array_object.h"

namespace {

template <class T>
KvArgType ArrayValue(PyObject *item) {
  return KvArgType(*((KvArrayObject<T> *)item)->array);
}

enum class Conversion { kDone, kUnsupported, kTooWide, kError };

// The library's integers are 32 bits wide.
Conversion Integer(PyObject *value, KvArgType &out) {
  int overflow = 0;
  long v = PyLong_AsLongAndOverflow(value, &overflow);
  if (overflow != 0 || v < INT32_MIN || v > INT32_MAX)
    return Conversion::kTooWide;
  out = KvArgType(v);
  return Conversion::kDone;
}

// 1 when item is an instance of numbers.<abc>, 0 when not, -1 with the
// error set.
int IsNumber(PyObject *item, const char *abc) {
  PyObject *numbers = PyImport_ImportModule("numbers");
  if (numbers == NULL)
    return -1;
  PyObject *type = PyObject_GetAttrString(numbers, abc);
  Py_DECREF(numbers);
  if (type == NULL)
    return -1;
  int is = PyObject_IsInstance(item, type);
  Py_DECREF(type);
  return is;
}

// A number that is not exactly an int or a float: an integer, a float, or
// nothing the library takes (a bool, numpy's too, a complex number).
Conversion Number(PyObject *item, KvArgType &out) {
  if (PyBool_Check(item))
    return Conversion::kUnsupported;
  if (PyLong_Check(item))
    return Integer(item, out);
  if (PyFloat_Check(item)) {
    out = KvArgType(PyFloat_AS_DOUBLE(item));
    return Conversion::kDone;
  }
  int integral = PyIndex_Check(item) ? IsNumber(item, "Integral") : 0;
  if (integral < 0)
    return Conversion::kError;
  if (integral) {
    PyObject *value = PyNumber_Index(item);
    if (value == NULL)
      return Conversion::kError;
    Conversion result = Integer(value, out);
    Py_DECREF(value);
    return result;
  }
  int real = IsNumber(item, "Real");
  if (real <= 0)
    return real < 0 ? Conversion::kError : Conversion::kUnsupported;
  double v = PyFloat_AsDouble(item);
  if (v == -1.0 && PyErr_Occurred())
    return Conversion::kError;
  out = KvArgType(v);
  return Conversion::kDone;
}

// The parameter value made from one script element, or why there is none.
Conversion Convert(PyObject *item, KvArgType &out) {
  PyTypeObject *t = Py_TYPE(item);
  if (t == &PyLong_Type) {
    return Integer(item, out);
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
    return Number(item, out);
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
  // The list may have changed while the value's own code ran.
  if (i > PyList_GET_SIZE(src))
    i = PyList_GET_SIZE(src);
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
  // A number's own code (a subclass's, numpy's) may change the list: its
  // length is read anew at each step.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(src); i++) {
    PyObject *item = PyList_GET_ITEM(src, i);
    Py_INCREF(item);
    KvArgType value;
    Conversion result = Convert(item, value);
    if (result == Conversion::kTooWide)
      RefuseWideInt(src, i, item);
    else if (result == Conversion::kUnsupported)
      PyErr_Format(VadodurivError, "unsupported parameter type '%s' at %ld in the parameter list",
                   Py_TYPE(item)->tp_name, (long)i);
    Py_DECREF(item);
    if (result != Conversion::kDone)
      return 0;
    list.Add(std::move(value));
  }
  return 1;
}
