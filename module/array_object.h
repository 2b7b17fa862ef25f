// The nine typed array script types ("intarray" ... "transformarray"), written
// once: a growable chained-block store of library values with get/set/add,
// getSize/setSize, sequence access and a print form.  Each <name>.cpp gives
// the element's traits.  An array is made from anything that offers its
// memory as numbers (copied straight from it) or from any other sequence
// (read one value at a time).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "module/buffer_numbers.h"
#include "module/module.h"

template <class T>
struct KvArrayObject {
  PyObject_HEAD KvInstanceArray<T> *array;
};

// Element traits shared by the vector, matrix and transform arrays: values
// are exactly the element's script type and come back as new value objects;
// from a buffer, each element is its numbers in order (a matrix or a
// transform row by row).
template <class T, PyTypeObject *Type>
struct KvValueElement {
  typedef double Number;
  static constexpr long Width = sizeof(T) / sizeof(double);
  static_assert(sizeof(T) == Width * sizeof(double) && std::is_trivially_copyable<T>::value,
                "an element is a run of doubles");
  static T FromNumbers(const double *n) {
    T v;
    std::memcpy(static_cast<void *>(&v), n, sizeof v);
    return v;
  }
  static PyObject *ToPython(const T &v) { return KvNewValueObject(Type, v); }
  static int Parse(PyObject *obj, T *out) {
    PyObject *o;
    if (!PyArg_Parse(obj, "O!", Type, &o))
      return 0;
    *out = KvValueOf<T>(o);
    return 1;
  }
  static int ParseSet(PyObject *args, long *index, T *out) {
    PyObject *o;
    if (!PyArg_ParseTuple(args, "O&O!", KvConvertLong, index, Type, &o))
      return 0;
    *out = KvValueOf<T>(o);
    return 1;
  }
};

// Traits: T, Name, Message, ToPython, Parse (one value), ParseSet (index and
// value), Append (the element's print text), Type(), and for buffers Number
// (double, or long long for integers), Width (numbers to an element) and
// FromNumbers.
template <class Tr>
struct KvArrayType {
  typedef typename Tr::T T;
  typedef KvArrayObject<T> Object;

  static KvInstanceArray<T> *Store(PyObject *self) { return ((Object *)self)->array; }

  static bool Guard(PyObject *self) {
    if (Store(self) != NULL)
      return true;
    PyErr_SetString(VadodurivError, Tr::Message);
    return false;
  }

  static bool InRange(PyObject *self, long i) { return i >= 0 && i < Store(self)->GetSize(); }

