// "nurbs": knots, span search and basis through the shared B-spline
// functions, evaluation, Init with the chosen engine, the texture map,
// KvDefaultKnotVector and the factory.
#include "objects/parametric/nurbs.h"

#include <cstring>
#include <new>

#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "objects/parametric/nurbs_basis.h"
#include "objects/parametric/spline_params.h"
#include "objects/parametric/trimmer.h"
#include "scene/registry.h"

namespace {

// size + degree + 1 when it is a count of knots that can be held, else -1.
int64_t KnotCount(long size, long degree) {
  if (size <= 0 || degree < 0 || size > (long(1) << 40) || degree > (long(1) << 40))
    return -1;
  return int64_t(size) + degree + 1;
}

double *CopyKnots(const double *given, int64_t count) {
  if (!given || count <= 0)
    return nullptr;
  double *knots = new (std::nothrow) double[static_cast<size_t>(count)];
  if (!knots) {
    KvReportError("out of memory", "KvNURBS::SetKnots()", 1);
    return nullptr;
  }
  std::memcpy(knots, given, sizeof(double) * static_cast<size_t>(count));
  return knots;
}

}  // namespace

void KvDefaultKnotVector(long n, long p, double *knots) {
  if (n < 0 || p < 0)
    return;
  for (long i = 0; i <= p; i++)
    knots[i] = 0.0;
  for (long i = n; i <= n + p; i++)
    knots[i] = 1.0;
  for (long i = p + 1; i <= n - 1; i++)
    knots[i] = double(i - p) / double(n - p);
}

KvNURBS::KvNURBS(KvScene *scene) : KvSplineSurface(scene) {}

KvNURBS::~KvNURBS() {
  delete[] knotsU;
  delete[] knotsV;
}

void KvNURBS::SetDegree(long du, long dv) {
  degreeU = du;
  degreeV = dv;
  Check();
}

void KvNURBS::SetKnots(const double *u, const double *v) {
  delete[] knotsU;
  delete[] knotsV;
  knotCountU = KnotCount(sizeU, degreeU);
  knotCountV = KnotCount(sizeV, degreeV);
  knotsU = CopyKnots(u, knotCountU);
  knotsV = CopyKnots(v, knotCountV);
  Check();
}

void KvNURBS::PointsChanged() { Check(); }

void KvNURBS::Check() {
  usable = points && pointCount == PointCount(sizeU, sizeV) && knotsU && knotsV &&
           knotCountU == KnotCount(sizeU, degreeU) && knotCountV == KnotCount(sizeV, degreeV) &&
           KvKnotRangeIsOpen(knotsU, sizeU, degreeU) && KvKnotRangeIsOpen(knotsV, sizeV, degreeV);
  if (!usable)
    Disengage();
}

long KvNURBS::UFindSpan(double u) const {
  return usable ? KvFindKnotSpan(knotsU, sizeU, degreeU, u) : 0;
}

long KvNURBS::VFindSpan(double v) const {
  return usable ? KvFindKnotSpan(knotsV, sizeV, degreeV, v) : 0;
}

void KvNURBS::UBasisFuns(long span, double u, double *N) const {
  if (usable && span >= degreeU && span < sizeU)
    KvBasisValues(knotsU, degreeU, span, u, N);
}

void KvNURBS::VBasisFuns(long span, double v, double *N) const {
  if (usable && span >= degreeV && span < sizeV)
    KvBasisValues(knotsV, degreeV, span, v, N);
}

void KvNURBS::Stop() {
  Disengage();
  Release(engine1);
  Release(engine2);
}

void KvNURBS::Init() {
  if (trimmer && trimmer->HasBoundingBox()) {
    // The region only ever shrinks to the trimmer's box.
    double b[4];
    trimmer->BoundingBox(b[0], b[1], b[2], b[3]);
    for (int k = 0; k < 2; k++)
      if (b[k] > region[k])
        region[k] = static_cast<float>(b[k]);
    for (int k = 2; k < 4; k++)
      if (b[k] < region[k])
        region[k] = static_cast<float>(b[k]);
  }
  if (!usable) {
    Stop();
    return;
  }
  if (caching) {
    Release(engine2);
    Engage(engine1);
  } else {
    Release(engine1);
    Engage(engine2);
  }
}

bool KvNURBS::LocalPoint(double u, double v, KvVector3 &point) const {
  if (!usable) {
    return false;
  }
  if (u > knotsU[sizeU])
    u = knotsU[sizeU];
  if (v > knotsV[sizeV])
    v = knotsV[sizeV];
  const long su = KvFindKnotSpan(knotsU, sizeU, degreeU, u);
  const long sv = KvFindKnotSpan(knotsV, sizeV, degreeV, v);
  double nu[KV_NURBS_MAX_ORDER], nv[KV_NURBS_MAX_ORDER];
  KvBasisValues(knotsU, degreeU, su, u, nu);
  KvBasisValues(knotsV, degreeV, sv, v, nv);
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
  const KvVector4 *first = points + (su - degreeU) + (sv - degreeV) * sizeU;
  for (long l = 0; l <= degreeV; l++) {
    const KvVector4 *row = first + l * sizeU;
    double tx = 0.0, ty = 0.0, tz = 0.0, tw = 0.0;
    for (long k = 0; k <= degreeU; k++) {
      tx += nu[k] * row[k].x;
      ty += nu[k] * row[k].y;
      tz += nu[k] * row[k].z;
      tw += nu[k] * row[k].w;
    }
    x += nv[l] * tx;
    y += nv[l] * ty;
    z += nv[l] * tz;
    w += nv[l] * tw;
  }
  if (rational) {
    const double inverse = 1.0 / w;
    x *= inverse;
    y *= inverse;
    z *= inverse;
  }
  point = KvVector3(x, y, z);
  return true;
}

