// Trimming loop: chaining and flattening of its curves, the grid queries,
// the sample tests against another loop, and the "nurbs-loop" factory.
#include "objects/parametric/nurbs_loop.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "objects/parametric/nurbs_basis.h"
#include "scene/registry.h"

namespace {

const char *const kInitLocation = "KvNURBSLoop::Init()";

}  // namespace

KvNURBSLoop::KvNURBSLoop(KvScene *scene_) : KvTrimmer(scene_) {}

KvNURBSLoop::~KvNURBSLoop() {
  ReleaseCurves();
  delete grid;
}

void KvNURBSLoop::ReleaseCurves() {
  for (long k = 0; k < curveCount; ++k)
    delete curves[k];
  delete[] curves;
  curves = nullptr;
  curveCount = 0;
}

void KvNURBSLoop::SetSize(long n) {
  ReleaseCurves();
  if (n <= 0)
    return;
  curves = new KvNURBSCurve *[n]();
  curveCount = n;
}

void KvNURBSLoop::SetCurve(long i, KvNURBSCurve *curve) {
  if (i < 0 || i >= curveCount) {
    delete curve;
    return;
  }
  delete curves[i];
  curves[i] = curve;
}

void KvNURBSLoop::SetTolerance(double t) { tolerance = t > 2e-8 ? t : 2e-8; }

bool KvNURBSLoop::Split(KvNURBSCurve *curve, unsigned char reversed, double tol,
                        KvInstanceArray<KvVector2> &points) {
  return Split(curve, curve->lower, curve->upper, reversed, tol, points);
}

bool KvNURBSLoop::Split(KvNURBSCurve *curve, double a, double b, unsigned char reversed, double tol,
                        KvInstanceArray<KvVector2> &points) {
  const double L = curve->Length(a, b);
  const double m = (a + b) * 0.5;
  // A short piece, one whose length is not a number, or one too narrow to
  // halve gives its far end.
  if (!(L >= tol) || !(m > a && m < b)) {
    if (points.GetSize() >= kMaxPoints)
      return false;
    KvVector2 end;
    curve->Parametrize(reversed ? a : b, end);
    points.Add(end);
    return true;
  }
  if (reversed)
    return Split(curve, m, b, reversed, tol, points) && Split(curve, a, m, reversed, tol, points);
  return Split(curve, a, m, reversed, tol, points) && Split(curve, m, b, reversed, tol, points);
}

void KvNURBSLoop::Init() {
  delete grid;
  grid = nullptr;
  long first = 0;
  while (first < curveCount && !curves[first])
    ++first;
  if (first >= curveCount)
    return;

  // The first curve fixes the direction; every further curve is the free
  // one whose start or end lies nearest to the current end.
  std::vector<unsigned char> chained(size_t(curveCount), 0);
  KvInstanceArray<KvVector2> polyline;
  KvNURBSCurve *c0 = curves[first];
  KvVector2 end;
  c0->Parametrize(c0->upper, end);
  bool fits = Split(c0, 0, tolerance, polyline);
  chained[size_t(first)] = 1;
  long left = 0;
  for (long i = first + 1; i < curveCount; ++i)
    left += curves[i] ? 1 : 0;
  for (; fits && left > 0; --left) {
    double best = 1e10;
    long chosen = -1;
    unsigned char reversed = 0;
    KvVector2 lo, hi;
    for (long i = 0; i < curveCount; ++i) {
      if (chained[size_t(i)] || !curves[i])
        continue;
      curves[i]->Parametrize(curves[i]->lower, lo);
      curves[i]->Parametrize(curves[i]->upper, hi);
      const double dl = (lo - end).Length(), dh = (hi - end).Length();
      if (dl < best) {
        best = dl;
        chosen = i;
        reversed = 0;
      }
      if (dh < best) {
        best = dh;
        chosen = i;
        reversed = 1;
      }
    }
    if (chosen < 0 || best > 1e-6) {
      KvReportError("open loop", kInitLocation, 1);
      return;
    }
    KvNURBSCurve *c = curves[chosen];
    fits = Split(c, reversed, tolerance, polyline);
    c->Parametrize(reversed ? c->lower : c->upper, end);
    chained[size_t(chosen)] = 1;
  }
  if (!fits) {
    KvReportError(
        KvFormatMessage("loop needs more than %ld points: raise its tolerance", kMaxPoints).c_str(),
        kInitLocation, 1);
    return;
  }

  std::vector<KvVector2> points(size_t(polyline.GetSize()));
  for (long k = 0; k < polyline.GetSize(); ++k)
    points[size_t(k)] = polyline[k];
  polyline.SetSize(0);
  // A polyline without width, height or area (all points on one u, one v or
  // one line) has no inside and no grid.
  if (!NUGrid::Usable(points.data(), long(points.size()))) {
    KvReportError("degenerate loop", kInitLocation, 1);
    return;
  }
  grid = new NUGrid(points.data(), long(points.size()));
  if (!grid->Complete()) {
    delete grid;
    grid = nullptr;
    KvReportError("out of memory", kInitLocation, 1);
  }
}

