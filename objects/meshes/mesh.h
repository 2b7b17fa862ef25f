// "mesh": an indexed polygon mesh.  Points, normals and texture vertices sit
// in three shared single-precision arrays (normals in world space, points
// relative to the mesh's anchor: KvFarAnchor of their box, the origin near
// the origin); polygons are split into fans of mesh triangles under the mesh's
// own accelerator.  Parameters: "points", "normals", "textures", "faces"
// (count, sizes, point, normal and texture indices) and "file" (path and
// mesh index of a mesh file).
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/arrays.h"
#include "foundation/ray_triangle.h"
#include "foundation/vector.h"
#include "objects/geometry.h"
#include "objects/meshes/mesh_misses.h"
#include "objects/meshes/mesh_walk.h"
#include "scene/object.h"
#include "scene/ray.h"

class KvCSEADS;
class KvMeshTriangle;

// What a mesh's triangles share while they meet one ray: the ray's
// direction-only part of the triangle test and its rounding to single
// precision (the key of the triangles' miss caches); for a mesh whose
// anchor is not the origin the ray's origin relative to that anchor sits
// with the anchor (KvMesh::farOrigin).
// The first triangle that meets a ray makes it; the others reuse it while
// the ray's origin and direction have the same bits, so a triangle met with
// any other ray (directly, or by another query) makes its own.
struct KvMeshRay {
  // The origin then the direction, as given: the key.
  alignas(16) double key[6];
  // The origin (relative to the anchor) and direction rounded to single
  // precision.
  float rounded[6];
  KvRayShear shear;
  // The ray's place in the mesh's list of missed roundings (KvMeshMisses),
  // 0 until it first misses a triangle, and the list's renumbering it was
  // taken at.
  mutable uint32_t missAt = 0;
  mutable uint32_t missEpoch = 0;
  // The rounding's hash (KvMissHash).
  uint32_t missTag = 0;

  KvMeshRay() { Set(KvRay()); }
  bool IsFor(const KvRay &ray) const {
    static_assert(offsetof(KvRay, direction) == offsetof(KvRay, origin) + 3 * sizeof(double),
                  "the ray's origin and direction lie side by side");
    const char *bits = reinterpret_cast<const char *>(&ray) + offsetof(KvRay, origin);
#if defined(__SSE2__)
    const __m128i *k = reinterpret_cast<const __m128i *>(key);
    __m128i same = _mm_and_si128(
        _mm_and_si128(
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bits)), k[0]),
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bits + 16)), k[1])),
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bits + 32)), k[2]));
    return _mm_movemask_epi8(same) == 0xFFFF;
#else
    return std::memcmp(bits, key, sizeof key) == 0;
#endif
  }
  // From the ray, its origin given in the mesh's anchor's frame: as it is
  // for a mesh anchored at the origin.
  void Set(const KvRay &ray) { Set(ray, ray.origin); }
  void Set(const KvRay &ray, const KvVector3 &o) {
    std::memcpy(key, reinterpret_cast<const char *>(&ray) + offsetof(KvRay, origin), sizeof key);
    const KvVector3 &d = ray.direction;
    rounded[0] = static_cast<float>(o.x);
    rounded[1] = static_cast<float>(o.y);
    rounded[2] = static_cast<float>(o.z);
    rounded[3] = static_cast<float>(d.x);
    rounded[4] = static_cast<float>(d.y);
    rounded[5] = static_cast<float>(d.z);
    shear.SetAnyWay(d);
    missAt = 0;
    missTag = KvMissHash(rounded);
  }
};

inline bool KvMeshMisses::Holds(uint32_t s, const KvMeshRay &ray) const {
  const uint64_t a = at[s];
  if ((a & kEmpty) || (uint32_t)(a >> 32) != ray.missTag)
    return false;
  const float *r = rays + 6 * (size_t)Place(a), *f = ray.rounded;
  return f[3] == r[3] && f[4] == r[4] && f[5] == r[5] && f[0] == r[0] && f[1] == r[1] &&
         f[2] == r[2];
}

inline uint32_t KvMeshMisses::PlaceOf(const KvMeshRay &ray) {
  if (ray.missAt != 0 && ray.missEpoch == epoch)
    return ray.missAt;
  return AddRay(ray);
}

inline void KvMeshMisses::Miss(uint32_t s, const KvMeshRay &ray) {
  const uint32_t p = PlaceOf(ray);
  at[s] = p | (uint64_t)ray.missTag << 32;
}

class KvMesh : public KvObject {
 public:
  explicit KvMesh(KvScene *scene);
  ~KvMesh() override;

  void SetPoints(long n, const KvVector3 *points);
  void SetPoints(long n, const double *xyz);
  void SetPoints(long n, const float *xyz);
  void SetPoints(const KvInstanceArray<KvVector3> &points);
  void SetNormals(long n, const KvVector3 *normals);
  void SetNormals(long n, const double *xyz);
  void SetNormals(long n, const float *xyz);
  void SetNormals(const KvInstanceArray<KvVector3> &normals);
  void SetTextures(long n, const float *st);
  void SetTextures(long n, const double *st);
  void SetTextures(long n, const KvVector2 *st);
  void SetTextures(const KvInstanceArray<KvVector2> &st);
  // Splits nf polygons into fans of triangles; face f uses the next
  // sizes[f] entries of each index array.
  void SetFaces(long nf, const long *sizes, const long *points, const long *normals,
                const long *textures);
  void AddFace(long n, const long *points, const long *normals, const long *textures);
  // Reads mesh `index` of a mesh file into this mesh.
  void Load(const char *path, long index);

