// Hash functions, the chained name table KvHashTable and the open-addressing
// table KvTHashTable (keys of type long, KvVector2 or KvVector3).
#pragma once

#include <cstdint>

#include "foundation/vector.h"

// The system's string hash over the bytes up to the terminator; 0..2^28-1.
long KvStringHash(const char *text);
// The same over count bytes (0 when count <= 0).
long KvByteHash(const char *bytes, int count);
// The same over the 8 bytes of the double, least significant first.
long KvDoubleHash(double value);
// The same over the 4 bytes of the float.
long KvFloatHash(float value);
// value * 0.616161 truncated toward zero (negative for a negative value).
long KvLongHash(long value);

// One name-to-value record of a KvHashTable bucket.  The name is a private
// copy of the whole name, whatever its length.
class KvHashSymbol {
 public:
  KvHashSymbol(const char *name, long value, long hash);
  ~KvHashSymbol();
  KvHashSymbol(const KvHashSymbol &) = delete;
  KvHashSymbol &operator=(const KvHashSymbol &) = delete;

  const char *GetName() const { return name; }
  long GetValue() const { return value; }

  KvHashSymbol *next;
  char *name;
  long value;
  long hash;
};

// Names to long values through a fixed number of buckets.  A name added twice
// hides its older record until the newer one is removed.
class KvHashTable {
 public:
  explicit KvHashTable(long count);
  ~KvHashTable();
  KvHashTable(const KvHashTable &) = delete;
  KvHashTable &operator=(const KvHashTable &) = delete;

  void AddSymbol(const char *name, long value);
  KvHashSymbol *GetSymbol(const char *name) const;
  void RemSymbol(const char *name);
  void Destroy();
  long GetBucketCount() const { return count_; }

 private:
  long Bucket(long hash) const { return hash % count_; }

  long count_;
  KvHashSymbol **buckets_;
};

// Open addressing with linear probing, at most half full; grows by doubling.
template <class T>
class KvTHashTable {
 public:
  typedef long (*HashFunction)(T);

  KvTHashTable(HashFunction hash, long expected);
  ~KvTHashTable();
  KvTHashTable(const KvTHashTable &) = delete;
  KvTHashTable &operator=(const KvTHashTable &) = delete;

  void AddSymbol(T key, long value);
  // Returns 1 and sets value when the key is present, else 0.
  long GetSymbol(T key, long &value) const;
  void RemSymbol(T key);
  void Expand();

  long GetCapacity() const { return capacity_; }
  long GetCount() const { return count_; }

 private:
  struct Entry {
    T key;
    long value;
  };
  long Home(T key) const;
  long Next(long i) const { return i + 1 == capacity_ ? 0 : i + 1; }
  void Place(Entry *e);  // probe from the home slot to an empty one

  long initialCapacity_;
  long capacity_;
  long count_;
  Entry **slots_;
  HashFunction hash_;
};

extern template class KvTHashTable<long>;
extern template class KvTHashTable<KvVector2>;
extern template class KvTHashTable<KvVector3>;
