// KvMeshMisses: the miss caches of a mesh's triangles, kept by the mesh
// instead of in each triangle.  A triangle's cache is the rounding to single
// precision (origin, then direction) of the last ray that missed it for
// geometric reasons, and a mark that says it holds none.  Here each
// triangle has a word in one compact array (its slot): the place of its
// rounding in a list of the roundings of the rays that missed, the mark,
// and a hash of the rounding.  A ray's rounding is added to the list once,
// when it first misses a triangle, and every triangle it misses takes its
// place.
//
// So a ray that misses a triangle writes one word of eight bytes per
// triangle, and a test whether a triangle's cache holds the ray reads that
// word (and the rounding it names only when the hashes agree), where a
// cache in the triangle would have the triangle's line fetched for each.
//
// The list is compacted when full: only the places some slot names are
// kept, renumbered in their order.  Its room is twice the places the slots
// can name, so a compaction frees at least half of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The hash of a rounding (six floats) the slots keep: roundings that
// compare equal component by component (== on floats) have the same hash;
// a zero of either sign counts as +0.
inline uint32_t KvMissHash(const float r[6]) {
  uint32_t h = 0x9E3779B9u;
  for (int k = 0; k < 6; ++k) {
    uint32_t u;
    const float f = r[k] + 0.0f;
    std::memcpy(&u, &f, sizeof u);
    h = (h ^ u) * 0x01000193u;
    h ^= h >> 15;
  }
  return h;
}

struct KvMeshRay;

class KvMeshMisses {
 public:
  // The mark of a slot whose cache holds no ray (its rounding is kept, as
  // a triangle's fields kept theirs).
  static constexpr uint64_t kEmpty = 0x80000000u;

  KvMeshMisses() = default;
  ~KvMeshMisses() { Free(); }
  KvMeshMisses(const KvMeshMisses &) = delete;
  KvMeshMisses &operator=(const KvMeshMisses &) = delete;

  // A slot for one more triangle, its cache empty with a rounding of
  // zeros (as a new triangle's was); throws std::bad_alloc without memory
  // (the store takes memory only here: tracing rays never allocates).
  uint32_t NewSlot();
  // Room for n more slots made at once; false (a hint only) when it cannot
  // be had.
  bool Reserve(uint32_t n);
  // Forgets every slot and rounding.
  void Free();

  // Whether slot s holds the rounding of the ray (six floats, compared
  // with ==, as the fields were).
  inline bool Holds(uint32_t s, const KvMeshRay &ray) const;
  // The ray missed the triangle of slot s: it holds the ray's rounding.
  inline void Miss(uint32_t s, const KvMeshRay &ray);
  // The triangle of slot s no longer holds a ray.
  void Clear(uint32_t s) { at[s] |= kEmpty; }
  bool IsEmpty(uint32_t s) const { return (at[s] & kEmpty) != 0; }
  void SetEmpty(uint32_t s, bool empty) { at[s] = empty ? at[s] | kEmpty : at[s] & ~kEmpty; }
  // Component k (origin 0 to 2, direction 3 to 5) of the rounding slot s
  // keeps, and a new value for it (the slot then names a rounding of its
  // own with that component changed; its mark stays).
  float Component(uint32_t s, int k) const { return rays[6 * (size_t)Place(at[s]) + k]; }
  void SetComponent(uint32_t s, int k, float value);

  // Per slot: the place (low 31 bits), the mark, and the hash (high 32).
  uint64_t *at = nullptr;
  float *rays = nullptr;  // six floats per place; place 0 holds zeros
  uint32_t *remap = nullptr;  // room for the new numbers of a compaction
  uint32_t slots = 0, slotRoom = 0;
  uint32_t count = 0, room = 0;
  // Counts the renumberings of the list: a ray's place (KvMeshRay::missAt)
  // holds for the count it was taken at.
  uint32_t epoch = 1;

 private:
  static uint32_t Place(uint64_t a) { return (uint32_t)(a & (kEmpty - 1)); }
  // The ray's place in the list, added when it has none.
  inline uint32_t PlaceOf(const KvMeshRay &ray);
  uint32_t AddRay(const KvMeshRay &ray);
  // Adds six floats, compacting a full list first.
  uint32_t Add(const float r[6]);
  void Compact();
};
