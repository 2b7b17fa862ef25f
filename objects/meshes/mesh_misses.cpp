// KvMeshMisses: slots, the list of roundings and its compaction.
#include "objects/meshes/mesh_misses.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "objects/meshes/mesh.h"

namespace {

// The list's least room.  Beyond it, the room is kept at twice the places
// the slots can name (one each, and place 0): compacting a full list then
// frees at least half of it, so the list and the buffer compacting uses
// are only ever grown as slots are made, never while rays are traced.
constexpr uint32_t kFirstRoom = 1024;

// The cache of a new slot: zeros, and their hash.
const float kZeros[6] = {0, 0, 0, 0, 0, 0};
const uint32_t kZeroHash = KvMissHash(kZeros);

// p grown to n entries; false (p as it was) without memory.
template <class T>
bool Grow(T *&p, size_t n) {
  void *q = std::realloc(p, sizeof(T) * n);
  if (!q)
    return false;
  p = static_cast<T *>(q);
  return true;
}

}  // namespace

void KvMeshMisses::Free() {
  std::free(at);
  std::free(rays);
  std::free(remap);
  at = nullptr;
  rays = nullptr;
  remap = nullptr;
  slots = slotRoom = count = room = 0;
  ++epoch;
}

bool KvMeshMisses::Reserve(uint32_t n) {
  // Twice the places of every slot stay below the place field's range.
  if (n >= (uint32_t)kEmpty / 4 - slots)
    return false;
  const uint32_t total = slots + n;
  if (total > slotRoom) {
    if (!Grow(at, total))
      return false;
    slotRoom = total;
  }
  const uint32_t need = 2 * (total + 2) > kFirstRoom ? 2 * (total + 2) : kFirstRoom;
  if (room < need) {
    if (!Grow(rays, 6 * (size_t)need) || !Grow(remap, need))
      return false;
    if (room == 0) {
      // Place 0: the zeros a new cache holds.
      std::memcpy(rays, kZeros, sizeof kZeros);
      count = 1;
    }
    room = need;
  }
  return true;
}

uint32_t KvMeshMisses::NewSlot() {
  if (slots == slotRoom || room < 2 * (slots + 3)) {
    // Room for twice as many slots as now, at least for one more.
    const uint32_t more = slots > kFirstRoom ? slots : kFirstRoom;
    if (!Reserve(more) && !Reserve(1))
      throw std::bad_alloc();
  }
  at[slots] = kEmpty | (uint64_t)kZeroHash << 32;
  return slots++;
}

uint32_t KvMeshMisses::AddRay(const KvMeshRay &ray) {
  const uint32_t a = Add(ray.rounded);
  ray.missAt = a;
  ray.missEpoch = epoch;
  return a;
}

void KvMeshMisses::SetComponent(uint32_t s, int k, float value) {
  float r[6];
  std::memcpy(r, rays + 6 * (size_t)Place(at[s]), sizeof r);
  r[k] = value;
  const uint32_t a = Add(r);
  at[s] = a | (at[s] & kEmpty) | (uint64_t)KvMissHash(r) << 32;
}

uint32_t KvMeshMisses::Add(const float r[6]) {
  // The slots name at most slots + 1 places, at most half the room.
  if (count == room)
    Compact();
  std::memcpy(rays + 6 * (size_t)count, r, 6 * sizeof(float));
  return count++;
}

void KvMeshMisses::Compact() {
  // Places some slot names, then their new numbers in their order (place
  // 0 stays); each rounding moves down, never over one not yet moved.
  uint32_t *to = remap;
  std::memset(to, 0, sizeof(uint32_t) * count);
  for (uint32_t s = 0; s < slots; ++s)
    to[Place(at[s])] = 1;
  uint32_t kept = 1;
  for (uint32_t a = 1; a < count; ++a) {
    if (!to[a])
      continue;
    to[a] = kept;
    if (kept != a)
      std::memcpy(rays + 6 * (size_t)kept, rays + 6 * (size_t)a, 6 * sizeof(float));
    ++kept;
  }
  to[0] = 0;
  for (uint32_t s = 0; s < slots; ++s)
    at[s] = (at[s] & ~(kEmpty - 1)) | to[Place(at[s])];
  count = kept;
  // Places the rays hold are numbered anew.
  ++epoch;
}
