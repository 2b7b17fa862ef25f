// "mesh": arrays in world space, fan splitting of the faces, the mesh's own
// accelerator and bounds, and the factory.
#include "objects/meshes/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "accel/cseads.h"
#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "objects/geometry.h"
#include "objects/meshes/mesh_triangle.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/registry.h"

namespace {

// A new array of n floats, or null after "not enough memory".
float *NewFloats(long n, const char *where) {
  float *data = new (std::nothrow) float[n > 0 ? n : 1];
  if (!data)
    KvReportError("not enough memory", where, 1);
  return data;
}

// A negative count is refused with a fault.
bool CountIsValid(long n, const char *where) {
  if (n >= 0)
    return true;
  KvReportError(KvFormatMessage("negative count %ld", n).c_str(), where, 1);
  return false;
}

}  // namespace

KvMesh::KvMesh(KvScene *scene) : KvObject(scene) {}

KvMesh::~KvMesh() {
  walk.Free();
  delete accel;
  // Clear() reads the accelerator's table to keep the walk from being made
  // again.
  accel = nullptr;
  Clear();
}

void KvMesh::Clear() {
  FreeInitIndices();
  delete[] points;
  delete[] normals;
  delete[] textures;
  points = normals = textures = nullptr;
  np = nn = nt = 0;
  SetAnchor(KvVector3());
  // The walk's listings name the triangles; it is made again by Init().
  walk.Free();
  walkTried = accel ? accel->cellTable : nullptr;
  FreeTriangles();
}

namespace {

// Triangles per block when they come one face at a time.
const long kTriangleBlock = 1024;
// A triangle every 16 bytes more than its size, as the heap placed them one
// by one: a stride of whole cache lines would put every triangle's first
// line into a fraction of the cache's sets.
const size_t kTriangleStride = sizeof(KvMeshTriangle) + 16;
static_assert(kTriangleStride % alignof(KvMeshTriangle) == 0, "every triangle aligned");

}  // namespace

