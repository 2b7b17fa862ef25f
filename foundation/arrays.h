// Growable arrays: chained-block lists that never move an element
// (KvInstanceArray), contiguous arrays of pointers and numbers that double
// when full and shrink at half (KvPointerArray, KvPrimitiveArray), and the
// comparator interfaces of sorting.
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

void KvArrayOutOfMemory(const char *location);

template <class T>
class KvInstanceComparator {
 public:
  virtual ~KvInstanceComparator() {}
  // Negative, zero or positive as a sorts before, level with or after b.
  virtual long Compare(const T &a, const T &b) = 0;
  // Told the indices of two elements just before they are exchanged.
  virtual void OnSwap(long, long) {}
};

template <class T>
class KvPointerComparator {
 public:
  virtual ~KvPointerComparator() {}
  virtual long Compare(T a, T b) = 0;
  virtual void OnSwap(long, long) {}
};

// A list kept in a chain of separately allocated blocks.  Growing appends one
// block as large as the whole new size (or the block size, for a small first
// block), so elements never move while the list grows.
// Quicksort with Hoare partitioning on the first entry of the part, looping
// on the right part, over entries 0 .. size - 1 reached through at(i);
// order(a, b) < 0 puts a before b; exchange(i, j) swaps two entries.  The
// downward scan stops at the part's first entry, so an order that is not
// one (a NaN brightness) still ends the sort.
template <class T, class At, class Order, class Exchange>
void KvHoareSort(long size, long first, long last, At at, Order order, Exchange exchange) {
  while (first < last) {
    T pivot(at(first));
    long lo = first - 1, hi = last + 1;
    for (;;) {
      do {
        hi--;
      } while (order(at(hi), pivot) > 0 && hi > first);
      do {
        lo++;
      } while (order(at(lo), pivot) < 0 && lo < size - 1);
      if (lo >= hi)
        break;
      exchange(lo, hi);
    }
    KvHoareSort<T>(size, first, hi, at, order, exchange);
    first = hi + 1;
  }
}

template <class T>
class KvInstanceArray {
 public:
  struct Block {
    long count;
    T *elements;
    Block *next;
  };

  explicit KvInstanceArray(long size = 0, long blockSize = 0)
      : size_(0), blockSize_(blockSize), first_(nullptr) {
    SetSize(size);
  }
  KvInstanceArray(const KvInstanceArray &o) : size_(0), blockSize_(o.blockSize_), first_(nullptr) {
    CopyFrom(o);
  }
  KvInstanceArray &operator=(const KvInstanceArray &o) {
    if (this != &o) {
      SetSize(0);
      blockSize_ = o.blockSize_;
      CopyFrom(o);
    }
    return *this;
  }
  ~KvInstanceArray() { DestroyFrom(first_); }

  long GetSize() const { return size_; }
  long GetBlockSize() const { return blockSize_; }
  const Block *FirstBlock() const { return first_; }

  // Sum of the slot counts of all blocks.
  long GetCapacity() const {
    long cap = 0;
    for (Block *b = first_; b; b = b->next)
      cap += b->count;
    return cap;
  }

  void SetSize(long n) {
    if (n == size_)
      return;
    if (n <= 0) {
      // Drop every block with its elements.
      size_ = 0;
      DestroyFrom(first_);
      first_ = nullptr;
      return;
    }
    if (n > size_) {
      size_ = n;
      long sum = 0;
      Block **link = &first_;
      for (Block *b = first_; b; b = b->next) {
        sum += b->count;
        if (sum >= n)
          return;
        link = &b->next;
      }
      // Append one block: the block size for a small first block, else n.
      long count = (first_ == nullptr && n < blockSize_) ? blockSize_ : n;
      *link = NewBlock(count);
      return;
    }
    // Shrink: keep blocks up to the first one reaching both n and the block size.
    size_ = n;
    long sum = 0;
    for (Block *b = first_; b; b = b->next) {
      sum += b->count;
      if (sum >= n && sum >= blockSize_) {
        DestroyFrom(b->next);
        b->next = nullptr;
        return;
      }
    }
  }

  void Add(const T &value) {
    // Copy first: value may live in this list.
    T copy(value);
    SetSize(size_ + 1);
    (*this)[size_ - 1] = copy;
  }

  T &operator[](long i) { return *Slot(i); }
  const T &operator[](long i) const { return *Slot(i); }

  // Turns the chain into one block of exactly size slots, unless the
  // capacity already equals the size or is below the block size.
  void Compactify() {
    long cap = GetCapacity();
    if (cap == size_ || cap < blockSize_)
      return;
    Block *nb = NewBlock(size_);
    for (long i = 0; i < size_; i++)
      nb->elements[i] = *Slot(i);
    DestroyFrom(first_);
    first_ = nb;
  }

