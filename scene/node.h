// KvNode: the hit record of a ray query, and its shading dispatch to the
// material, the lights' shadow queries, photons and the medium's interior.
// KvNodeStack: the growable list of hits of an all-hits query.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <type_traits>

#include "foundation/vector.h"

class KvScene;
class KvObject;
class KvMaterial;
struct KvPhoton;

class KvNode {
 public:
  // 0 for a ray hit; 1 for a record a pattern builds for a point of space.
  unsigned char flag = 0;
  // Nonzero while u and v still hold what the object hit needs to work
  // them out (see KvDeferUV); ResolveUV() makes them the surface parameters.
  unsigned char uvPending = 0;
  // Nonzero while a shading call runs whose material reads nothing of the
  // shading normal but that its components are finite, on a surface that
  // vouches for that (see KvNode::LightLast): `normal` then still holds
  // the normal as hit, the parametric normal not worked out.
  unsigned char normalPending = 0;
  // The object hit (for a mesh, the mesh triangle); null on a miss.
  KvObject *object = nullptr;
  // Null on a miss or when the object has no material.
  KvMaterial *material = nullptr;
  // Ray parameter of the hit; KvScene::Trace presets it to 1e10.
  double distance = 0.0;
  // Origin of the ray that made the hit.
  KvVector3 origin;
  // Shading position; displacement moves it for the duration of a shading call.
  KvVector3 point;
  // Position on the undisplaced surface; closes the medium's ray segment.
  KvVector3 geometricPoint;
  // Shading normal; shading overwrites it with the parametric normal.
  KvVector3 normal;
  // Normal of the surface as hit.
  KvVector3 geometricNormal;
  double u = 0.0;
  double v = 0.0;
  // Finite-difference steps in u and v.
  double du = 1e-6;
  double dv = 1e-6;
  // Channel of the shading call in progress.
  long channel = 0;
  // Accelerator element hit (KvObject or KvMetaObject) that a ray continued
  // from here must skip; null for the analytic primitives.
  void *primitive = nullptr;

  // Colour seen along the ray at this hit, for the channel.
  KvVector3 &Light(KvScene *scene, KvVector3 &color, long channel);
  // The same, with the coverage (alpha) of the surface.
  KvVector3 &Light(KvScene *scene, KvVector3 &color, double &coverage, long channel);
  // The same for a caller that reads nothing of the record afterwards: where
  // the material reads neither the surface parameters nor the shading
  // normal's value, they are left as the hit made them (a sphere's pending
  // u and v, the normal as hit) and the record keeps them so.
  KvVector3 &LightLast(KvScene *scene, KvVector3 &color, long channel);
  KvVector3 &LightLast(KvScene *scene, KvVector3 &color, double &coverage, long channel);
  // Whether Light of a record without material gives colour 0 at full
  // coverage on the channel and reads no TAG: the path is within the depth
  // cut and in no medium's interior.
  static bool MissShadesClear(KvScene *scene, long channel);
  // Diffuse-only colour, for indirect-light gathering.
  KvVector3 &Diffuse(KvScene *scene, KvVector3 &color, long channel);
  // Part of the light colour that passes through this hit.
  KvVector3 &Shadow(KvScene *scene, KvVector3 light, KvVector3 &result, long channel);
  // A photon reaches this hit.
  void React(KvScene *scene, KvPhoton photon, long channel);
  // The material's radiosity term; the first vector without a material.
  KvVector3 &Radiosity(KvScene *scene, KvVector3 &a, KvVector3 &b);
  // Bumped normal of the hit.
  KvVector3 &Bump(KvScene *scene, KvVector3 &normal);
  // Displaced point of the hit.
  KvVector3 &Displace(KvScene *scene, KvVector3 &point);
  // Lets the material spawn from this hit.
  void Spawn(KvScene *scene);

  // Works out u and v of a hit that left them pending.
  void ResolveUV() {
    if (uvPending)
      ResolvePendingUV();
  }

 private:
  void ResolvePendingUV();
};

// While one lives, a hit may leave its surface parameters pending in the
// record (KvNode::uvPending) instead of working them out.  The shadow walk
// makes one around its trace: most shadow hits are on opaque surfaces whose
// filter reads nothing of the hit, and KvNode::Shadow resolves the record
// where the filter does read it.  A trace's walk reads no surface
// parameters, and records copied in it carry the pending state along.
class KvDeferUV {
 public:
  KvDeferUV() : was_(on) { on = true; }
  // Defers only when `defer` is true; otherwise leaves the setting as it is.
  explicit KvDeferUV(bool defer) : was_(on) { on = was_ || defer; }
  ~KvDeferUV() { on = was_; }
  KvDeferUV(const KvDeferUV &) = delete;
  KvDeferUV &operator=(const KvDeferUV &) = delete;

  static bool on;

 private:
  bool was_;
};

// Copies the bytes of one record into raw storage for one KvNode by 16-byte
// moves: a plain copy or the constructor's own zeroing of the 200 bytes
// compiles to a string move or store, slow to start, and the walk and the
// shading make or copy a record for every cell, node, ray and shadow ray.
inline void KvCopyNodeBytes(void *store, const KvNode &from) {
  static_assert(std::is_trivially_copyable<KvNode>::value && sizeof(KvNode) % 8 == 0,
                "copied as bytes");
  const char *f = reinterpret_cast<const char *>(&from);
  char *to = static_cast<char *>(store);
  size_t i = 0;
#pragma GCC unroll 16
  for (; i + 16 <= sizeof(KvNode); i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(f + i)));
  if (i < sizeof(KvNode))
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to + i),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(f + i)));
}

// KvCopyNodeBytes in 8-byte moves, for a record whose fields were just
// written in 8- and 16-byte pieces (a hit): a 16-byte read that straddles
// two of those stores waits until they reach the cache instead of taking
// their values.
inline void KvCopyNodeWords(KvNode &to, const KvNode &from) {
  static_assert(std::is_trivially_copyable<KvNode>::value && sizeof(KvNode) % 8 == 0,
                "copied as bytes");
  const char *f = reinterpret_cast<const char *>(&from);
  char *t = reinterpret_cast<char *>(&to);
#pragma GCC unroll 32
  for (size_t i = 0; i < sizeof(KvNode); i += 8)
    _mm_storel_epi64(reinterpret_cast<__m128i *>(t + i),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(f + i)));
}

// Writes a fresh record (the bytes a newly made KvNode holds) into `store`,
// raw storage for one KvNode, and returns it: the bytes of a record made
// once.
inline KvNode *KvFreshNode(void *store) {
  static const KvNode fresh;
  KvCopyNodeBytes(store, fresh);
  return static_cast<KvNode *>(store);
}

// Raw storage for one record, made fresh by KvFreshNode on construction.
struct KvFreshNodeStore {
  KvFreshNodeStore() { KvFreshNode(bytes); }
  KvNode &Node() { return *reinterpret_cast<KvNode *>(bytes); }
  alignas(KvNode) unsigned char bytes[sizeof(KvNode)];
};

class KvNodeStack {
 public:
  KvNode *nodes = nullptr;
  long count = 0;
  long capacity = 0;

  KvNodeStack() = default;
  ~KvNodeStack();
  KvNodeStack(const KvNodeStack &) = delete;
  KvNodeStack &operator=(const KvNodeStack &) = delete;

  // Makes the count n; storage grows by doubling and never shrinks.
  void SetSize(long n);
  long GetSize() const { return count; }
  KvNode &operator[](long i) { return nodes[i]; }
  const KvNode &operator[](long i) const { return nodes[i]; }
};