  // A call with another number of arguments than the method takes raises
  // TypeError naming the method, as the interpreter's own methods do.  Two
  // values may also come as one tuple.
  static bool Count(PyObject *args, const char *method, Py_ssize_t want) {
    Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given == want || (want == 2 && given == 1 && PyTuple_Check(PyTuple_GET_ITEM(args, 0))))
      return true;
    if (want == 1)
      PyErr_Format(PyExc_TypeError, "%s.%s() takes exactly one argument (%zd given)", Tr::Name,
                   method, given);
    else
      PyErr_Format(PyExc_TypeError, "%s.%s() takes exactly %zd arguments (%zd given)", Tr::Name,
                   method, want, given);
    return false;
  }

  static PyObject *NewObject() {
    Object *o = PyObject_New(Object, Tr::Type());
    if (o == NULL)
      return NULL;
    o->array = new (std::nothrow) KvInstanceArray<T>(0, 0);
    if (o->array == NULL) {
      Py_DECREF(o);
      return PyErr_NoMemory();
    }
    return (PyObject *)o;
  }

  static void Dealloc(PyObject *self) {
    delete Store(self);
    ((Object *)self)->array = NULL;
    Py_TYPE(self)->tp_free(self);
  }

  // Resizes the store to n.  A negative count, or a growth that would need a
  // block whose size in bytes does not fit 32 bits or cannot be allocated,
  // is refused and leaves the array as it was.  New elements start at zero
  // unless the caller fills them all at once.
  static bool Resize(PyObject *self, long n, bool zero = true) {
    KvInstanceArray<T> &a = *Store(self);
    if (n < 0) {
      PyErr_SetString(VadodurivError, "negative array size");
      return false;
    }
    long old = a.GetSize();
    if (n > old && n > a.GetCapacity() && (uint64_t)n * sizeof(T) > UINT32_MAX) {
      PyErr_NoMemory();
      return false;
    }
    try {
      a.SetSize(n);
    } catch (const std::bad_alloc &) {
      a.SetSize(old);
      PyErr_NoMemory();
      return false;
    }
    // New elements start at zero, whatever the store's blocks held.
    for (long i = old; zero && i < n; i++)
      a[i] = T();
    return true;
  }

  // Fills a new array with the elements of a buffer's numbers, a slice at a
  // time.  An integer that does not fit 32 bits is refused as "add" refuses it.
  static bool FillFromBuffer(PyObject *self, KvBufferNumbers &numbers) {
    typedef typename Tr::Number Number;
    const long width = Tr::Width, slice = 256;
    const long n = (long)numbers.Elements();
    if (!Resize(self, n, false))
      return false;
    KvInstanceArray<T> &a = *Store(self);
    Number values[slice * width];
    for (long first = 0; first < n; first += slice) {
      long m = n - first < slice ? n - first : slice;
      numbers.Next(m * width, values);
      for (long i = 0; i < m; i++) {
        if constexpr (std::is_integral<Number>::value) {
          for (long k = 0; k < width; k++)
            if (values[i * width + k] < INT32_MIN || values[i * width + k] > INT32_MAX) {
              PyObject *v = numbers.NumberAt((first + i) * width + k);
              if (v != NULL) {
                PyErr_Format(VadodurivError, "integer %S does not fit in 32 bits", v);
                Py_DECREF(v);
              }
              return false;
            }
        }
        a[first + i] = Tr::FromNumbers(values + i * width);
      }
    }
    return true;
  }

  // Fills a new array from any other sequence, one value at a time, so that
  // no more than one of its values is held as a script object at once.
  static bool FillFromSequence(PyObject *self, PyObject *items) {
    Py_ssize_t n = PySequence_Size(items);
    if (n < 0 || !Resize(self, (long)n, false))
      return false;
    for (Py_ssize_t i = 0; i < n; i++) {
      // A sequence that shrinks meanwhile ends the reading with IndexError.
      PyObject *item = PySequence_GetItem(items, i);
      if (item == NULL)
        return false;
      T v;
      bool ok = Tr::Parse(item, &v) != 0;
      Py_DECREF(item);
      if (!ok)
        return false;
      (*Store(self))[(long)i] = v;
    }
    return true;
  }

  // The module function: no argument gives an empty array; one argument
  // gives an array of its elements in order: the numbers of a buffer (each
  // element its Width numbers), or the values of any other sequence.
  // Another kind of argument, or an element the array does not take, raises
  // TypeError; so does a second argument.  A buffer whose numbers do not
  // make whole elements raises ValueError.
  static PyObject *Construct(PyObject *args) {
    Py_ssize_t given = args ? PyTuple_Size(args) : 0;
    if (given > 1) {
      PyErr_Format(PyExc_TypeError, "%s() takes at most 1 argument (%zd given)", Tr::Name, given);
      return NULL;
    }
    if (given == 0)
      return NewObject();
    PyObject *source = PyTuple_GET_ITEM(args, 0);
    KvBufferNumbers numbers;
    int taken =
        numbers.Take(source, Tr::Name, Tr::Width, std::is_integral<typename Tr::Number>::value);
    if (taken < 0)
      return NULL;
    if (taken == 0 && !PySequence_Check(source)) {
      PyErr_Format(PyExc_TypeError, "%s() argument must be a sequence, not %.200s", Tr::Name,
                   Py_TYPE(source)->tp_name);
      return NULL;
    }
    PyObject *self = NewObject();
    if (self == NULL)
      return NULL;
    bool ok = taken > 0 ? FillFromBuffer(self, numbers) : FillFromSequence(self, source);
    if (!ok) {
      // The element's own conversion error stands (a TypeError for a wrong kind).
      Py_DECREF(self);
      return NULL;
    }
    return self;
  }

  static PyObject *Get(PyObject *self, PyObject *args) {
    if (!Guard(self))
      return NULL;
    long i;
    if (!Count(args, "get", 1) || !KvParseLong(args, &i))
      return NULL;
    if (!InRange(self, i))
      return KvIndexError();
    return Tr::ToPython((*Store(self))[i]);
  }

  static PyObject *Set(PyObject *self, PyObject *args) {
    if (!Guard(self))
      return NULL;
    long i;
    T v;
    if (!Count(args, "set", 2) || !Tr::ParseSet(KvOldTupleArgs(args), &i, &v))
      return NULL;
    if (!InRange(self, i))
      return KvIndexError();
    (*Store(self))[i] = v;
    return KvReturnSelf(self);
  }

  static PyObject *Add(PyObject *self, PyObject *args) {
    if (!Guard(self))
      return NULL;
    T v;
    if (!Count(args, "add", 1) || !Tr::Parse(KvOldArgs(args), &v))
      return NULL;
    KvInstanceArray<T> &a = *Store(self);
    if (!Resize(self, a.GetSize() + 1))
      return NULL;
    a[a.GetSize() - 1] = v;
    return KvReturnSelf(self);
  }

  static PyObject *GetSize(PyObject *self, PyObject *) {
    if (!Guard(self))
      return NULL;
    return PyLong_FromLong(Store(self)->GetSize());
  }

  static PyObject *SetSize(PyObject *self, PyObject *args) {
    if (!Guard(self))
      return NULL;
    long n;
    if (!Count(args, "setSize", 1) || !KvParseLong(args, &n))
      return NULL;
    if (!Resize(self, n))
      return NULL;
    return KvReturnSelf(self);
  }

  static Py_ssize_t Length(PyObject *self) {
    if (!Guard(self))
      return -1;
    return Store(self)->GetSize();
  }

  static PyObject *Item(PyObject *self, Py_ssize_t i) {
    if (i < 0 || i >= Store(self)->GetSize())
      return KvIndexError();
    return Tr::ToPython((*Store(self))[(long)i]);
  }

  static int AssItem(PyObject *self, Py_ssize_t i, PyObject *obj) {
    if (i < 0 || i >= Store(self)->GetSize()) {
      KvIndexError();
      return -1;
    }
    if (obj == NULL) {
      PyErr_SetString(PyExc_TypeError, "array elements cannot be deleted");
      return -1;
    }
    T v;
    if (!Tr::Parse(obj, &v))
      return -1;
    (*Store(self))[(long)i] = v;
    return 0;
  }

  // "[name e0, e1, ..., en ]"
  static PyObject *Text(PyObject *self) {
    const KvInstanceArray<T> &a = *Store(self);
    std::string s("[");
    s += Tr::Name;
    s += " ";
    long n = a.GetSize();
    for (long i = 0; i < n; i++) {
      Tr::Append(s, a[i]);
      s += i + 1 < n ? ", " : " ";
    }
    s += "]";
    return KvTextObject(s);
  }

  static PyMethodDef methods[];
  static PySequenceMethods sequence;

  static PyTypeObject MakeType(const char *qualified, const char *doc) {
    return KvMakeType(qualified, sizeof(Object), Dealloc, methods, Text, &sequence, doc);
  }
};

