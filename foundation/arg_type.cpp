// Typed parameter values: construction, deep copies and checked getters.
#include "foundation/arg_type.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/arg_list.h"
#include "foundation/error.h"

namespace {

const char *const kKindNames[KV_ARG_KIND_COUNT] = {
    "none",           "list",          "int",           "string",        "float",
    "vector2",        "vector3",       "vector4",       "matrix2",       "matrix3",
    "matrix4",        "transform",     "int-array",     "float-array",   "vector2-array",
    "vector3-array",  "vector4-array", "matrix2-array", "matrix3-array", "matrix4-array",
    "transform-array"};

// A missing source gives zero elements of the requested count.  A source
// fills every element, so they are not zeroed first.
template <class T>
T *CopyArray(long count, const T *values) {
  if (values == nullptr || count <= 0)
    return new T[count > 0 ? count : 1]();
  T *a = new T[count];
  for (long i = 0; i < count; i++)
    a[i] = values[i];
  return a;
}

template <class T>
T *CopyInstances(const KvInstanceArray<T> &values) {
  long count = values.GetSize();
  T *a = new T[count > 0 ? count : 1];
  for (long i = 0; i < count; i++)
    a[i] = values[i];
  return a;
}

}  // namespace

const char *KvArgKindName(long kind) {
  if (kind < 0 || kind >= KV_ARG_KIND_COUNT)
    return nullptr;
  return kKindNames[kind];
}

long KvArgKindFromName(const char *name) {
  if (name == nullptr)
    return -1;
  for (long k = 0; k < KV_ARG_KIND_COUNT; k++)
    if (std::strcmp(kKindNames[k], name) == 0)
      return k;
  return -1;
}

void KvArgType::ForgetOwned() {
  list_ = nullptr;
  string_ = nullptr;
  intArray_ = nullptr;
  floatArray_ = nullptr;
  vector2Array_ = nullptr;
  vector3Array_ = nullptr;
  vector4Array_ = nullptr;
  matrix2Array_ = nullptr;
  matrix3Array_ = nullptr;
  matrix4Array_ = nullptr;
  transformArray_ = nullptr;
}

void KvArgType::Clear() {
  ForgetOwned();
  int_ = 0;
  float_ = 0.0;
}

KvArgType::KvArgType() : type(KV_ARG_NONE) { Clear(); }

KvArgType::KvArgType(const KvArgList &list) : type(KV_ARG_LIST) {
  Clear();
  long n = list.GetSize();
  list_ = new KvArgList(n, 0);
  for (long i = 0; i < n; i++)
    list_->Set(i, list.Get(i));
}

KvArgType::KvArgType(long value) : type(KV_ARG_INT) {
  Clear();
  int_ = value;
}

KvArgType::KvArgType(const char *text) : type(KV_ARG_STRING) {
  Clear();
  if (text != nullptr && text[0] != '\0')
    string_ = strdup(text);
}

KvArgType::KvArgType(double value) : type(KV_ARG_FLOAT) {
  Clear();
  float_ = value;
}

#define KV_ARG_VALUE_CTOR(T, kind, member)     \
  KvArgType::KvArgType(T value) : type(kind) { \
    Clear();                                   \
    member = value;                            \
  }
KV_ARG_VALUE_CTOR(KvVector2, KV_ARG_VECTOR2, vector2_)
KV_ARG_VALUE_CTOR(KvVector3, KV_ARG_VECTOR3, vector3_)
KV_ARG_VALUE_CTOR(KvVector4, KV_ARG_VECTOR4, vector4_)
KV_ARG_VALUE_CTOR(KvMatrix2, KV_ARG_MATRIX2, matrix2_)
KV_ARG_VALUE_CTOR(KvMatrix3, KV_ARG_MATRIX3, matrix3_)
KV_ARG_VALUE_CTOR(KvMatrix4, KV_ARG_MATRIX4, matrix4_)
KV_ARG_VALUE_CTOR(KvTransform, KV_ARG_TRANSFORM, transform_)
#undef KV_ARG_VALUE_CTOR

#define KV_ARG_ARRAY_CTORS(T, kind, member)                             \
  KvArgType::KvArgType(long count, const T *values) : type(kind) {      \
    Clear();                                                            \
    if (count < 0)                                                      \
      count = 0;                                                        \
    int_ = count;                                                       \
    member = CopyArray(count, values);                                  \
  }                                                                     \
  KvArgType::KvArgType(const KvInstanceArray<T> &values) : type(kind) { \
    Clear();                                                            \
    int_ = values.GetSize();                                            \
    member = CopyInstances(values);                                     \
  }