  // Sorts elements first to last inclusive (KvHoareSort).
  void Sort(KvInstanceComparator<T> *cmp, long first, long last) {
    KvHoareSort<T>(
        size_, first, last, [this](long i) -> const T & { return (*this)[i]; },
        [cmp](const T &a, const T &b) { return cmp->Compare(a, b); },
        [this, cmp](long lo, long hi) {
          cmp->OnSwap(lo, hi);
          T tmp((*this)[lo]);
          (*this)[lo] = (*this)[hi];
          (*this)[hi] = tmp;
        });
  }

 private:
  static Block *NewBlock(long count) {
    Block *b = new Block;
    b->count = count;
    b->elements = new T[count > 0 ? count : 1];
    b->next = nullptr;
    return b;
  }
  static void DestroyFrom(Block *b) {
    while (b) {
      Block *next = b->next;
      delete[] b->elements;
      delete b;
      b = next;
    }
  }
  T *Slot(long i) const {
    Block *b = first_;
    while (i >= b->count) {
      i -= b->count;
      b = b->next;
    }
    return &b->elements[i];
  }
  void CopyFrom(const KvInstanceArray &o) {
    SetSize(o.size_);
    for (long i = 0; i < o.size_; i++)
      (*this)[i] = o[i];
  }

  long size_;
  long blockSize_;
  Block *first_;
};

// Contiguous array of trivially copyable elements kept with malloc/realloc.
// Its capacity starts at the minimum capacity, doubles when full, and is cut
// to exactly the count only when the count falls to half the capacity and the
// capacity is at least twice the minimum.
template <class T>
class KvContiguousArray {
  static_assert(std::is_trivially_copyable<T>::value, "elements are moved with realloc");

 public:
  explicit KvContiguousArray(long minCapacity = 10)
      : count_(0), minCapacity_(minCapacity), capacity_(0), data_(nullptr) {}
  KvContiguousArray(const KvContiguousArray &o)
      : count_(0), minCapacity_(o.minCapacity_), capacity_(0), data_(nullptr) {
    CopyFrom(o);
  }
  KvContiguousArray &operator=(const KvContiguousArray &o) {
    if (this != &o) {
      SetSize(0);
      minCapacity_ = o.minCapacity_;
      CopyFrom(o);
    }
    return *this;
  }
  ~KvContiguousArray() { std::free(data_); }

  long GetSize() const { return count_; }
  long GetCapacity() const { return capacity_; }
  long GetMinCapacity() const { return minCapacity_; }
  T *GetData() { return data_; }
  const T *GetData() const { return data_; }

  void SetSize(long m) {
    if (m == count_)
      return;
    if (m <= 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
      count_ = 0;
      return;
    }
    if (m < count_) {
      count_ = m;
      if (2 * m <= capacity_ && capacity_ >= 2 * minCapacity_)
        Reallocate(m);
      return;
    }
    count_ = m;
    if (m > capacity_) {
      long cap;
      if (capacity_ == 0) {
        cap = m > minCapacity_ ? m : minCapacity_;
      } else {
        cap = capacity_;
        while (cap < m)
          cap *= 2;
      }
      Reallocate(cap);
    }
  }

  void Add(T value) {
    SetSize(count_ + 1);
    data_[count_ - 1] = value;
  }

  T &operator[](long i) { return data_[i]; }
  const T &operator[](long i) const { return data_[i]; }

 private:
  void Reallocate(long cap) {
    void *p = std::realloc(data_, sizeof(T) * (size_t)cap);
    if (p == nullptr)
      KvArrayOutOfMemory("KvContiguousArray::SetSize()");
    data_ = static_cast<T *>(p);
    capacity_ = cap;
  }
  void CopyFrom(const KvContiguousArray &o) {
    if (o.count_ <= 0)
      return;
    SetSize(o.count_);
    std::memcpy(static_cast<void *>(data_), o.data_, sizeof(T) * (size_t)o.count_);
  }

  long count_;
  long minCapacity_;
  long capacity_;
  T *data_;
};

// Contiguous array of pointers; it does not own the objects pointed at.
template <class T>
class KvPointerArray : public KvContiguousArray<T> {
  static_assert(std::is_pointer<T>::value, "KvPointerArray holds pointers");

 public:
  explicit KvPointerArray(long minCapacity = 10) : KvContiguousArray<T>(minCapacity) {}
};

// Contiguous array of plain numbers.
template <class T>
class KvPrimitiveArray : public KvContiguousArray<T> {
 public:
  explicit KvPrimitiveArray(long minCapacity = 10) : KvContiguousArray<T>(minCapacity) {}
};
