// The matrix script types "matrix2", "matrix3" and "matrix4", written once over
// the size: built from row vectors, rows read and replaced as vectors.  Each
// matrixN.cpp instantiates it with its traits.
#pragma once

#include "module/module.h"

// Traits: M (library matrix), V (row vector), N, Name, Message, Type() and
// RowType().
template <class Tr>
struct KvMatrixType {
  typedef typename Tr::M M;
  typedef typename Tr::V V;
  static const int N = Tr::N;

  static M *Value(PyObject *self) { return ((KvValueObject<M> *)self)->value; }

  static bool Guard(PyObject *self) {
    if (Value(self) != NULL)
      return true;
    PyErr_SetString(VadodurivError, Tr::Message);
    return false;
  }

  static V Row(const M &m, int i) {
    V v;
    for (int j = 0; j < N; j++)
      v[j] = m(i, j);
    return v;
  }

  static void SetRow(M &m, int i, const V &v) {
    for (int j = 0; j < N; j++)
      m(i, j) = v[j];
  }

  static M FromRows(const V *rows) {
    M m;
    for (int i = 0; i < N; i++)
      SetRow(m, i, rows[i]);
    return m;
  }

  // Module function: the N rows, each exactly a vector of the row type.
  static PyObject *New(PyObject *, PyObject *args) {
    static const char *formats[] = {"", "", "O!O!", "O!O!O!", "O!O!O!O!"};
    PyObject *r[4] = {NULL, NULL, NULL, NULL};
    PyTypeObject *rt = Tr::RowType();
    if (!PyArg_ParseTuple(args, formats[N], rt, &r[0], rt, &r[1], rt, &r[2], rt, &r[3]))
      return NULL;
    V rows[4];
    for (int i = 0; i < N; i++)
      rows[i] = KvValueOf<V>(r[i]);
    return KvNewValueObject(Tr::Type(), FromRows(rows));
  }

  static PyObject *Get(PyObject *self, PyObject *args) {
    if (!Guard(self))
      return NULL;
    long i;
    if (!KvParseLong(args, &i))
      return NULL;
    if ((unsigned long)i > (unsigned long)(N - 1))
      return KvIndexError();
    return KvNewValueObject(Tr::RowType(), Row(*Value(self), (int)i));
  }

  static PyObject *Set(PyObject *self, PyObject *args) {
    if (!Guard(self))
      return NULL;
    long i;
    PyObject *row;
    if (!PyArg_ParseTuple(KvOldTupleArgs(args), "O&O!", KvConvertLong, &i, Tr::RowType(), &row))
      return NULL;
    if ((unsigned long)i > (unsigned long)(N - 1))
      return KvIndexError();
    SetRow(*Value(self), (int)i, KvValueOf<V>(row));
    return KvReturnSelf(self);
  }

  // Rows in parentheses, separated by commas: "(a, b), (c, d)".
  static void AppendRows(std::string &s, const M &m, const char *open, const char *close) {
    for (int i = 0; i < N; i++) {
      s += open;
      for (int j = 0; j < N; j++)
        KvAppendFormat(s, j + 1 < N ? "%g, " : "%g", m(i, j));
      s += close;
      if (i + 1 < N)
        s += ", ";
    }
  }

  static PyObject *Text(PyObject *self) {
    std::string s(Tr::Name);
    s += "( ";
    AppendRows(s, *Value(self), "(", ")");
    s += " )";
    return KvTextObject(s);
  }

  static PyMethodDef methods[];

  static PyTypeObject MakeType(const char *qualified, const char *doc) {
    return KvMakeType(qualified, sizeof(KvValueObject<M>), KvValueDealloc<M>, methods, Text, NULL,
                      doc);
  }
};

template <class Tr>
PyMethodDef KvMatrixType<Tr>::methods[] = {
    {"get", Get, METH_VARARGS, "get($self, i, /)\n--\n\nRow i as a vector."},
    {"set", Set, METH_VARARGS,
     "set($self, i, row, /)\n--\n\nSets row i from a vector; returns the matrix."},
    {NULL, NULL, 0, NULL}};
