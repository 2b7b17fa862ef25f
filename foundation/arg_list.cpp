// Parameter lists with index checks.
#include "foundation/arg_list.h"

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
