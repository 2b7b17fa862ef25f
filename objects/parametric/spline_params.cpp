// The shared parameter scan of the spline surface factories.
#include "objects/parametric/spline_params.h"

#include <cmath>
#include <cstring>

#include "foundation/parameter_name.h"
#include "objects/parametric/spline_surface.h"
#include "scene/scene.h"
#include "surface_engine/surface_split.h"

KvSplineParams::KvSplineParams(const KvObjectArgs &args_, KvSplineSurface *surface_)
    : args(args_), surface(surface_) {}

bool KvSplineParams::Ints(long i, long &a, long &b) const {
  if (!args.AllOfKind(i + 1, 2, KV_ARG_INT))
    return false;
  a = args.Get(i + 1).GetInt();
  b = args.Get(i + 2).GetInt();
  return true;
}

bool KvSplineParams::Int(long i, long &a) const {
  if (!args.AllOfKind(i + 1, 1, KV_ARG_INT))
    return false;
  a = args.Get(i + 1).GetInt();
  return true;
}

long KvSplineParams::Read(const char *name, long i) {
  long a, b;
  if (KvParameterIs(name, "tolerance")) {
    if (args.AllOfKind(i + 1, 3, KV_ARG_FLOAT)) {
      surface->SetTolerance(args.Get(i + 1).GetFloat(), args.Get(i + 2).GetFloat(),
                            args.Get(i + 3).GetFloat());
      return i + 4;
    }
    if (args.AllOfKind(i + 1, 1, KV_ARG_FLOAT)) {
      args.Warn("old \"tolerance\" parameter prototype: remapped");
      double f = args.Get(i + 1).GetFloat();
      surface->SetTolerance(f, 4.0 * f, 0.05);
      return i + 2;
    }
    args.ReportType(name);
    return i + 1;
  }
  if (KvParameterIs(name, "curvature")) {
    if (args.AllOfKind(i + 1, 1, KV_ARG_FLOAT)) {
      surface->SetCurvature(args.Get(i + 1).GetFloat());
      return i + 2;
    }
    args.ReportType(name);
    return i + 1;
  }
  if (KvParameterIs(name, "subdivision")) {
    if (Ints(i, a, b)) {
      if (KvSubdivisionInRange(a, b))
        surface->SetSubdivision(a, b);
      else
        args.ReportValue(name);
      return i + 3;
    }
    args.ReportType(name);
    return i + 1;
  }
  if (KvParameterIs(name, "uniform")) {
    if (Int(i, a)) {
      surface->SetUniform(a != 0 ? 1 : 0);
      return i + 2;
    }
    args.ReportType(name);
    return i + 1;
  }
  if (KvParameterIs(name, "size")) {
    if (Ints(i, sizeU, sizeV))
      return i + 3;
    args.Report("wrong types for \"size\" parameter");
    return i + 1;
  }
  if (KvParameterIs(name, "points")) {
    long kind = i + 1 < args.Size() ? args.Kind(i + 1) : KV_ARG_NONE;
    if (kind == KV_ARG_VECTOR3_ARRAY) {
      points3 = args.Get(i + 1).GetVector3Array();
      count3 = args.Get(i + 1).GetArraySize();
      return i + 2;
    }
    if (kind == KV_ARG_VECTOR4_ARRAY) {
      points4 = args.Get(i + 1).GetVector4Array();
      count4 = args.Get(i + 1).GetArraySize();
      return i + 2;
    }
    args.ReportType(name);
    return i + 1;
  }
  if (KvParameterIs(name, "region")) {
    double r[4];
    surface->BoundingBox(r[0], r[1], r[2], r[3]);
    long next = args.ReadVector2s(i, 2, name, r);
    if (next != i + 1)
      surface->SetRegion(r[0], r[1], r[2], r[3]);
    return next;
  }
  if (KvParameterIs(name, "texture")) {
    float s[4], t[4];
    surface->GetTexture(s, t);
    double c[8];
    for (int k = 0; k < 4; k++) {
      c[2 * k] = s[k];
      c[2 * k + 1] = t[k];
    }
    long next = args.ReadVector2s(i, 4, name, c);
    if (next != i + 1)
      surface->SetTexture(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    return next;
  }
  if (KvParameterIs(name, "trimmer")) {
    if (!Int(i, a)) {
      args.ReportType(name);
      return i + 1;
    }
    KvScene *scene = surface->scene;
    if (scene && a >= 0 && a < scene->GetTrimmerCount())
      surface->SetTrimmer(scene->GetTrimmer(a));
    else
      args.Report(KvFormatMessage("bad trimmer handle %ld for \"trimmer\" parameter", a));
    return i + 2;
  }
  return -1;
}

long KvSplineParams::UsedCount() const { return points4 ? count4 : count3; }

bool KvSplineParams::WeightsPositive() const {
  if (!points4)
    return true;
  int64_t needed = KvSplineSurface::PointCount(sizeU, sizeV);
  for (int64_t k = 0; k < needed && k < count4; k++)
    if (!(points4[k].w > 0.0))
      return false;
  return true;
}

void KvSplineParams::CheckPoints() const {
  if (sizeU == 0 || sizeV == 0)
    args.Report("zero dimensional field");
  if (!KvCountIs(UsedCount(), sizeU, sizeV, 0))
    args.Report("wrong points array size");
  if (!WeightsPositive())
    args.Report("non-positive weight in \"points\" parameter");
}

void KvSplineParams::StorePoints() const {
  surface->SetSize(sizeU, sizeV);
  int64_t needed = KvSplineSurface::PointCount(sizeU, sizeV);
  if (needed <= 0 || UsedCount() < needed || !WeightsPositive())
    return;
  if (points4)
    surface->SetPoints(points4);
  else if (points3)
    surface->SetPoints(points3);
}

bool KvCountIs(long count, long a, long b, long c) {
  return static_cast<__int128>(count) == static_cast<__int128>(a) * b + c;
}