void KvAdviseLargePages(void *memory, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t huge = 2u << 20;
  const uintptr_t from = ((uintptr_t)memory + huge - 1) & ~(huge - 1);
  const uintptr_t to = ((uintptr_t)memory + bytes) & ~(huge - 1);
  if (from < to)
    madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

// The blocks come from malloc itself (an aligned allocation of a large
// block is mapped anew each time, where a plain one reuses the heap it was
// freed to).
bool KvMesh::ReserveTriangles(long n) {
  if (!triangleBlocks.empty() && triangleBlocks.back().capacity - triangleBlocks.back().used >= n)
    return true;
  if (n <= 0 || (size_t)n > SIZE_MAX / kTriangleStride)
    return false;
  void *memory = std::malloc(kTriangleStride * (size_t)n);
  if (!memory)
    return false;
  KvAdviseLargePages(memory, kTriangleStride * (size_t)n);
  triangleBlocks.push_back(TriangleBlock{memory, n, 0});
  // Their miss caches too (a hint: NewSlot() grows the store as it must).
  if (n <= UINT32_MAX)
    misses.Reserve((uint32_t)n);
  return true;
}

KvMeshTriangle *KvMesh::NewTriangle() {
  // Out of memory ends the build as a failed new of one triangle would.
  if ((triangleBlocks.empty() || triangleBlocks.back().used == triangleBlocks.back().capacity) &&
      !ReserveTriangles(kTriangleBlock))
    throw std::bad_alloc();
  TriangleBlock &block = triangleBlocks.back();
  void *slot = static_cast<char *>(block.memory) + kTriangleStride * (size_t)block.used;
  const uint32_t cache = misses.NewSlot();
  KvMeshTriangle *triangle = new (slot) KvMeshTriangle(scene, this);
  triangle->slot = cache;
  ++block.used;
  return triangle;
}

void KvMesh::FreeTriangles() {
  // Every triangle of the list lies in a block; they end in list order.
  for (long i = 0; i < triangles.GetSize(); i++)
    triangles[i]->~KvObject();
  triangles.SetSize(0);
  lowestIndex = 0;
  highestPoint = highestNormal = highestTexture = -1;
  for (const TriangleBlock &block : triangleBlocks)
    std::free(block.memory);
  triangleBlocks.clear();
  misses.Free();
}

// n vectors from at(i), each carried by carry(), in a new array of 3n
// floats; null after a refused count or allocation.
template <class F, class G>
static float *CarriedVectors(long n, F at, G carry, const char *where) {
  if (!CountIsValid(n, where))
    return nullptr;
  float *data = NewFloats(3 * n, where);
  if (!data)
    return nullptr;
  for (long i = 0; i < n; i++) {
    KvVector3 v = carry(at(i));
    data[3 * i] = static_cast<float>(v.x);
    data[3 * i + 1] = static_cast<float>(v.y);
    data[3 * i + 2] = static_cast<float>(v.z);
  }
  return data;
}

template <class F>
void KvMesh::PlacePoints(long n, F at, float *data) {
  KvVector3 lo, hi;
  for (long i = 0; i < n; i++) {
    const KvVector3 p = at(i);
    if (i == 0) {
      lo = hi = p;
      continue;
    }
    lo = KvVector3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
    hi = KvVector3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
  }
  SetAnchor(KvFarAnchor(lo, hi));
  for (long i = 0; i < n; i++)
    KvPlaceRelative(data + 3 * i, at(i), anchor);
}

void KvMesh::SetAnchor(const KvVector3 &a) {
  anchor = a;
  anchorFar = !(a == KvVector3());
  ShareRay(KvRay());
}

template <class F>
void KvMesh::StorePoints(long n, F at) {
  const KvTransform *t = GetLCS();
  if (!CountIsValid(n, "KvMesh::SetPoints()"))
    return;
  float *data = NewFloats(3 * n, "KvMesh::SetPoints()");
  if (!data)
    return;
  PlacePoints(
      n, [&](long i) { return KvMapPoint(t, at(i)); }, data);
  FreeInitIndices();
  delete[] points;
  points = data;
  np = n;
}

template <class F>
void KvMesh::StoreNormals(long n, F at) {
  KvNormalMatrix m(GetLCS());
  float *data = CarriedVectors(
      n, at, [&m](const KvVector3 &v) { return m.Apply(v); }, "KvMesh::SetNormals()");
  if (!data)
    return;
  delete[] normals;
  normals = data;
  nn = n;
}

template <class F>
void KvMesh::StoreTextures(long n, F at) {
  if (!CountIsValid(n, "KvMesh::SetTextures()"))
    return;
  float *data = NewFloats(2 * n, "KvMesh::SetTextures()");
  if (!data)
    return;
  for (long i = 0; i < n; i++) {
    KvVector2 st = at(i);
    data[2 * i] = static_cast<float>(st.x);
    data[2 * i + 1] = static_cast<float>(st.y);
  }
  delete[] textures;
  textures = data;
  nt = n;
}

void KvMesh::SetPoints(long n, const KvVector3 *p) {
  StorePoints(n, [p](long i) { return p[i]; });
}
void KvMesh::SetPoints(long n, const double *xyz) {
  StorePoints(n, [xyz](long i) { return KvVector3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]); });
}
void KvMesh::SetPoints(long n, const float *xyz) {
  StorePoints(n, [xyz](long i) { return KvVector3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]); });
}
void KvMesh::SetPoints(const KvInstanceArray<KvVector3> &p) {
  StorePoints(p.GetSize(), [&p](long i) { return p[i]; });
}
void KvMesh::SetNormals(long n, const KvVector3 *v) {
  StoreNormals(n, [v](long i) { return v[i]; });
}
void KvMesh::SetNormals(long n, const double *xyz) {
  StoreNormals(n, [xyz](long i) { return KvVector3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]); });
}
void KvMesh::SetNormals(long n, const float *xyz) {
  StoreNormals(n, [xyz](long i) { return KvVector3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]); });
}
void KvMesh::SetNormals(const KvInstanceArray<KvVector3> &v) {
  StoreNormals(v.GetSize(), [&v](long i) { return v[i]; });
}
void KvMesh::SetTextures(long n, const float *st) {
  StoreTextures(n, [st](long i) { return KvVector2(st[2 * i], st[2 * i + 1]); });
}
void KvMesh::SetTextures(long n, const double *st) {
  StoreTextures(n, [st](long i) { return KvVector2(st[2 * i], st[2 * i + 1]); });
}
void KvMesh::SetTextures(long n, const KvVector2 *st) {
  StoreTextures(n, [st](long i) { return st[i]; });
}
void KvMesh::SetTextures(const KvInstanceArray<KvVector2> &st) {
  StoreTextures(st.GetSize(), [&st](long i) { return st[i]; });
}

void KvMesh::AddFace(long n, const long *p, const long *q, const long *r) {
  // The fan's triangles name every index of the face (counted before they
  // are made, so a triangle is never left out of the range).
  if (n >= 3)
    CountIndices(n, p, q, r);
  AddFan(n, p, q, r);
}

