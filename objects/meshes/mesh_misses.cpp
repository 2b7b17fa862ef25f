// KvMeshMisses: slots, the list of roundings and its compaction.
#include "objects/meshes/mesh_misses.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "objects/meshes/mesh.h"

namespace {

// The list starts this small, and is compacted rather than grown once it
// holds this many roundings (at least twice what stays after compacting).
constexpr uint32_t kFirstRoom = 1024;
constexpr uint32_t kCompactFrom = 1u << 16;

template <class T>
T *Resized(T *p, size_t n) {
  void *q = std::realloc(p, sizeof(T) * n);
  if (!q)
    throw std::bad_alloc();
  return static_cast<T *>(q);
}

}  // namespace

void KvMeshMisses::Free() {
  std::free(at);
  std::free(rays);
  at = nullptr;
  rays = nullptr;
  slots = slotRoom = count = room = 0;
  ++epoch;
}

uint32_t KvMeshMisses::NewSlot() {
  static const float kZeros[6] = {0, 0, 0, 0, 0, 0};
  if (!rays) {
    rays = Resized(rays, 6 * (size_t)kFirstRoom);
    room = kFirstRoom;
    // Place 0: the zeros a new cache holds.
    std::memcpy(rays, kZeros, sizeof kZeros);
    count = 1;
  }
  if (slots == slotRoom) {
    if (slotRoom >= (uint32_t)kEmpty / 2)
      throw std::bad_alloc();
    const uint32_t grown = slotRoom ? 2 * slotRoom : kFirstRoom;
    at = Resized(at, grown);
    slotRoom = grown;
  }
  at[slots] = kEmpty | (uint64_t)KvMissHash(kZeros) << 32;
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
  if (count == room) {
    if (room >= kCompactFrom)
      Compact();
    if (2 * (size_t)count > room) {
      if (room >= (uint32_t)kEmpty / 2)
        throw std::bad_alloc();
      rays = Resized(rays, 6 * (size_t)room * 2);
      room *= 2;
    }
  }
  std::memcpy(rays + 6 * (size_t)count, r, 6 * sizeof(float));
  return count++;
}

void KvMeshMisses::Compact() {
  // Places some slot names, then their new numbers in their order (place
  // 0 stays); each rounding moves down, never over one not yet moved.
  uint32_t *to = static_cast<uint32_t *>(std::calloc(count, sizeof(uint32_t)));
  if (!to)
    throw std::bad_alloc();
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
  std::free(to);
  count = kept;
  // Places the rays hold are numbered anew.
  ++epoch;
}
