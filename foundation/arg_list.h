// Ordered list of parameter values, read by every factory as alternating
// name and value entries.  Elements live in chained blocks and never move;
// an index outside the list is a fatal "bad index".
#pragma once

#include <functional>
#include <string>

#include "foundation/arg_type.h"
#include "foundation/arrays.h"

class KvArgList {
 public:
  explicit KvArgList(long size = 0, long blockSize = 0);
  KvArgList(const KvArgList &other);
  KvArgList &operator=(const KvArgList &other);
  ~KvArgList();

  long GetSize() const { return items_.GetSize(); }
  long GetBlockSize() const { return items_.GetBlockSize(); }
  long GetCapacity() const { return items_.GetCapacity(); }
  void SetSize(long n) { items_.SetSize(n); }
  void Reset() { items_.SetSize(0); }
  void Compactify() { items_.Compactify(); }

  void Set(long i, const KvArgType &value);
  const KvArgType &Get(long i) const;
  KvArgType &operator[](long i);
  void Add(const KvArgType &value);
  // The same, taking over what the value owns (an array is not copied).
  void Add(KvArgType &&value);

  // The block chain, for inspecting its layout.
  const KvInstanceArray<KvArgType>::Block *FirstBlock() const { return items_.FirstBlock(); }

 private:
  KvInstanceArray<KvArgType> items_;
};

// The rule every factory family applies to its list: a number that is not
// finite (NaN or infinite) in a float, vector, matrix or transform entry, in
// an array of them or anywhere inside a nested list, is refused.  Each such
// entry is reported as "non-finite value for \"<name>\" parameter", <name>
// being the last text entry before it.  True when the list holds none.
bool KvArgListIsFinite(const KvArgList &args,
                       const std::function<void(const std::string &)> &report);
