// KvNodeStack: the hit list of an all-hits query, grown by doubling.
#include "foundation/error.h"
#include "scene/node.h"

#include <new>

KvNodeStack::~KvNodeStack() { delete[] nodes; }

void KvNodeStack::SetSize(long n) {
  if (n < 0)
    n = 0;
  if (count != 0) {
    if (n >= capacity) {
      long grown = capacity > 0 ? capacity : 1;
      while (grown < n)
        grown *= 2;
      KvNode *fresh = new (std::nothrow) KvNode[grown];
      if (!fresh) {
        KvReportError("out of memory", "KvNodeStack::SetSize()", 1);
        return;
      }
      for (long i = 0; i < count; ++i)
        fresh[i] = nodes[i];
      delete[] nodes;
      nodes = fresh;
      capacity = grown;
    }
    count = n;
    return;
  }
  // An empty list starts over with room up to the next multiple of four.
  delete[] nodes;
  nodes = nullptr;
  capacity = 0;
  long size = 4 * (n / 4 + 1);
  KvNode *fresh = new (std::nothrow) KvNode[size];
  if (!fresh) {
    KvReportError("out of memory", "KvNodeStack::SetSize()", 1);
    return;
  }
  nodes = fresh;
  capacity = size;
  count = n;
}