void KvMesh::CountIndices(long n, const long *p, const long *q, const long *r) {
  // A negative index leaves the sign bit in the union of all bits.
  long bits = lowestIndex, hp = highestPoint, hn = highestNormal, ht = highestTexture;
  for (long j = 0; j < n; j++) {
    bits |= p[j] | q[j] | r[j];
    hp = std::max(hp, p[j]);
    hn = std::max(hn, q[j]);
    ht = std::max(ht, r[j]);
  }
  lowestIndex = bits < 0 ? -1 : 0;
  highestPoint = hp;
  highestNormal = hn;
  highestTexture = ht;
}

void KvMesh::AddFan(long n, const long *p, const long *q, const long *r) {
  for (long k = 1; k + 1 < n; k++) {
    KvMeshTriangle *triangle = NewTriangle();
    triangle->SetPoints(p[0], p[k], p[k + 1]);
    triangle->SetNormals(q[0], q[k], q[k + 1]);
    triangle->SetTextures(r[0], r[k], r[k + 1]);
    triangle->SetMaterial(GetMaterial());
    triangles.Add(triangle);
  }
}

void KvMesh::SetFaces(long nf, const long *sizes, const long *p, const long *q, const long *r) {
  // One block for the triangles of the faces up to the first refused one
  // (without it, they go into blocks of their own as they come).
  long count = 0;
  for (long f = 0; f < nf && sizes[f] >= 0; f++)
    count += sizes[f] > 2 ? sizes[f] - 2 : 0;
  if (count > 0)
    ReserveTriangles(count);
  long e = 0;
  for (long f = 0; f < nf; f++) {
    // A negative size would step back through the index arrays.
    if (sizes[f] < 0) {
      KvReportError("negative face size", "KvMesh::SetFaces()", 1);
      return;
    }
    AddFace(sizes[f], p + e, q + e, r + e);
    e += sizes[f];
  }
}

void KvMesh::GetPoint(long i, float *xyz) const {
  KvVector3 p;
  GetPoint(i, p);
  xyz[0] = static_cast<float>(p.x);
  xyz[1] = static_cast<float>(p.y);
  xyz[2] = static_cast<float>(p.z);
}
void KvMesh::GetNormal(long i, float *xyz) const {
  std::memcpy(xyz, normals + 3 * i, 3 * sizeof(float));
}
void KvMesh::GetTexture(long i, float *st) const {
  std::memcpy(st, textures + 2 * i, 2 * sizeof(float));
}

bool KvMesh::ValidIndices() const {
  // Every index of every triangle within its array.
  return lowestIndex >= 0 && highestPoint < np && highestNormal < nn && highestTexture < nt;
}