void KvNURBS::tUVParametrize(double u, double v, double &s, double &t) const {
  if (usable) {
    u = (u - knotsU[degreeU]) / (knotsU[sizeU] - knotsU[degreeU]);
    v = (v - knotsV[degreeV]) / (knotsV[sizeV] - knotsV[degreeV]);
  }
  TextureCorners(u, v, s, t);
}

KvObject *KvNURBSFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvNURBSFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvNURBS *surface = new KvNURBS(scene);
  KvSplineParams common(args, surface);
  long degree[2] = {3, 3};
  const double *knots[2] = {nullptr, nullptr};
  long knotCount[2] = {0, 0};
  bool regionGiven = false;
  args.Walk([&](const char *name, long i) -> long {
    long a;
    if (KvParameterIs(name, "region"))
      regionGiven = true;
    if (KvParameterIs(name, "caching")) {
      if (common.Int(i, a)) {
        surface->SetCaching(a != 0 ? 1 : 0);
        return i + 2;
      }
      args.ReportType(name);
      return i + 1;
    }
    if (KvParameterIs(name, "degree")) {
      if (common.Ints(i, degree[0], degree[1]))
        return i + 3;
      args.Report("wrong types for \"degree\" parameter");
      return i + 1;
    }
    if (KvParameterIs(name, "knots")) {
      if (args.AllOfKind(i + 1, 2, KV_ARG_FLOAT_ARRAY)) {
        for (int d = 0; d < 2; d++) {
          knots[d] = args.Get(i + 1 + d).GetFloatArray();
          knotCount[d] = args.Get(i + 1 + d).GetArraySize();
        }
        return i + 3;
      }
      args.Report("wrong types for \"knots\" parameter");
      return i + 1;
    }
    return common.Read(name, i);
  });
  common.CheckPoints();
  const long sizes[2] = {common.sizeU, common.sizeV};
  const char *const direction[2] = {"u", "v"};
  bool knotsFit[2];
  for (int d = 0; d < 2; d++) {
    knotsFit[d] =
        static_cast<__int128>(knotCount[d]) == static_cast<__int128>(sizes[d]) + degree[d] + 1;
    if (!knotsFit[d])
      args.Report(KvFormatMessage("wrong knots array size for the %s parameter", direction[d]));
  }
  // What would make the span search or the basis leave their arrays is
  // refused here: degrees outside 0 to 63, too few points for the degree,
  // knots that decrease; and knots whose parameter range is a single value,
  // which leave nothing to show.
  if (sizes[0] != 0 && sizes[1] != 0)
    for (int d = 0; d < 2; d++) {
      if (degree[d] < 0 || degree[d] > KV_NURBS_MAX_DEGREE)
        args.Report(KvFormatMessage("degree out of range for the %s parameter", direction[d]));
      else if (sizes[d] <= degree[d])
        args.Report(
            KvFormatMessage("too few points for the degree of the %s parameter", direction[d]));
      else if (knotsFit[d] && !KvKnotVectorUsable(knots[d], sizes[d], degree[d]))
        args.Report(KvFormatMessage("decreasing knots for the %s parameter", direction[d]));
      else if (knotsFit[d] && !KvKnotRangeIsOpen(knots[d], sizes[d], degree[d]))
        args.Report(
            KvFormatMessage("no knot span of non-zero length for the %s parameter", direction[d]));
    }
  common.StorePoints();
  surface->SetDegree(degree[0], degree[1]);
  if (knotsFit[0] && knotsFit[1])
    surface->SetKnots(knots[0], knots[1]);
  // The default region is (0, 0)-(1, 1) in knot values: knots that run
  // past it (whole-number knots, say) leave the rest of the surface undrawn.
  if (!regionGiven && surface->IsUsable()) {
    const double *ku = surface->GetKnotsU(), *kv = surface->GetKnotsV();
    const double u0 = ku[degree[0]], u1 = ku[sizes[0]];
    const double v0 = kv[degree[1]], v1 = kv[sizes[1]];
    if (u0 < 0.0 || u1 > 1.0 || v0 < 0.0 || v1 > 1.0)
      args.Warn(KvFormatMessage(
                    "\"region\" left at (0, 0)-(1, 1) draws part of the knot range "
                    "(%g, %g)-(%g, %g): give \"region\" that range to draw the whole surface",
                    u0, v0, u1, v1)
                    .c_str());
  }
  return surface;
}

KV_FACTORY_MAKER(KvNURBSFactory, KvObjectFactory)
