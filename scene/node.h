// KvNode: the hit record of a ray query, and its shading dispatch to the
// material, the lights' shadow queries, photons and the medium's interior.
// KvNodeStack: the growable list of hits of an all-hits query.
#pragma once

#include "foundation/vector.h"

class KvScene;
class KvObject;
class KvMaterial;
struct KvPhoton;

class KvNode {
 public:
  // 0 for a ray hit; 1 for a record a pattern builds for a point of space.
  unsigned char flag = 0;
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