KV_ARG_ARRAY_CTORS(long, KV_ARG_INT_ARRAY, intArray_)
KV_ARG_ARRAY_CTORS(double, KV_ARG_FLOAT_ARRAY, floatArray_)
KV_ARG_ARRAY_CTORS(KvVector2, KV_ARG_VECTOR2_ARRAY, vector2Array_)
KV_ARG_ARRAY_CTORS(KvVector3, KV_ARG_VECTOR3_ARRAY, vector3Array_)
KV_ARG_ARRAY_CTORS(KvVector4, KV_ARG_VECTOR4_ARRAY, vector4Array_)
KV_ARG_ARRAY_CTORS(KvMatrix2, KV_ARG_MATRIX2_ARRAY, matrix2Array_)
KV_ARG_ARRAY_CTORS(KvMatrix3, KV_ARG_MATRIX3_ARRAY, matrix3Array_)
KV_ARG_ARRAY_CTORS(KvMatrix4, KV_ARG_MATRIX4_ARRAY, matrix4Array_)
KV_ARG_ARRAY_CTORS(KvTransform, KV_ARG_TRANSFORM_ARRAY, transformArray_)
#undef KV_ARG_ARRAY_CTORS

KvArgType::KvArgType(const KvArgType &other) : type(KV_ARG_NONE) {
  Clear();
  CopyContent(other);
}

KvArgType::KvArgType(KvArgType &&other) noexcept : type(KV_ARG_NONE) {
  Clear();
  TakeContent(other);
  other.Free();
}

KvArgType &KvArgType::operator=(const KvArgType &other) {
  if (this == &other)
    return *this;
  // other may be owned by this value's own list: copy it before releasing.
  KvArgType copy(other);
  Free();
  TakeContent(copy);
  return *this;
}

KvArgType &KvArgType::operator=(KvArgType &&other) noexcept {
  if (this == &other)
    return *this;
  // other may be owned by this value's own list: take it before releasing.
  KvArgType taken(std::move(other));
  Free();
  TakeContent(taken);
  return *this;
}

void KvArgType::TakeContent(KvArgType &from) {
  // Take over the member of from's kind; the other members keep theirs.
  type = from.type;
  switch (from.type) {
    case KV_ARG_LIST:
      std::swap(list_, from.list_);
      break;
    case KV_ARG_STRING:
      std::swap(string_, from.string_);
      break;
#define KV_ARG_TAKE_ARRAY(kind, member) \
  case kind:                            \
    int_ = from.int_;                   \
    std::swap(member, from.member);     \
    break;
      KV_ARG_TAKE_ARRAY(KV_ARG_INT_ARRAY, intArray_)
      KV_ARG_TAKE_ARRAY(KV_ARG_FLOAT_ARRAY, floatArray_)
      KV_ARG_TAKE_ARRAY(KV_ARG_VECTOR2_ARRAY, vector2Array_)
      KV_ARG_TAKE_ARRAY(KV_ARG_VECTOR3_ARRAY, vector3Array_)
      KV_ARG_TAKE_ARRAY(KV_ARG_VECTOR4_ARRAY, vector4Array_)
      KV_ARG_TAKE_ARRAY(KV_ARG_MATRIX2_ARRAY, matrix2Array_)
      KV_ARG_TAKE_ARRAY(KV_ARG_MATRIX3_ARRAY, matrix3Array_)
      KV_ARG_TAKE_ARRAY(KV_ARG_MATRIX4_ARRAY, matrix4Array_)
      KV_ARG_TAKE_ARRAY(KV_ARG_TRANSFORM_ARRAY, transformArray_)
#undef KV_ARG_TAKE_ARRAY
    default:
      // Plain members (and an unknown kind, which has none) copy as usual.
      CopyContent(from);
      break;
  }
}