  // Point i in world space (rounded to single precision by the first form).
  void GetPoint(long i, float *xyz) const;
  void GetPoint(long i, KvVector3 &p) const { p = KvPlaceWorld(points + 3 * i, anchor); }
  // Point i relative to the anchor, as it is kept.
  KvVector3 GetPlace(long i) const {
    const float *f = points + 3 * i;
    return KvVector3(f[0], f[1], f[2]);
  }
  void GetNormal(long i, float *xyz) const;
  void GetNormal(long i, KvVector3 &n) const {
    const float *f = normals + 3 * i;
    n = KvVector3(f[0], f[1], f[2]);
  }
  void GetTexture(long i, float *st) const;
  void GetTexture(long i, KvVector2 &t) const {
    const float *f = textures + 2 * i;
    t = KvVector2(f[0], f[1]);
  }
  long GetPointCount() const { return np; }
  long GetNormalCount() const { return nn; }
  long GetTextureCount() const { return nt; }
  long GetTriangleCount() const { return triangles.GetSize(); }
  KvObject *GetTriangle(long i) const { return triangles[i]; }
  // Releases the arrays and the triangles.
  void Clear();

  void Init() override;
  void Xform(const KvTransform &transform) override;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  void Project(KvCamera &camera, KvObject *owner) const override;

  long np = 0;
  long nn = 0;
  long nt = 0;
  // Relative to the anchor.
  float *points = nullptr;
  float *normals = nullptr;
  float *textures = nullptr;
  KvPointerArray<KvObject *> triangles{0};
  KvCSEADS *accel = nullptr;
  KvVector3 boxMin;
  KvVector3 boxMax;
  KvVector3 sphereCenter;
  double sphereRadius = 0.0;
  KvViewMove viewMove;
  // The ray its triangles last met (see KvMeshRay).
  KvMeshRay rayShare;
  // The triangles' miss caches, a slot each.
  KvMeshMisses misses;
  // The walk over the accelerator's table with the triangles' corners at
  // hand, made for the table it was last tried with (see mesh_walk.h).
  KvMeshWalk walk;
  const void *walkTried = nullptr;
  // The point indices of the triangles as Init() read their corners, three
  // per triangle in list order, kept from Init() until the walk is made
  // (see KvMeshCornerSource); null when the triangles do not lie evenly in
  // one block, or the points have changed since.
  uint32_t *initIndices = nullptr;
  long initCount = 0;
  void FreeInitIndices() {
    delete[] initIndices;
    initIndices = nullptr;
  }
  // The points' anchor (KvFarAnchor of their box), and whether it is not
  // the origin: the ray tests of a mesh anchored at the origin take the
  // ray's origin as it is, with nothing worked out or read for the anchor
  // (and the fields they read lie as they did before there was one).
  KvVector3 anchor;
  bool anchorFar = false;
  // The shared ray's origin relative to a far anchor.
  KvVector3 farOrigin;
  // Makes the shared ray's values for this ray, in the anchor's frame.
  void ShareRay(const KvRay &ray) {
    if (!anchorFar) {
      rayShare.Set(ray);
      return;
    }
    farOrigin = ray.origin - anchor;
    rayShare.Set(ray, farOrigin);
  }
  // The origin the corner tests take, in the anchor's frame (Far:
  // anchorFar).
  template <bool Far>
  const KvVector3 &RayOrigin(const KvRay &ray) const {
    return Far ? farOrigin : ray.origin;
  }

 private:
  // Stores n transformed points (or normals) given as x, y, z by at(i, k).
  template <class F>
  void StorePoints(long n, F at);
  // Writes n world points, given by at(i), relative to the anchor of their
  // box (made the mesh's anchor) into data.
  template <class F>
  void PlacePoints(long n, F at, float *data);
  // Takes a as the anchor, and sets the shared ray again in its frame.
  void SetAnchor(const KvVector3 &a);
  template <class F>
  void StoreNormals(long n, F at);
  template <class F>
  void StoreTextures(long n, F at);
  bool ValidIndices() const;
  // The lowest index any triangle names and the highest of each array, kept
  // as AddFace() makes the triangles (the only place their indices are set):
  // ValidIndices() compares them with the arrays' sizes instead of passing
  // over every triangle.
  long lowestIndex = 0;
  long highestPoint = -1;
  long highestNormal = -1;
  long highestTexture = -1;
  // Takes n entries of each index array into the range.
  void CountIndices(long n, const long *p, const long *q, const long *r);
  // The fan of triangles of a face, its indices already counted.
  void AddFan(long n, const long *p, const long *q, const long *r);

  // The triangles' storage: blocks in which the triangles are made in
  // place, one after another in the order of the list; Clear() ends them in
  // that order.
  struct TriangleBlock {
    void *memory;
    long capacity;
    long used;
  };
  std::vector<TriangleBlock> triangleBlocks;
  // A new triangle in the last block (a new block when it is full).
  KvMeshTriangle *NewTriangle();
  // Room for n more triangles in one block; false when it cannot be had
  // (NewTriangle() then makes smaller blocks as it goes).
  bool ReserveTriangles(long n);
  void FreeTriangles();
};

// Asks the system to back the whole 2 MiB pages within [memory, memory +
// bytes) with large pages, before they are first written: the walk reads
// the mesh's triangles and listings at random, and a page-table walk per
// read costs as much as the read.  Only a hint.
void KvAdviseLargePages(void *memory, size_t bytes);

class KvMeshFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