template <class Tr>
PyMethodDef KvArrayType<Tr>::methods[] = {
    {"get", Get, METH_VARARGS, "get($self, i, /)\n--\n\nElement i."},
    {"set", Set, METH_VARARGS, "set($self, i, value, /)\n--\n\nSets element i; returns the array."},
    {"add", Add, METH_VARARGS, "add($self, value, /)\n--\n\nAppends a value; returns the array."},
    {"getSize", GetSize, METH_VARARGS, "getSize($self, /)\n--\n\nThe number of elements."},
    {"setSize", SetSize, METH_VARARGS,
     "setSize($self, n, /)\n--\n\nGrows or shrinks the array to n elements; returns it."},
    {NULL, NULL, 0, NULL}};

template <class Tr>
PySequenceMethods KvArrayType<Tr>::sequence = {Length,  NULL, NULL, Item, NULL,
                                               AssItem, NULL, NULL, NULL, NULL};

// Print text of one element of each library type.
inline void KvAppendVector(std::string &s, const KvVector2 &v) {
  KvAppendFormat(s, "( %g, %g )", v.x, v.y);
}
inline void KvAppendVector(std::string &s, const KvVector3 &v) {
  KvAppendFormat(s, "( %g, %g, %g )", v.x, v.y, v.z);
}
inline void KvAppendVector(std::string &s, const KvVector4 &v) {
  KvAppendFormat(s, "( %g, %g, %g, %g )", v.x, v.y, v.z, v.w);
}

// "[ ( a, b ), ( c, d ) ]" for an N x N matrix stored row by row.
inline void KvAppendSquare(std::string &s, const double *m, int n) {
  s += "[ ";
  for (int i = 0; i < n; i++) {
    s += "( ";
    for (int j = 0; j < n; j++)
      KvAppendFormat(s, j + 1 < n ? "%g, " : "%g", m[n * i + j]);
    s += i + 1 < n ? " ), " : " )";
  }
  s += " ]";
}
