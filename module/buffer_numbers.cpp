// Numbers read straight from a buffer: the form named by the buffer's
// format, the walk over its dimensions in row order, and the checks that
// its numbers make whole elements of the array that takes them.
#include "module/buffer_numbers.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr bool kLittleHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

struct Form {
  int kind;  // 0 signed, 1 unsigned, 2 float
  int size;
  bool swap;
};

// The form of a one-number struct format ("f", "<d", "=H", "@l", ...) of
// items of the given size; a null format is unsigned bytes.  An integer
// item may have its standard or its native size whatever the prefix (some
// exporters give "<l" to 8-byte items).  False for anything else.
bool ParseFormat(const char *format, Py_ssize_t itemsize, Form &form) {
  if (format == nullptr)
    format = "B";
  bool native = true, little = kLittleHost;
  switch (format[0]) {
    case '@':
      format++;
      break;
    case '=':
      native = false;
      format++;
      break;
    case '<':
      native = false;
      little = true;
      format++;
      break;
    case '>':
    case '!':
      native = false;
      little = false;
      format++;
      break;
    default:
      break;
  }
  if (format[0] == '\0' || format[1] != '\0')
    return false;
  struct Code {
    char code;
    int kind, nativeSize, standardSize;
  };
  static const Code codes[] = {
      {'b', 0, 1, 1},
      {'B', 1, 1, 1},
      {'h', 0, sizeof(short), 2},
      {'H', 1, sizeof(short), 2},
      {'i', 0, sizeof(int), 4},
      {'I', 1, sizeof(int), 4},
      {'l', 0, sizeof(long), 4},
      {'L', 1, sizeof(long), 4},
      {'q', 0, sizeof(long long), 8},
      {'Q', 1, sizeof(long long), 8},
      {'n', 0, sizeof(Py_ssize_t), 0},
      {'N', 1, sizeof(size_t), 0},
      {'e', 2, 2, 2},
      {'f', 2, sizeof(float), 4},
      {'d', 2, sizeof(double), 8},
  };
  for (const Code &c : codes)
    if (c.code == format[0]) {
      form.kind = c.kind;
      form.size = native ? c.nativeSize : c.standardSize;
      if (c.kind != 2 && (itemsize == c.nativeSize || itemsize == c.standardSize))
        form.size = static_cast<int>(itemsize);
      form.swap = little != kLittleHost;
      return form.size > 0 && form.size == itemsize;
    }
  return false;
}

template <class U>
U Bits(const char *p, bool swap) {
  U v;
  std::memcpy(&v, p, sizeof v);
  if (!swap)
    return v;
  if constexpr (sizeof(U) == 2)
    return __builtin_bswap16(v);
  else if constexpr (sizeof(U) == 4)
    return __builtin_bswap32(v);
  else if constexpr (sizeof(U) == 8)
    return __builtin_bswap64(v);
  else
    return v;
}

double Half(uint16_t h) {
  int exponent = (h >> 10) & 0x1f;
  double mantissa = h & 0x3ff;
  double v;
  if (exponent == 0)
    v = std::ldexp(mantissa, -24);
  else if (exponent == 31)
    v = mantissa == 0 ? HUGE_VAL : NAN;
  else
    v = std::ldexp(mantissa + 1024, exponent - 25);
  return (h & 0x8000) ? -v : v;
}

int64_t SignedAt(const char *p, int size, bool swap) {
  switch (size) {
    case 1:
      return static_cast<int8_t>(*p);
    case 2:
      return static_cast<int16_t>(Bits<uint16_t>(p, swap));
    case 4:
      return static_cast<int32_t>(Bits<uint32_t>(p, swap));
    default:
      return static_cast<int64_t>(Bits<uint64_t>(p, swap));
  }
}

uint64_t UnsignedAt(const char *p, int size, bool swap) {
  switch (size) {
    case 1:
      return static_cast<uint8_t>(*p);
    case 2:
      return Bits<uint16_t>(p, swap);
    case 4:
      return Bits<uint32_t>(p, swap);
    default:
      return Bits<uint64_t>(p, swap);
  }
}