long KvNURBSLoop::IsContaining(double u, double v) const {
  return grid ? grid->IsContaining(u, v) : 1;
}

unsigned char KvNURBSLoop::HasBoundingBox() const { return grid && grid->orientation == 0 ? 1 : 0; }

void KvNURBSLoop::BoundingBox(double &u0, double &v0, double &u1, double &v1) const {
  if (!grid) {
    KvTrimmer::BoundingBox(u0, v0, u1, v1);
    return;
  }
  u0 = grid->lowerU;
  v0 = grid->lowerV;
  u1 = grid->upperU;
  v1 = grid->upperV;
}

long KvNURBSLoop::GetOrientation() const { return grid ? grid->orientation : 0; }

template <class Visit>
void KvNURBSLoop::Samples(const KvNURBSLoop *other, Visit visit) const {
  for (long i = 0; i < curveCount; ++i) {
    const KvNURBSCurve *c = curves[i];
    if (!c)
      continue;
    const double step = (c->upper - c->lower) * 0.1;
    for (long k = 0; k < 10; ++k) {
      const double r = double(std::rand());
      const double t = c->lower + step * double(k) + step * r / 2147483647.0;
      KvVector2 p;
      c->Parametrize(t, p);
      if (!visit(other->IsContaining(p.x, p.y)))
        return;
    }
  }
}

bool KvNURBSLoop::IsContainedInto(KvNURBSLoop *other) const {
  if (curveCount == 0)
    return true;
  const long outside = other->GetOrientation() == 0 ? 0 : 1;
  bool inside = true;
  Samples(other, [&](long answer) {
    inside = answer != outside;
    return inside;
  });
  return inside;
}

bool KvNURBSLoop::Intersect(KvNURBSLoop *other) const {
  if (curveCount == 0)
    return true;
  long first = -1;
  bool crossing = false;
  Samples(other, [&](long answer) {
    if (first < 0)
      first = answer;
    crossing = answer != first;
    return !crossing;
  });
  return crossing;
}

namespace {

// Takes count entries from room; false when count is negative or more than
// is left.
bool Take(long count, long &room) {
  if (count < 0 || count > room)
    return false;
  room -= count;
  return true;
}

}  // namespace

