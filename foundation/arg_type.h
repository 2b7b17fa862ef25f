// One typed parameter value of 21 kinds: nothing, a nested list, an int, a
// string, a float, a math value or an array of ints, floats or math values.
// A value owns its contents and copies them deeply; a getter of the wrong
// kind is a fatal "type mismatch".
#pragma once

#include "foundation/arrays.h"
#include "foundation/matrix.h"
#include "foundation/transform.h"
#include "foundation/vector.h"

class KvArgList;

// Kind numbers; they are part of the byte form and never change.
enum KvArgKind {
  KV_ARG_NONE = 0,
  KV_ARG_LIST = 1,
  KV_ARG_INT = 2,
  KV_ARG_STRING = 3,
  KV_ARG_FLOAT = 4,
  KV_ARG_VECTOR2 = 5,
  KV_ARG_VECTOR3 = 6,
  KV_ARG_VECTOR4 = 7,
  KV_ARG_MATRIX2 = 8,
  KV_ARG_MATRIX3 = 9,
  KV_ARG_MATRIX4 = 10,
  KV_ARG_TRANSFORM = 11,
  KV_ARG_INT_ARRAY = 12,
  KV_ARG_FLOAT_ARRAY = 13,
  KV_ARG_VECTOR2_ARRAY = 14,
  KV_ARG_VECTOR3_ARRAY = 15,
  KV_ARG_VECTOR4_ARRAY = 16,
  KV_ARG_MATRIX2_ARRAY = 17,
  KV_ARG_MATRIX3_ARRAY = 18,
  KV_ARG_MATRIX4_ARRAY = 19,
  KV_ARG_TRANSFORM_ARRAY = 20,
  KV_ARG_KIND_COUNT = 21
};

// The kind's keyword ("none", "int", "vector3-array" ...), or null outside 0..20.
const char *KvArgKindName(long kind);
// The kind number of a keyword, or -1.
long KvArgKindFromName(const char *name);

class KvArgType {
 public:
  // Kind number 0..20, read directly by callers.
  long type;

  KvArgType();
  KvArgType(const KvArgList &list);
  KvArgType(long value);
  KvArgType(int value) : KvArgType(static_cast<long>(value)) {}
  KvArgType(const char *text);  // a null or empty text holds no string
  KvArgType(double value);
  KvArgType(KvVector2 value);
  KvArgType(KvVector3 value);
  KvArgType(KvVector4 value);
  KvArgType(KvMatrix2 value);
  KvArgType(KvMatrix3 value);
  KvArgType(KvMatrix4 value);
  KvArgType(KvTransform value);
  KvArgType(long count, const long *values);
  KvArgType(long count, const double *values);
  KvArgType(long count, const KvVector2 *values);
  KvArgType(long count, const KvVector3 *values);
  KvArgType(long count, const KvVector4 *values);
  KvArgType(long count, const KvMatrix2 *values);
  KvArgType(long count, const KvMatrix3 *values);
  KvArgType(long count, const KvMatrix4 *values);
  KvArgType(long count, const KvTransform *values);
  KvArgType(const KvInstanceArray<long> &values);
  KvArgType(const KvInstanceArray<double> &values);
  KvArgType(const KvInstanceArray<KvVector2> &values);
  KvArgType(const KvInstanceArray<KvVector3> &values);
  KvArgType(const KvInstanceArray<KvVector4> &values);
  KvArgType(const KvInstanceArray<KvMatrix2> &values);
  KvArgType(const KvInstanceArray<KvMatrix3> &values);
  KvArgType(const KvInstanceArray<KvMatrix4> &values);
  KvArgType(const KvInstanceArray<KvTransform> &values);
  KvArgType(const KvArgType &other);
  // A moved value hands over what it owns (an array is not copied) and is
  // left of kind none.
  KvArgType(KvArgType &&other) noexcept;
  KvArgType &operator=(const KvArgType &other);
  KvArgType &operator=(KvArgType &&other) noexcept;
  ~KvArgType();

  // Releases every owned content and makes the value of kind none; the int,
  // float and math members keep their contents.
  void Free();

  KvArgList *GetList() const;
  long GetInt() const;
  char *GetString() const;  // null for the empty text
  double GetFloat() const;
  KvVector2 GetVector2() const;
  KvVector3 GetVector3() const;
  KvVector4 GetVector4() const;
  KvMatrix2 GetMatrix2() const;
  KvMatrix3 GetMatrix3() const;
  KvMatrix4 GetMatrix4() const;
  KvTransform GetTransform() const;
  long *GetIntArray() const;
  double *GetFloatArray() const;
  KvVector2 *GetVector2Array() const;
  KvVector3 *GetVector3Array() const;
  KvVector4 *GetVector4Array() const;
  KvMatrix2 *GetMatrix2Array() const;
  KvMatrix3 *GetMatrix3Array() const;
  KvMatrix4 *GetMatrix4Array() const;
  KvTransform *GetTransformArray() const;
  // The int member with no kind check: the element count of an array kind.
  long GetArraySize() const { return int_; }

 private:
  void Clear();
  // Nulls every owned pointer without releasing it.
  void ForgetOwned();
  void CopyContent(const KvArgType &other);
  // Takes the content of from's kind, leaving from without it.
  void TakeContent(KvArgType &from);
  void Check(long kind) const;

  KvArgList *list_;
  long int_;
  char *string_;
  double float_;
  KvVector2 vector2_;
  KvVector3 vector3_;
  KvVector4 vector4_;
  KvMatrix2 matrix2_;
  KvMatrix3 matrix3_;
  KvMatrix4 matrix4_;
  KvTransform transform_;
  long *intArray_;
  double *floatArray_;
  KvVector2 *vector2Array_;
  KvVector3 *vector3Array_;
  KvVector4 *vector4Array_;
  KvMatrix2 *matrix2Array_;
  KvMatrix3 *matrix3Array_;
  KvMatrix4 *matrix4Array_;
  KvTransform *transformArray_;
};
