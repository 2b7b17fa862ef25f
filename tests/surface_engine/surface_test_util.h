// Test surfaces of the surface-engine tests: analytic parametric surfaces
// that count their evaluations, optionally trimmed or displaced.
#pragma once

#include <cmath>
#include <functional>

#include "materials/material.h"
#include "scene/node.h"
#include "scene/object.h"

namespace kvse {

// A parametric surface given by a point function, with an optional trimming
// test, start grid and domain.
class FunctionSurface : public KvObject {
 public:
  using PointFn = std::function<KvVector3(double, double)>;
  FunctionSurface(KvScene *scene, PointFn f) : KvObject(scene), point(std::move(f)) {}

  unsigned char IsSurface() const override { return 1; }
  void Init() override { inits++; }
  void Xform(const KvTransform &) override { xforms++; }
  void BoundingBox(double &u0, double &v0, double &u1, double &v1) override {
    u0 = domain[0];
    v0 = domain[1];
    u1 = domain[2];
    v1 = domain[3];
  }
  using KvObject::BoundingBox;
  unsigned char IsContaining(double u, double v) const override {
    return keep ? (keep(u, v) ? 1 : 0) : 1;
  }
  using KvObject::IsContaining;
  void Parametrize(double u, double v, KvNode &node) const override {
    parametrizes++;
    node.point = point(u, v);
    node.geometricPoint = node.point;
    node.u = u;
    node.v = v;
  }
  void PParametrize(double u, double v, KvVector3 &p) const override {
    pparametrizes++;
    p = point(u, v);
  }
  void Tessellation(long &nu_, long &nv_) const override {
    nu_ = nu;
    nv_ = nv;
  }

  PointFn point;
  std::function<bool(double, double)> keep;
  double domain[4] = {0, 0, 1, 1};
  long nu = 1, nv = 1;
  mutable long parametrizes = 0, pparametrizes = 0;
  long inits = 0, xforms = 0;
};

// A surface that keeps the base answer of IsContaining (u, v): false.
class UntrimmedBase : public KvObject {
 public:
  using KvObject::KvObject;
  unsigned char IsSurface() const override { return 1; }
};

// Lifts every point by amplitude * sin(3u + 2v + 0.5) along z.
class LiftMaterial : public KvMaterial {
 public:
  LiftMaterial(KvScene *scene, double a) : KvMaterial(scene), amplitude(a) {}
  using KvMaterial::Displace;
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override {
    p.z += Lift(node.u, node.v);
    return p;
  }
  unsigned char IsDisplaced() override { return 1; }
  using KvMaterial::IsDisplaced;
  double Lift(double u, double v) const { return amplitude * std::sin(3 * u + 2 * v + 0.5); }
  double amplitude;
};

inline KvVector3 Plane(double u, double v) { return KvVector3(u, v, 0.0); }

// The unit sphere with poles at v = 0 and v = 1.
inline KvVector3 Globe(double u, double v) {
  double a = 2 * M_PI * u, b = M_PI * v;
  return KvVector3(std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), -std::cos(b));
}

}  // namespace kvse