void KvMesh::Init() {
  FreeInitIndices();
  // Each array is required, and at least one face of three corners; the
  // report names what is missing.
  if (np == 0 || nn == 0 || nt == 0 || triangles.GetSize() == 0) {
    std::string text = "invalid mesh description: no";
    const char *names[3] = {"\"points\"", "\"normals\"", "\"textures\""};
    const bool missing[3] = {np == 0, nn == 0, nt == 0};
    const char *sep = " ";
    for (int k = 0; k < 3; k++)
      if (missing[k]) {
        text += sep;
        text += names[k];
        sep = ", no ";
      }
    if (triangles.GetSize() == 0) {
      text += sep;
      text += "face of three or more corners";
    }
    KvReportError(text.c_str(), "KvMesh::Init()", 1);
    return;
  }
  // No triangle may read outside an array.
  if (!ValidIndices()) {
    KvReportError("invalid mesh description: index outside its array", "KvMesh::Init()", 1);
    return;
  }
  // The shared ray names the anchor's frame the points may have left.
  ShareRay(KvRay());
  // Each triangle's box is asked right after its Init(), while the triangle
  // is at hand, instead of in a pass of the accelerator's own; the
  // accelerator takes the array over.
  const long count = triangles.GetSize();
  KvVector3 *boxes = static_cast<KvVector3 *>(std::malloc(sizeof(KvVector3) * 2 * (size_t)count));
  // So are the point indices the corners were read by, for the walk's
  // listings, while the triangles lie evenly in one block.
  const char *first = reinterpret_cast<const char *>(triangles[0]);
  uint32_t *indices =
      (uint64_t)np <= UINT32_MAX ? new (std::nothrow) uint32_t[3 * (size_t)count] : nullptr;
  for (long i = 0; i < count; i++) {
    KvMeshTriangle *t = static_cast<KvMeshTriangle *>(triangles[i]);
    t->Init();
    if (boxes)
      t->BoundingBox(boxes[2 * i], boxes[2 * i + 1]);
    if (indices) {
      if (reinterpret_cast<const char *>(t) != first + kTriangleStride * (size_t)i) {
        delete[] indices;
        indices = nullptr;
        continue;
      }
      for (int k = 0; k < 3; k++)
        indices[3 * i + k] = (uint32_t)t->pointIndex[k];
    }
  }
  initIndices = indices;
  initCount = count;
  // The triangles' own boxes in double, before the accelerator takes them.
  KvVector3 exactMin, exactMax;
  bool none = true;
  for (long i = 0; i < count; i++) {
    KvVector3 a, b;
    if (boxes) {
      a = boxes[2 * i];
      b = boxes[2 * i + 1];
    } else {
      triangles[i]->BoundingBox(a, b);
    }
    KvGrowBox(a, b, exactMin, exactMax, none);
  }
  // The walk reads the table and the corners the triangles had.
  walk.Free();
  walkTried = nullptr;
  delete accel;
  accel = new KvCSEADS();
  accel->flatAxisFreesCells = false;
  accel->Build(scene, triangles, boxes, 3, 4, 1);
  // Without a flat table no walk is made to read the indices.
  if (!accel->cellTable)
    FreeInitIndices();
  boxMin = accel->boxMin;
  boxMax = accel->boxMax;
  // Far from the origin the accelerator's float box is coarser than the
  // mesh: the triangles' own box there.
  KvKeepFarBox(exactMin, exactMax, boxMin, boxMax);
  sphereCenter = (boxMin + boxMax) * 0.5;
  double r2 = 0.0;
  for (long i = 0; i < np; i++) {
    KvVector3 p;
    GetPoint(i, p);
    double d2 = (p - sphereCenter).SqLength();
    if (d2 > r2)
      r2 = d2;
  }
  sphereRadius = std::sqrt(r2);
}

void KvMesh::Xform(const KvTransform &transform) {
  if (!viewMove.First(scene))
    return;
  FreeInitIndices();
  // Each point is read whole before it is written again.
  const KvVector3 old = anchor;
  PlacePoints(
      np, [&](long i) { return transform.Point(KvPlaceWorld(points + 3 * i, old)); }, points);
  KvNormalMatrix m(&transform);
  for (long i = 0; i < nn; i++) {
    KvVector3 v;
    GetNormal(i, v);
    v = m.Apply(v);
    normals[3 * i] = static_cast<float>(v.x);
    normals[3 * i + 1] = static_cast<float>(v.y);
    normals[3 * i + 2] = static_cast<float>(v.z);
  }
  Init();
}

unsigned char KvMesh::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (!accel)
    return 0;
  // The walk is made once for each table the accelerator makes; it answers
  // as the accelerator does (see mesh_walk.cpp).
  if (walk.IsFor(*accel))
    return walk.Nearest(*this, ray, node, tmin, tmax) ? 1 : 0;
  if (accel->cellTable && accel->cellTable != walkTried) {
    walkTried = accel->cellTable;
    KvMeshCornerSource source;
    if (initIndices) {
      source.first = reinterpret_cast<const char *>(triangles[0]);
      source.stride = kTriangleStride;
      source.count = initCount;
      source.pointIndex = initIndices;
      source.points = points;
      source.firstSlot = static_cast<KvMeshTriangle *>(triangles[0])->slot;
    }
    walk.Make(*accel, initIndices ? &source : nullptr);
    FreeInitIndices();
    if (walk.IsFor(*accel))
      return walk.Nearest(*this, ray, node, tmin, tmax) ? 1 : 0;
  }
  return accel->Intersect(ray, node, tmin, tmax) ? 1 : 0;
}

unsigned char KvMesh::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (!accel)
    return 0;
  long before = nodes.count;
  accel->Intersect(ray, nodes);
  long added = nodes.count - before;
  return static_cast<unsigned char>(added > 255 ? 255 : added);
}

unsigned char KvMesh::IntersectBox(KvVector3 lower, KvVector3 upper) {
  for (int a = 0; a < 3; a++) {
    double lo = lower[a] > boxMin[a] ? lower[a] : boxMin[a];
    double hi = upper[a] < boxMax[a] ? upper[a] : boxMax[a];
    if (hi < lo)
      return 0;
  }
  return sphereRadius * sphereRadius >= KvBoxDistance2(sphereCenter, lower, upper) ? 1 : 0;
}