KvTrimmer *KvNURBSLoopFactory::Create(const KvArgList &args) {
  KvObjectArgs walk(scene, args, "KvNURBSLoopFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvNURBSLoop *loop = new KvNURBSLoop(scene);

  double tolerance = 0.001;
  long c = 0;
  const KvArgType *size = nullptr, *degree = nullptr, *points = nullptr, *knots = nullptr,
                  *mins = nullptr, *maxs = nullptr;
  struct Parameter {
    const char *name;
    long kind;
    const KvArgType **value;
    const char *message;
  };
  const Parameter arrays[] = {
      {"size", KV_ARG_INT_ARRAY, &size, "wrong types for \"size\" parameter"},
      {"degree", KV_ARG_INT_ARRAY, &degree, "wrong types for \"degree\" parameter"},
      {"points", KV_ARG_VECTOR3_ARRAY, &points, "wrong type for \"points\" parameter"},
      {"knots", KV_ARG_FLOAT_ARRAY, &knots, "wrong types for \"knots\" parameter"},
      {"min", KV_ARG_FLOAT_ARRAY, &mins, "wrong types for \"min\" parameter"},
      {"max", KV_ARG_FLOAT_ARRAY, &maxs, "wrong types for \"max\" parameter"},
  };
  walk.Walk([&](const char *name, long i) -> long {
    const bool has = i + 1 < walk.Size();
    if (KvParameterIs(name, "tolerance")) {
      if (has && walk.Kind(i + 1) == KV_ARG_FLOAT) {
        tolerance = walk.Get(i + 1).GetFloat();
        return i + 2;
      }
      walk.Report("wrong type for \"tolerance\" parameter");
      return i + 1;
    }
    if (KvParameterIs(name, "curves")) {
      if (has && walk.Kind(i + 1) == KV_ARG_INT) {
        c = walk.Get(i + 1).GetInt();
        return i + 2;
      }
      walk.Report("wrong type for \"curves\" parameter");
      return i + 1;
    }
    for (const Parameter &p : arrays) {
      if (!KvParameterIs(name, p.name))
        continue;
      if (has && walk.Kind(i + 1) == p.kind) {
        *p.value = &walk.Get(i + 1);
        return i + 2;
      }
      walk.Report(p.message);
      return i + 1;
    }
    return -1;
  });

  auto entries = [](const KvArgType *a) { return a ? a->GetArraySize() : 0L; };
  const long ns = entries(size), nd = entries(degree);
  const long *sizes = size ? size->GetIntArray() : nullptr;
  const long *degrees = degree ? degree->GetIntArray() : nullptr;
  bool sound = true;
  auto fail = [&](const std::string &message) {
    walk.Report(message);
    sound = false;
  };
  if (c == 0)
    fail("zero dimensional field");
  if (ns != c)
    fail("wrong size-array size");
  if (nd != c)
    fail("wrong degree-array size");
  if (entries(mins) != c)
    fail("wrong min-array size");
  if (entries(maxs) != c)
    fail("wrong max-array size");
  // The sums are taken count by count against the room left, so that no
  // count, however large, can wrap them.
  long room = entries(points);
  bool fits = true;
  for (long k = 0; k < c && k < ns && fits; ++k)
    fits = Take(sizes[k], room);
  if (!fits || room != 0)
    fail("wrong points-array size");
  room = entries(knots);
  fits = true;
  for (long k = 0; k < c && k < ns && k < nd && fits; ++k) {
    long need;
    fits = !__builtin_add_overflow(sizes[k], degrees[k], &need) &&
           !__builtin_add_overflow(need, 1L, &need) && Take(need, room);
  }
  if (!fits || room != 0)
    fail("wrong knots-array size");

  // Each curve must keep its evaluation inside its arrays and its span
  // search finite.
  long knotStart = 0;
  for (long k = 0; sound && k < c; ++k) {
    const long p = degrees[k], n = sizes[k];
    if (p < 0 || p > KV_NURBS_MAX_DEGREE)
      fail(KvFormatMessage("bad degree %ld for curve %ld", p, k));
    else if (n <= p)
      fail(KvFormatMessage("too few points for curve %ld", k));
    else if (!KvKnotVectorUsable(knots->GetFloatArray() + knotStart, n, p))
      fail(KvFormatMessage("decreasing knots for curve %ld", k));
    else
      knotStart += n + p + 1;
  }

  // A weight of zero or less puts the curve through infinity: its length
  // never settles and its loop has no inside.
  if (sound) {
    const KvVector3 *w = points->GetVector3Array();
    for (long k = 0; k < entries(points); ++k)
      if (!(w[k].z > 0.0)) {
        fail("non-positive weight in \"points\" parameter");
        break;
      }
  }

  loop->SetTolerance(tolerance);
  if (!sound)
    return loop;
  loop->SetSize(c);
  const KvVector3 *pointData = points->GetVector3Array();
  const double *knotData = knots->GetFloatArray();
  const double *lower = mins->GetFloatArray(), *upper = maxs->GetFloatArray();
  long pointStart = 0;
  knotStart = 0;
  for (long k = 0; k < c; ++k) {
    KvNURBSCurve *curve = new KvNURBSCurve;
    curve->count = sizes[k];
    curve->degree = degrees[k];
    curve->SetPoints(pointData + pointStart);
    curve->SetKnots(knotData + knotStart);
    curve->lower = lower[k];
    curve->upper = upper[k];
    pointStart += sizes[k];
    knotStart += sizes[k] + degrees[k] + 1;
    loop->SetCurve(k, curve);
  }
  return loop;
}

KV_FACTORY_MAKER(KvNURBSLoopFactory, KvTrimmerFactory)
