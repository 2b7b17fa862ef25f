// Bounded least-recently-used caches of per-cell data.  An entry record
// holds its list links, its cell key and its payload; KvCellCache owns a
// list of entries, most recently used first, and the key table that finds a
// cell's entry.  On a miss below the capacity a new entry goes to the head;
// at the capacity the tail entry takes the new key and stays at the tail, so
// the next miss reuses it again.  The caller fills the payload of every
// entry a miss hands out.
#ifndef VADODURIV_PATTERNS_CELLULAR_CELL_CACHE_H
#define VADODURIV_PATTERNS_CELLULAR_CELL_CACHE_H

#include "foundation/hash_table.h"
#include "foundation/vector.h"

// Links and key of an entry of type E.  Destroying an entry frees it and
// every entry after it and ends the list before it; the entries after it go
// in a loop, so a list of any length needs no deeper stack.
template <class E, class Key>
struct KvCellCacheLinks {
  E *previous = nullptr;
  E *next = nullptr;
  Key key;

 protected:
  KvCellCacheLinks() = default;
  ~KvCellCacheLinks() {
    if (previous)
      previous->next = nullptr;
    E *rest = next;
    next = nullptr;
    while (rest) {
      E *after = rest->next;
      // Detached first, so its own destructor frees nothing more.
      rest->previous = nullptr;
      rest->next = nullptr;
      delete rest;
      rest = after;
    }
  }
  KvCellCacheLinks(const KvCellCacheLinks &) = delete;
  KvCellCacheLinks &operator=(const KvCellCacheLinks &) = delete;
};

// The scale centres of the 3 x 3 x 3 cells around the key, x slowest.
struct KvScalesCache : KvCellCacheLinks<KvScalesCache, KvVector3> {
  KvVector3 centres[27];
};

// Bubble centres in the same order, and the reciprocal of each bubble's
// squared radius.
struct KvBubblesCache : KvCellCacheLinks<KvBubblesCache, KvVector3> {
  KvVector3 centres[27];
  double inverseRadii[27] = {};
};

// One feature point for each of the 27 cells around the key, then for the
// 54 cells of the six layers one cell beyond the block's faces.
struct KvCrackleCache : KvCellCacheLinks<KvCrackleCache, KvVector3> {
  KvVector3 points[81];
};

// One feature point for each of the 9 cells around the key, then for the 12
// cells of the four rows one cell beyond the block's sides.
struct KvCrackleUVCache : KvCellCacheLinks<KvCrackleUVCache, KvVector2> {
  KvVector2 points[21];
};

// The byte hash of a cell key's doubles, in the machine's byte order.
long KvCellKeyHash(KvVector3 key);
long KvCellKeyHash(KvVector2 key);

template <class Key, class Entry>
class KvCellCache {
 public:
  typedef long (*Hasher)(Key);

  // A cache of at most capacity entries (at least 1); no key table until
  // the first Reset or Find.
  KvCellCache(Hasher hash_, long capacity_) : hash(hash_) { SetCapacity(capacity_); }
  ~KvCellCache() { Release(); }
  KvCellCache(const KvCellCache &) = delete;
  KvCellCache &operator=(const KvCellCache &) = delete;

  // Empties the cache and makes a fresh key table for twice the capacity.
  void Reset() {
    Release();
    table = new KvTHashTable<Key>(hash, 2 * capacity);
  }

  // A capacity below 1 keeps one entry.  A lower capacity takes effect at
  // the next miss; the key table grows as a higher one fills it.
  void SetCapacity(long c) { capacity = c < 1 ? 1 : c; }

  // The entry of the key, moved to the head; miss is true when the entry
  // is new or reused and its payload must be filled.
  Entry *Find(const Key &key, bool &miss) {
    if (!table)
      Reset();
    long found;
    if (table->GetSymbol(key, found)) {
      Entry *e = reinterpret_cast<Entry *>(found);
      if (e != head) {
        e->previous->next = e->next;
        if (e->next)
          e->next->previous = e->previous;
        else
          tail = e->previous;
        e->previous = nullptr;
        e->next = head;
        head->previous = e;
        head = e;
      }
      miss = false;
      return e;
    }
    Entry *e;
    if (count < capacity || !tail) {
      count++;
      e = new Entry();
      e->next = head;
      if (head)
        head->previous = e;
      head = e;
      if (!tail)
        tail = e;
    } else {
      e = tail;
      table->RemSymbol(e->key);
    }
    e->key = key;
    table->AddSymbol(key, reinterpret_cast<long>(e));
    miss = true;
    return e;
  }

  Entry *Head() const { return head; }
  Entry *Tail() const { return tail; }
  long Count() const { return count; }
  long Capacity() const { return capacity; }
  const KvTHashTable<Key> *Table() const { return table; }

 private:
  void Release() {
    delete head;
    delete table;
    head = tail = nullptr;
    table = nullptr;
    count = 0;
  }

  Hasher hash;
  KvTHashTable<Key> *table = nullptr;
  Entry *head = nullptr;
  Entry *tail = nullptr;
  long count = 0;
  long capacity = 1;
};

#endif