unsigned char KvMesh::IntersectSphere(KvVector3 center, double radius) {
  if (radius * radius < KvBoxDistance2(center, boxMin, boxMax))
    return 0;
  double reach = radius + sphereRadius;
  return reach * reach >= (sphereCenter - center).SqLength() ? 1 : 0;
}

void KvMesh::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  lower = boxMin;
  upper = boxMax;
}

void KvMesh::BoundingSphere(KvVector3 &center, double &radius) {
  center = sphereCenter;
  radius = sphereRadius;
}

void KvMesh::Project(KvCamera &camera, KvObject *owner) const {
  for (long i = 0; i < triangles.GetSize(); i++)
    triangles[i]->Project(camera, owner);
}

namespace {

// Face count, sizes and index arrays of "faces" that agree: the count within
// the sizes array, no negative size, the sizes' sum within every index array.
bool FacesFit(const KvObjectArgs &args, long i) {
  long nf = args.Get(i + 1).GetInt();
  const KvArgType &sizes = args.Get(i + 2);
  if (nf < 0 || nf > sizes.GetArraySize())
    return false;
  const long *s = sizes.GetIntArray();
  long room = args.Get(i + 3).GetArraySize();
  for (long k = 4; k <= 5; k++)
    if (args.Get(i + k).GetArraySize() < room)
      room = args.Get(i + k).GetArraySize();
  // Each size is compared with the room left before it is counted, so no
  // sum can wrap around.
  long sum = 0;
  for (long f = 0; f < nf; f++) {
    if (s[f] < 0 || s[f] > room - sum)
      return false;
    sum += s[f];
  }
  return true;
}

}  // namespace

KvObject *KvMeshFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvMeshFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvMesh *mesh = new KvMesh(scene);
  long n = args.Size();
  args.Walk([&](const char *name, long i) -> long {
    static const KvArgType none;
    long kind = i + 1 < n ? args.Kind(i + 1) : long(KV_ARG_NONE);
    const KvArgType &value = i + 1 < n ? args.Get(i + 1) : none;
    if (KvParameterIs(name, "points") || KvParameterIs(name, "normals")) {
      bool isPoints = name[0] == 'p';
      if (kind == KV_ARG_VECTOR3_ARRAY) {
        if (isPoints)
          mesh->SetPoints(value.GetArraySize(), value.GetVector3Array());
        else
          mesh->SetNormals(value.GetArraySize(), value.GetVector3Array());
        return i + 2;
      } else if (kind == KV_ARG_FLOAT_ARRAY) {
        if (isPoints)
          mesh->SetPoints(value.GetArraySize() / 3, value.GetFloatArray());
        else
          mesh->SetNormals(value.GetArraySize() / 3, value.GetFloatArray());
        return i + 2;
      } else {
        args.Report(KvFormatMessage("wrong types for \"%s\" parameter", name));
        return i + 1;
      }
    } else if (KvParameterIs(name, "textures")) {
      if (kind == KV_ARG_VECTOR2_ARRAY) {
        mesh->SetTextures(value.GetArraySize(), value.GetVector2Array());
        return i + 2;
      } else if (kind == KV_ARG_FLOAT_ARRAY) {
        mesh->SetTextures(value.GetArraySize() / 2, value.GetFloatArray());
        return i + 2;
      } else {
        args.Report("wrong types for \"textures\" parameter");
        return i + 1;
      }
    } else if (KvParameterIs(name, "faces")) {
      if (i + 5 < n && kind == KV_ARG_INT && args.AllOfKind(i + 2, 4, KV_ARG_INT_ARRAY) &&
          FacesFit(args, i)) {
        mesh->SetFaces(args.Get(i + 1).GetInt(), args.Get(i + 2).GetIntArray(),
                       args.Get(i + 3).GetIntArray(), args.Get(i + 4).GetIntArray(),
                       args.Get(i + 5).GetIntArray());
        return i + 6;
      } else {
        args.Report("wrong types for \"faces\" parameter");
        return i + 1;
      }
    } else if (KvParameterIs(name, "file")) {
      if (i + 2 < n && kind == KV_ARG_STRING && args.Kind(i + 2) == KV_ARG_INT) {
        const char *path = value.GetString();
        mesh->Load(path ? path : "", args.Get(i + 2).GetInt());
        return i + 3;
      } else {
        args.Report("wrong types for \"file\" parameter");
        return i + 1;
      }
    }
    return -1;
  });
  return mesh;
}

KV_FACTORY_MAKER(KvMeshFactory, KvObjectFactory)
