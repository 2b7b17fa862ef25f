// The vector script types "vector2", "vector3" and "vector4", written once over
// the component count: components by index or as a sequence, lengths and
// normalising.  Each vectorN.cpp instantiates it with its traits.
#pragma once

#include <cmath>

#include "module/module.h"

// Traits: struct with V (library type), N, Name, Message (methods) and
// LengthMessage (the sequence length slot).
template <class Tr>
struct KvVectorType {
  typedef typename Tr::V V;
  static const int N = Tr::N;

  static V *Value(PyObject *self) { return ((KvValueObject<V> *)self)->value; }

  static bool Guard(PyObject *self, const char *message) {
    if (Value(self) != NULL)
      return true;
    PyErr_SetString(VadodurivError, message);
    return false;
  }

  // Module function: N doubles, the components in order.
  static PyObject *New(PyObject *, PyObject *args) {
    static const char *formats[] = {"", "", "dd", "ddd", "dddd"};
    double c[4] = {0, 0, 0, 0};
    if (!PyArg_ParseTuple(args, formats[N], &c[0], &c[1], &c[2], &c[3]))
      return NULL;
    V v;
    for (int i = 0; i < N; i++)
      v[i] = c[i];
    return KvNewValueObject(Tr::Type(), v);
  }

  static double SqLength(const V &v) {
    double s = 0.0;
    for (int i = 0; i < N; i++)
      s += v[i] * v[i];
    return s;
  }

  static Py_ssize_t Length(PyObject *self) {
    if (!Guard(self, Tr::LengthMessage))
      return -1;
    return N;
  }

  static PyObject *Item(PyObject *self, Py_ssize_t i) {
    if ((size_t)i > (size_t)(N - 1))
      return KvIndexError();
    return PyFloat_FromDouble((*Value(self))[(int)i]);
  }

  static int AssItem(PyObject *self, Py_ssize_t i, PyObject *obj) {
    if ((size_t)i > (size_t)(N - 1)) {
      KvIndexError();
      return -1;
    }
    if (obj == NULL) {
      PyErr_SetString(PyExc_TypeError, "vector components cannot be deleted");
      return -1;
    }
    double d;
    if (!PyArg_Parse(obj, "d", &d))
      return -1;
    (*Value(self))[(int)i] = d;
    return 0;
  }

  static PyObject *Get(PyObject *self, PyObject *args) {
    if (!Guard(self, Tr::Message))
      return NULL;
    long i;
    if (!KvParseLong(args, &i))
      return NULL;
    if ((unsigned long)i > (unsigned long)(N - 1))
      return KvIndexError();
    return PyFloat_FromDouble((*Value(self))[(int)i]);
  }

  static PyObject *Set(PyObject *self, PyObject *args) {
    if (!Guard(self, Tr::Message))
      return NULL;
    long i;
    double d;
    if (!PyArg_ParseTuple(KvOldTupleArgs(args), "O&d", KvConvertLong, &i, &d))
      return NULL;
    if ((unsigned long)i > (unsigned long)(N - 1))
      return KvIndexError();
    (*Value(self))[(int)i] = d;
    return KvReturnSelf(self);
  }

  static PyObject *LengthMethod(PyObject *self, PyObject *) {
    if (!Guard(self, Tr::Message))
      return NULL;
    return PyFloat_FromDouble(std::sqrt(SqLength(*Value(self))));
  }

  static PyObject *SqLengthMethod(PyObject *self, PyObject *) {
    if (!Guard(self, Tr::Message))
      return NULL;
    return PyFloat_FromDouble(SqLength(*Value(self)));
  }

  // A zero vector stays as it is.
  static PyObject *Normalize(PyObject *self, PyObject *) {
    if (!Guard(self, Tr::Message))
      return NULL;
    V &v = *Value(self);
    double sq = SqLength(v);
    if (sq != 0.0) {
      double inv = 1.0 / std::sqrt(sq);
      for (int i = 0; i < N; i++)
        v[i] *= inv;
    }
    return KvReturnSelf(self);
  }

  static PyObject *Text(PyObject *self) {
    const V &v = *Value(self);
    std::string s(Tr::Name);
    s += "(";
    for (int i = 0; i < N; i++)
      KvAppendFormat(s, i + 1 < N ? " %g," : " %g", v[i]);
    s += " )";
    return KvTextObject(s);
  }

  static PyMethodDef methods[];
  static PySequenceMethods sequence;

  static PyTypeObject MakeType(const char *qualified, const char *doc) {
    return KvMakeType(qualified, sizeof(KvValueObject<V>), KvValueDealloc<V>, methods, Text,
                      &sequence, doc);
  }
};

template <class Tr>
PyMethodDef KvVectorType<Tr>::methods[] = {
    {"get", Get, METH_VARARGS, "get($self, i, /)\n--\n\nComponent i as a float."},
    {"set", Set, METH_VARARGS,
     "set($self, i, value, /)\n--\n\nSets component i to a float; returns the vector."},
    {"length", LengthMethod, METH_VARARGS, "length($self, /)\n--\n\nThe Euclidean length."},
    {"sqlength", SqLengthMethod, METH_VARARGS, "sqlength($self, /)\n--\n\nThe squared length."},
    {"normalize", Normalize, METH_VARARGS,
     "normalize($self, /)\n--\n\nScales the vector to length 1; returns it."},
    {NULL, NULL, 0, NULL}};

template <class Tr>
PySequenceMethods KvVectorType<Tr>::sequence = {Length,  NULL, NULL, Item, NULL,
                                                AssItem, NULL, NULL, NULL, NULL};
