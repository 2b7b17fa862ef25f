// Hash functions and the two hash tables.
#include "foundation/hash_table.h"

#include <cstdlib>
#include <cstring>

namespace {

// The system's string hash: 32-bit wrap-around, arithmetic shift of the top
// nibble.
int32_t HashBytes(const char *bytes, long count) {
  uint32_t h = 0;
  for (long i = 0; i < count; i++) {
    int32_t b = static_cast<int8_t>(bytes[i]);
    h = (h << 4) + static_cast<uint32_t>(b);
    uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      // g >> 24 as a signed value: the sign bit fills the vacated bits.
      uint32_t shifted = (g & 0x80000000u) ? ((g >> 24) | 0xFFFFFF00u) : (g >> 24);
      h = (h ^ shifted) & 0x0FFFFFFFu;
    }
  }
  return static_cast<int32_t>(h);
}

char *CopyName(const char *name) {
  if (name == nullptr)
    name = "";
  size_t n = std::strlen(name);
  char *copy = new char[n + 1];
  std::memcpy(copy, name, n + 1);
  return copy;
}

// Slot of a hash in a table of n slots, in range also for a negative hash.
inline long SlotOf(long hash, long n) {
  long r = hash % n;
  return r < 0 ? r + n : r;
}

}  // namespace

long KvStringHash(const char *text) {
  if (text == nullptr)
    return 0;
  return HashBytes(text, static_cast<long>(std::strlen(text)));
}

long KvByteHash(const char *bytes, int count) {
  if (bytes == nullptr || count <= 0)
    return 0;
  return HashBytes(bytes, count);
}

long KvDoubleHash(double value) {
  unsigned char b[8];
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; i++)
    b[i] = static_cast<unsigned char>(bits >> (8 * i));
  return HashBytes(reinterpret_cast<const char *>(b), 8);
}

long KvFloatHash(float value) {
  unsigned char b[4];
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; i++)
    b[i] = static_cast<unsigned char>(bits >> (8 * i));
  return HashBytes(reinterpret_cast<const char *>(b), 4);
}

long KvLongHash(long value) {
  // Truncation toward zero; |value * 0.616161| always fits in a long.
  return static_cast<long>(static_cast<double>(value) * 0.616161);
}

KvHashSymbol::KvHashSymbol(const char *n, long v, long h)
    : next(nullptr), name(CopyName(n)), value(v), hash(h) {}

KvHashSymbol::~KvHashSymbol() { delete[] name; }

KvHashTable::KvHashTable(long count) : count_(count < 1 ? 1 : count), buckets_(nullptr) {
  buckets_ = new KvHashSymbol *[count_];
  for (long i = 0; i < count_; i++)
    buckets_[i] = nullptr;
}

KvHashTable::~KvHashTable() {
  Destroy();
  delete[] buckets_;
}

void KvHashTable::AddSymbol(const char *name, long value) {
  long h = KvStringHash(name);
  KvHashSymbol *s = new KvHashSymbol(name, value, h);
  long b = Bucket(h);
  s->next = buckets_[b];
  buckets_[b] = s;
}

KvHashSymbol *KvHashTable::GetSymbol(const char *name) const {
  if (name == nullptr)
    name = "";
  long h = KvStringHash(name);
  for (KvHashSymbol *s = buckets_[Bucket(h)]; s; s = s->next)
    if (s->hash == h && std::strcmp(s->name, name) == 0)
      return s;
  return nullptr;
}

void KvHashTable::RemSymbol(const char *name) {
  if (name == nullptr)
    name = "";
  long h = KvStringHash(name);
  KvHashSymbol **link = &buckets_[Bucket(h)];
  for (KvHashSymbol *s = *link; s; link = &s->next, s = s->next) {
    if (s->hash == h && std::strcmp(s->name, name) == 0) {
      *link = s->next;
      delete s;
      return;
    }
  }
}

void KvHashTable::Destroy() {
  for (long i = 0; i < count_; i++) {
    KvHashSymbol *s = buckets_[i];
    while (s) {
      KvHashSymbol *next = s->next;
      delete s;
      s = next;
    }
    buckets_[i] = nullptr;
  }
}

namespace {
inline bool KeyEqual(long a, long b) { return a == b; }
inline bool KeyEqual(const KvVector2 &a, const KvVector2 &b) { return a.x == b.x && a.y == b.y; }
inline bool KeyEqual(const KvVector3 &a, const KvVector3 &b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
}  // namespace

template <class T>
KvTHashTable<T>::KvTHashTable(HashFunction hash, long expected) : count_(0), hash_(hash) {
  long cap = 2 * expected;
  initialCapacity_ = cap < 2 ? 2 : cap;
  capacity_ = initialCapacity_;
  slots_ = new Entry *[capacity_];
  for (long i = 0; i < capacity_; i++)
    slots_[i] = nullptr;
}

template <class T>
KvTHashTable<T>::~KvTHashTable() {
  for (long i = 0; i < capacity_; i++)
    delete slots_[i];
  delete[] slots_;
}

template <class T>
long KvTHashTable<T>::Home(T key) const {
  return SlotOf(hash_(key), capacity_);
}

template <class T>
void KvTHashTable<T>::Place(Entry *e) {
  long i = Home(e->key);
  while (slots_[i])
    i = Next(i);
  slots_[i] = e;
}

template <class T>
void KvTHashTable<T>::AddSymbol(T key, long value) {
  if (2 * count_ >= capacity_)
    Expand();
  Place(new Entry{key, value});
  count_++;
}

template <class T>
long KvTHashTable<T>::GetSymbol(T key, long &value) const {
  long i = Home(key);
  while (slots_[i]) {
    if (KeyEqual(slots_[i]->key, key)) {
      value = slots_[i]->value;
      return 1;
    }
    i = Next(i);
  }
  return 0;
}

template <class T>
void KvTHashTable<T>::RemSymbol(T key) {
  long i = Home(key);
  while (slots_[i] && !KeyEqual(slots_[i]->key, key))
    i = Next(i);
  if (!slots_[i])
    return;
  delete slots_[i];
  slots_[i] = nullptr;
  count_--;
  // Re-insert the rest of the probe run so every key stays reachable.  No
  // growth can happen here: the count only went down.
  for (long j = Next(i); slots_[j]; j = Next(j)) {
    Entry *e = slots_[j];
    slots_[j] = nullptr;
    Place(e);
  }
}

template <class T>
void KvTHashTable<T>::Expand() {
  Entry **old = slots_;
  long oldCap = capacity_;
  capacity_ = 2 * oldCap;
  slots_ = new Entry *[capacity_];
  for (long i = 0; i < capacity_; i++)
    slots_[i] = nullptr;
  for (long i = 0; i < oldCap; i++)
    if (old[i])
      Place(old[i]);
  delete[] old;
}

template class KvTHashTable<long>;
template class KvTHashTable<KvVector2>;
template class KvTHashTable<KvVector3>;
