// Parameter lists with index checks.
#include "foundation/arg_list.h"

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/error.h"

KvArgList::KvArgList(long size, long blockSize) : items_(0, blockSize) { items_.SetSize(size); }

KvArgList::KvArgList(const KvArgList &other) : items_(0, other.GetBlockSize()) {
  long n = other.GetSize();
  items_.SetSize(n);
  for (long i = 0; i < n; i++)
    items_[i] = other.items_[i];
}

KvArgList &KvArgList::operator=(const KvArgList &other) {
  if (this != &other) {
    // Copy first: other may be nested inside this list.
    KvInstanceArray<KvArgType> copy(other.items_);
    items_ = copy;
  }
  return *this;
}

KvArgList::~KvArgList() {}

void KvArgList::Set(long i, const KvArgType &value) {
  if (i < 0 || i >= GetSize()) {
    KvReportError("bad index", "KvArgList::Set()", 1);
    return;
  }
  items_[i] = value;
}

const KvArgType &KvArgList::Get(long i) const {
  if (i < 0 || i >= GetSize()) {
    KvReportError("bad index", "KvArgList::Get()", 1);
    static const KvArgType none;
    return none;
  }
  return items_[i];
}

KvArgType &KvArgList::operator[](long i) {
  if (i < 0 || i >= GetSize()) {
    KvReportError("bad index", "KvArgList::operator[]", 1);
    static KvArgType scratch;
    scratch = KvArgType();
    return scratch;
  }
  return items_[i];
}

void KvArgList::Add(const KvArgType &value) { items_.Add(value); }

void KvArgList::Add(KvArgType &&value) {
  // Elements never move as the list grows, so value stays where it is.
  long n = items_.GetSize();
  items_.SetSize(n + 1);
  items_[n] = std::move(value);
}

namespace {
bool Finite(const KvVector2 &v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool Finite(const KvVector3 &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const KvVector4 &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
bool Finite(double v) { return std::isfinite(v); }
template <size_t N>
bool Finite(const double (&m)[N]) {
  for (double e : m)
    if (!std::isfinite(e))
      return false;
  return true;
}
bool Finite(const KvMatrix2 &v) { return Finite(v.m); }
bool Finite(const KvMatrix3 &v) { return Finite(v.m); }
bool Finite(const KvMatrix4 &v) { return Finite(v.m); }
bool Finite(const KvTransform &v) { return Finite(v.m); }
template <class T>
bool AllFinite(const T *values, long n) {
  for (long i = 0; values && i < n; i++)
    if (!Finite(values[i]))
      return false;
  return true;
}

bool EntryIsFinite(const KvArgType &entry);

// Every value of a nested list and of the lists inside it, walked without
// recursion so that no depth of nesting can exhaust the stack.
bool ListIsFinite(const KvArgList *list) {
  std::vector<const KvArgList *> pending;
  if (list)
    pending.push_back(list);
  while (!pending.empty()) {
    const KvArgList *l = pending.back();
    pending.pop_back();
    for (long i = 0; i < l->GetSize(); i++) {
      const KvArgType &entry = l->Get(i);
      if (entry.type == KV_ARG_LIST) {
        if (entry.GetList())
          pending.push_back(entry.GetList());
      } else if (!EntryIsFinite(entry)) {
        return false;
      }
    }
  }
  return true;
}

bool EntryIsFinite(const KvArgType &entry) {
  switch (entry.type) {
    case KV_ARG_LIST:
      return ListIsFinite(entry.GetList());
    case KV_ARG_FLOAT:
      return Finite(entry.GetFloat());
    case KV_ARG_VECTOR2:
      return Finite(entry.GetVector2());
    case KV_ARG_VECTOR3:
      return Finite(entry.GetVector3());
    case KV_ARG_VECTOR4:
      return Finite(entry.GetVector4());
    case KV_ARG_MATRIX2:
      return Finite(entry.GetMatrix2());
    case KV_ARG_MATRIX3:
      return Finite(entry.GetMatrix3());
    case KV_ARG_MATRIX4:
      return Finite(entry.GetMatrix4());
    case KV_ARG_TRANSFORM:
      return Finite(entry.GetTransform());
    case KV_ARG_FLOAT_ARRAY:
      return AllFinite(entry.GetFloatArray(), entry.GetArraySize());
    case KV_ARG_VECTOR2_ARRAY:
      return AllFinite(entry.GetVector2Array(), entry.GetArraySize());
    case KV_ARG_VECTOR3_ARRAY:
      return AllFinite(entry.GetVector3Array(), entry.GetArraySize());
    case KV_ARG_VECTOR4_ARRAY:
      return AllFinite(entry.GetVector4Array(), entry.GetArraySize());
    case KV_ARG_MATRIX2_ARRAY:
      return AllFinite(entry.GetMatrix2Array(), entry.GetArraySize());
    case KV_ARG_MATRIX3_ARRAY:
      return AllFinite(entry.GetMatrix3Array(), entry.GetArraySize());
    case KV_ARG_MATRIX4_ARRAY:
      return AllFinite(entry.GetMatrix4Array(), entry.GetArraySize());
    case KV_ARG_TRANSFORM_ARRAY:
      return AllFinite(entry.GetTransformArray(), entry.GetArraySize());
    default:
      return true;
  }
}
}  // namespace

bool KvArgListIsFinite(const KvArgList &args,
                       const std::function<void(const std::string &)> &report) {
  bool finite = true;
  const char *name = "";
  for (long i = 0; i < args.GetSize(); i++) {
    const KvArgType &entry = args.Get(i);
    if (entry.type == KV_ARG_STRING) {
      name = entry.GetString() ? entry.GetString() : "";
    } else if (!EntryIsFinite(entry)) {
      finite = false;
      report(std::string("non-finite value for \"") + name + "\" parameter");
    }
  }
  return finite;
}
