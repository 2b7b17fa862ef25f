// Hashes of cell keys.
#include "patterns/cellular/cell_cache.h"

#include <cstring>

long KvCellKeyHash(KvVector3 key) {
  char bytes[24];
  std::memcpy(bytes, &key.x, 8);
  std::memcpy(bytes + 8, &key.y, 8);
  std::memcpy(bytes + 16, &key.z, 8);
  return KvByteHash(bytes, 24);
}

long KvCellKeyHash(KvVector2 key) {
  char bytes[16];
  std::memcpy(bytes, &key.x, 8);
  std::memcpy(bytes + 8, &key.y, 8);
  return KvByteHash(bytes, 16);
}
