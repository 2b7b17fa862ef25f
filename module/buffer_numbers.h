// Numbers read straight from an object's memory through the buffer protocol
// (array.array, memoryview, bytes, bytearray, numpy arrays and any other
// exporter): every number of the buffer in row order, each converted from
// its own form (signed and unsigned integers of 1 to 8 bytes, half, single
// and double floats, in either byte order), whatever the buffer's strides.
#pragma once

#include "module/module.h"

class KvBufferNumbers {
 public:
  KvBufferNumbers();
  ~KvBufferNumbers();
  KvBufferNumbers(const KvBufferNumbers &) = delete;
  KvBufferNumbers &operator=(const KvBufferNumbers &) = delete;

  // Takes the buffer of obj for the array type `owner`, whose elements hold
  // `width` numbers each (integers only, when `integers`).  1: taken; 0: obj
  // offers no buffer of numbers (none at all, a single value, or one of
  // Python objects), nothing set; -1: refused with a Python exception set
  // (TypeError for a form the array does not take, ValueError for a count
  // or shape that does not make whole elements).
  int Take(PyObject *obj, const char *owner, long width, bool integers);

  // The number of whole elements the buffer holds.
  Py_ssize_t Elements() const { return elements_; }

  // The next count numbers in row order.  Unsigned integers above the
  // greatest long long read as that greatest value.
  void Next(Py_ssize_t count, double *out);
  void Next(Py_ssize_t count, long long *out);

  // The number at position k in row order as a Python object, for messages.
  PyObject *NumberAt(Py_ssize_t k) const;

 private:
  enum Kind { kSigned, kUnsigned, kFloat };

  const char *Pointer(Py_ssize_t k) const;
  const char *Step();

  Py_buffer view_;
  bool held_;
  bool contiguous_;
  Kind kind_;
  int size_;
  bool swap_;
  Py_ssize_t elements_;
  // Position of the next number: its index along every dimension (when the
  // buffer is not one contiguous run) and its place in row order.
  Py_ssize_t index_[PyBUF_MAX_NDIM];
  Py_ssize_t next_;
};