double FloatAt(const char *p, int size, bool swap) {
  if (size == 2)
    return Half(Bits<uint16_t>(p, swap));
  if (size == 4) {
    uint32_t bits = Bits<uint32_t>(p, swap);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  uint64_t bits = Bits<uint64_t>(p, swap);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

KvBufferNumbers::KvBufferNumbers()
    : held_(false),
      contiguous_(true),
      kind_(kSigned),
      size_(1),
      swap_(false),
      elements_(0),
      next_(0) {}

KvBufferNumbers::~KvBufferNumbers() {
  if (held_)
    PyBuffer_Release(&view_);
}

int KvBufferNumbers::Take(PyObject *obj, const char *owner, long width, bool integers) {
  if (!PyObject_CheckBuffer(obj))
    return 0;
  if (PyObject_GetBuffer(obj, &view_, PyBUF_FULL_RO) != 0)
    return -1;
  held_ = true;
  // A single value is not a sequence; Python objects are read one by one.
  if (view_.ndim == 0 || (view_.format && std::strcmp(view_.format, "O") == 0))
    return 0;
  Form form;
  if (!ParseFormat(view_.format, view_.itemsize, form)) {
    PyErr_Format(PyExc_TypeError, "%s() takes a buffer of numbers, not of format '%s'", owner,
                 view_.format ? view_.format : "B");
    return -1;
  }
  if (integers && form.kind == 2) {
    PyErr_Format(PyExc_TypeError, "%s() takes a buffer of integers, not of format '%s'", owner,
                 view_.format);
    return -1;
  }
  kind_ = form.kind == 0 ? kSigned : form.kind == 1 ? kUnsigned : kFloat;
  size_ = form.size;
  swap_ = form.swap;
  Py_ssize_t count = 1;
  for (int d = 0; d < view_.ndim; d++)
    count *= view_.shape[d];
  // Several numbers to an element: a flat run of whole elements, or a
  // buffer whose last dimensions hold exactly one element each (all of them,
  // in a buffer shaped as a single element).
  bool whole = count % width == 0;
  if (whole && width > 1 && view_.ndim > 1 && count > 0) {
    Py_ssize_t inner = 1;
    whole = false;
    for (int d = view_.ndim - 1; d >= 0 && inner < width; d--) {
      inner *= view_.shape[d];
      whole = inner == width;
    }
  }
  if (!whole) {
    if (view_.ndim == 1)
      PyErr_Format(PyExc_ValueError,
                   "%s() takes numbers in groups of %ld, not a buffer of %zd numbers", owner, width,
                   count);
    else
      PyErr_Format(PyExc_ValueError,
                   "%s() takes numbers in groups of %ld, one group to each row of the buffer's "
                   "last dimensions",
                   owner, width);
    return -1;
  }
  elements_ = count / width;
  contiguous_ = view_.suboffsets == nullptr && PyBuffer_IsContiguous(&view_, 'C');
  for (int d = 0; d < view_.ndim; d++)
    index_[d] = 0;
  next_ = 0;
  return 1;
}

// The address of the number at the current index along every dimension.
const char *KvBufferNumbers::Step() {
  const char *p = static_cast<const char *>(view_.buf);
  for (int d = 0; d < view_.ndim; d++) {
    p += view_.strides[d] * index_[d];
    if (view_.suboffsets && view_.suboffsets[d] >= 0)
      p = *reinterpret_cast<char *const *>(p) + view_.suboffsets[d];
  }
  for (int d = view_.ndim - 1; d >= 0; d--) {
    if (++index_[d] < view_.shape[d])
      break;
    index_[d] = 0;
  }
  return p;
}

const char *KvBufferNumbers::Pointer(Py_ssize_t k) const {
  if (contiguous_)
    return static_cast<const char *>(view_.buf) + k * view_.itemsize;
  const char *p = static_cast<const char *>(view_.buf);
  Py_ssize_t below = 1;
  Py_ssize_t index[PyBUF_MAX_NDIM];
  for (int d = view_.ndim - 1; d >= 0; d--) {
    index[d] = (k / below) % view_.shape[d];
    below *= view_.shape[d];
  }
  for (int d = 0; d < view_.ndim; d++) {
    p += view_.strides[d] * index[d];
    if (view_.suboffsets && view_.suboffsets[d] >= 0)
      p = *reinterpret_cast<char *const *>(p) + view_.suboffsets[d];
  }
  return p;
}

void KvBufferNumbers::Next(Py_ssize_t count, double *out) {
  for (Py_ssize_t i = 0; i < count; i++, next_++) {
    const char *p =
        contiguous_ ? static_cast<const char *>(view_.buf) + next_ * view_.itemsize : Step();
    switch (kind_) {
      case kSigned:
        out[i] = static_cast<double>(SignedAt(p, size_, swap_));
        break;
      case kUnsigned:
        out[i] = static_cast<double>(UnsignedAt(p, size_, swap_));
        break;
      default:
        out[i] = FloatAt(p, size_, swap_);
        break;
    }
  }
}

void KvBufferNumbers::Next(Py_ssize_t count, long long *out) {
  for (Py_ssize_t i = 0; i < count; i++, next_++) {
    const char *p =
        contiguous_ ? static_cast<const char *>(view_.buf) + next_ * view_.itemsize : Step();
    if (kind_ == kSigned) {
      out[i] = SignedAt(p, size_, swap_);
    } else {
      uint64_t v = UnsignedAt(p, size_, swap_);
      out[i] = v > static_cast<uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(v);
    }
  }
}

PyObject *KvBufferNumbers::NumberAt(Py_ssize_t k) const {
  const char *p = Pointer(k);
  switch (kind_) {
    case kSigned:
      return PyLong_FromLongLong(SignedAt(p, size_, swap_));
    case kUnsigned:
      return PyLong_FromUnsignedLongLong(UnsignedAt(p, size_, swap_));
    default:
      return PyFloat_FromDouble(FloatAt(p, size_, swap_));
  }
}