void KvArgType::CopyContent(const KvArgType &o) {
  type = o.type;
  switch (o.type) {
    case KV_ARG_LIST:
      list_ = o.list_ ? new KvArgList(*o.list_) : new KvArgList(0, 0);
      break;
    case KV_ARG_INT:
      int_ = o.int_;
      break;
    case KV_ARG_STRING:
      string_ = (o.string_ && o.string_[0]) ? strdup(o.string_) : nullptr;
      break;
    case KV_ARG_FLOAT:
      float_ = o.float_;
      break;
    case KV_ARG_VECTOR2:
      vector2_ = o.vector2_;
      break;
    case KV_ARG_VECTOR3:
      vector3_ = o.vector3_;
      break;
    case KV_ARG_VECTOR4:
      vector4_ = o.vector4_;
      break;
    case KV_ARG_MATRIX2:
      matrix2_ = o.matrix2_;
      break;
    case KV_ARG_MATRIX3:
      matrix3_ = o.matrix3_;
      break;
    case KV_ARG_MATRIX4:
      matrix4_ = o.matrix4_;
      break;
    case KV_ARG_TRANSFORM:
      transform_ = o.transform_;
      break;
#define KV_ARG_COPY_ARRAY(kind, member)   \
  case kind:                              \
    int_ = o.int_;                        \
    member = CopyArray(o.int_, o.member); \
    break;
      KV_ARG_COPY_ARRAY(KV_ARG_INT_ARRAY, intArray_)
      KV_ARG_COPY_ARRAY(KV_ARG_FLOAT_ARRAY, floatArray_)
      KV_ARG_COPY_ARRAY(KV_ARG_VECTOR2_ARRAY, vector2Array_)
      KV_ARG_COPY_ARRAY(KV_ARG_VECTOR3_ARRAY, vector3Array_)
      KV_ARG_COPY_ARRAY(KV_ARG_VECTOR4_ARRAY, vector4Array_)
      KV_ARG_COPY_ARRAY(KV_ARG_MATRIX2_ARRAY, matrix2Array_)
      KV_ARG_COPY_ARRAY(KV_ARG_MATRIX3_ARRAY, matrix3Array_)
      KV_ARG_COPY_ARRAY(KV_ARG_MATRIX4_ARRAY, matrix4Array_)
      KV_ARG_COPY_ARRAY(KV_ARG_TRANSFORM_ARRAY, transformArray_)
#undef KV_ARG_COPY_ARRAY
    default:
      // An unknown kind is copied alone.
      break;
  }
}

void KvArgType::Free() {
  std::free(string_);
  delete list_;
  delete[] intArray_;
  delete[] floatArray_;
  delete[] vector2Array_;
  delete[] vector3Array_;
  delete[] vector4Array_;
  delete[] matrix2Array_;
  delete[] matrix3Array_;
  delete[] matrix4Array_;
  delete[] transformArray_;
  // The int and float members keep their values.
  ForgetOwned();
  type = KV_ARG_NONE;
}

KvArgType::~KvArgType() { Free(); }

void KvArgType::Check(long kind) const {
  if (type != kind)
    KvReportError("type mismatch", "KvArgType::Get<>()", 1);
}

#define KV_ARG_GETTER(R, name, kind, member) \
  R KvArgType::name() const {                \
    Check(kind);                             \
    return member;                           \
  }
KV_ARG_GETTER(KvArgList *, GetList, KV_ARG_LIST, list_)
KV_ARG_GETTER(long, GetInt, KV_ARG_INT, int_)
KV_ARG_GETTER(char *, GetString, KV_ARG_STRING, string_)
KV_ARG_GETTER(double, GetFloat, KV_ARG_FLOAT, float_)
KV_ARG_GETTER(KvVector2, GetVector2, KV_ARG_VECTOR2, vector2_)
KV_ARG_GETTER(KvVector3, GetVector3, KV_ARG_VECTOR3, vector3_)
KV_ARG_GETTER(KvVector4, GetVector4, KV_ARG_VECTOR4, vector4_)
KV_ARG_GETTER(KvMatrix2, GetMatrix2, KV_ARG_MATRIX2, matrix2_)
KV_ARG_GETTER(KvMatrix3, GetMatrix3, KV_ARG_MATRIX3, matrix3_)
KV_ARG_GETTER(KvMatrix4, GetMatrix4, KV_ARG_MATRIX4, matrix4_)
KV_ARG_GETTER(KvTransform, GetTransform, KV_ARG_TRANSFORM, transform_)
KV_ARG_GETTER(long *, GetIntArray, KV_ARG_INT_ARRAY, intArray_)
KV_ARG_GETTER(double *, GetFloatArray, KV_ARG_FLOAT_ARRAY, floatArray_)
KV_ARG_GETTER(KvVector2 *, GetVector2Array, KV_ARG_VECTOR2_ARRAY, vector2Array_)
KV_ARG_GETTER(KvVector3 *, GetVector3Array, KV_ARG_VECTOR3_ARRAY, vector3Array_)
KV_ARG_GETTER(KvVector4 *, GetVector4Array, KV_ARG_VECTOR4_ARRAY, vector4Array_)
KV_ARG_GETTER(KvMatrix2 *, GetMatrix2Array, KV_ARG_MATRIX2_ARRAY, matrix2Array_)
KV_ARG_GETTER(KvMatrix3 *, GetMatrix3Array, KV_ARG_MATRIX3_ARRAY, matrix3Array_)
KV_ARG_GETTER(KvMatrix4 *, GetMatrix4Array, KV_ARG_MATRIX4_ARRAY, matrix4Array_)
KV_ARG_GETTER(KvTransform *, GetTransformArray, KV_ARG_TRANSFORM_ARRAY, transformArray_)
#undef KV_ARG_GETTER
