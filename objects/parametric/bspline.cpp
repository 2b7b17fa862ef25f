// "bspline": patch counts, the 4 x 4 evaluation, Init with its engine, the
// texture map and the factory.
#include "objects/parametric/bspline.h"

#include <cstring>

#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "objects/parametric/spline_basis.h"
#include "objects/parametric/spline_params.h"
#include "scene/registry.h"

namespace {

bool StepUsable(long step) { return step >= 1 && step <= 3; }

KvMatrix4 Transposed(const KvMatrix4 &m) {
  KvMatrix4 t;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      t(i, j) = m(j, i);
  return t;
}

// The patch of parameter x over n patches and the position s in it; the
// end patches extend beyond [0, 1].
long PatchOf(double x, long n, double &s) {
  double scaled = x * n;
  long i;
  if (!(scaled > 0.0))
    i = 0;
  else if (scaled >= static_cast<double>(n))
    i = n - 1;
  else
    i = static_cast<long>(scaled);
  s = scaled - i;
  return i;
}

// The four weights of position s: (s^3, s^2, s, 1) times the basis, the
// basis read through its transpose.
void Weights(const KvMatrix4 &transposed, double s, double w[4]) {
  const double S[4] = {s * s * s, s * s, s, 1.0};
  for (int j = 0; j < 4; j++)
    w[j] = transposed(j, 0) * S[0] + transposed(j, 1) * S[1] + transposed(j, 2) * S[2] +
           transposed(j, 3) * S[3];
}

}  // namespace

long KvBSplinePatchCount(long n, long step, unsigned char wrap) {
  // Sizes below zero give no patch; counting them as zero keeps the
  // arithmetic in range.
  int64_t m = n < 0 ? 0 : n, count;
  switch (step) {
    case 1:
      count = m - 3 + (wrap ? 3 : 0);
      break;
    case 2:
      count = (m - 2) / 2 + (wrap ? 2 : 0);
      break;
    case 3:
      count = (m - 1) / 3 + (wrap ? 1 : 0);
      break;
    default:
      return 0;
  }
  return static_cast<long>(count);
}

bool KvBSplineDirectionFits(long n, long step, unsigned char wrap) {
  if (!StepUsable(step) || n <= 0 || n > (long(1) << 60))
    return false;
  int64_t patches = KvBSplinePatchCount(n, step, wrap);
  if (patches < 1)
    return false;
  // The last patch reads the highest indices; a closed mesh takes the size
  // off once, so they must stay below twice the size.
  int64_t highest = (patches - 1) * step + 3;
  return highest < (wrap ? 2 * int64_t(n) : int64_t(n));
}

KvBSpline::KvBSpline(KvScene *scene) : KvSplineSurface(scene) {
  basisU = KvBSplineBasis();
  basisV = KvBSplineBasis();
}

void KvBSpline::PointsChanged() {
  ready = false;
  Disengage();
}

void KvBSpline::Stop() {
  Disengage();
  Release(engine);
}

void KvBSpline::Init() {
  ready = false;
  if (!StepUsable(stepU)) {
    KvReportError("UStep value is out of range", "KvBSpline::Init()", 0);
    Stop();
    return;
  }
  patchesU = KvBSplinePatchCount(sizeU, stepU, wrapU);
  if (!StepUsable(stepV)) {
    KvReportError("VStep value is out of range", "KvBSpline::Init()", 0);
    Stop();
    return;
  }
  patchesV = KvBSplinePatchCount(sizeV, stepV, wrapV);
  basisUT = Transposed(basisU);
  basisVT = Transposed(basisV);
  // The factory has reported a mesh that cannot be evaluated; it gets no
  // engine and is never hit.
  ready = points && pointCount == PointCount(sizeU, sizeV) &&
          KvBSplineDirectionFits(sizeU, stepU, wrapU) &&
          KvBSplineDirectionFits(sizeV, stepV, wrapV);
  if (!ready) {
    Stop();
    return;
  }
  Engage(engine);
}

bool KvBSpline::LocalPoint(double u, double v, KvVector3 &point) const {
  if (!ready) {
    return false;
  }
  double s, t;
  const long iu = PatchOf(u, patchesU, s), iv = PatchOf(v, patchesV, t);
  long cu[4], cv[4];
  for (int j = 0; j < 4; j++) {
    cu[j] = iu * stepU + j;
    if (cu[j] >= sizeU)
      cu[j] -= sizeU;
    cv[j] = iv * stepV + j;
    if (cv[j] >= sizeV)
      cv[j] -= sizeV;
  }
  double a[4], b[4];
  Weights(basisUT, s, a);
  Weights(basisVT, t, b);
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
  for (int i = 0; i < 4; i++) {
    const KvVector4 *row = points + cv[i] * sizeU;
    for (int j = 0; j < 4; j++) {
      const double ab = a[j] * b[i];
      const KvVector4 &p = row[cu[j]];
      x += ab * p.x;
      y += ab * p.y;
      z += ab * p.z;
      w += ab * p.w;
    }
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

void KvBSpline::tUVParametrize(double u, double v, double &s, double &t) const {
  TextureCorners(u, v, s, t);
}

KvObject *KvBSplineFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvBSplineFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvBSpline *mesh = new KvBSpline(scene);
  KvSplineParams common(args, mesh);
  long stepU = 1, stepV = 1;
  unsigned char wrapU = 0, wrapV = 0;
  args.Walk([&](const char *name, long i) -> long {
    long a, b;
    if (KvParameterIs(name, "step")) {
      if (common.Ints(i, a, b)) {
        mesh->SetStep(stepU = a, stepV = b);
        return i + 3;
      }
      args.Report("wrong types for \"step\" parameter");
      return i + 1;
    }
    if (KvParameterIs(name, "wrap")) {
      if (common.Ints(i, a, b)) {
        // The low eight bits of each: 256 is open.
        wrapU = static_cast<unsigned char>(a & 0xff);
        wrapV = static_cast<unsigned char>(b & 0xff);
        mesh->SetWrap(wrapU, wrapV);
        return i + 3;
      }
      args.Report("wrong types for \"wrap\" parameter");
      return i + 1;
    }
    if (KvParameterIs(name, "basis")) {
      if (args.AllOfKind(i + 1, 2, KV_ARG_MATRIX4)) {
        mesh->SetBasis(args.Get(i + 1).GetMatrix4(), args.Get(i + 2).GetMatrix4());
        return i + 3;
      }
      args.Report("wrong types for \"basis\" parameter");
      return i + 1;
    }
    return common.Read(name, i);
  });
  common.CheckPoints();
  // A mesh whose patches would read outside its points is refused here;
  // a step the mesh does not know is Init's warning.
  const long sizes[2] = {common.sizeU, common.sizeV};
  const long steps[2] = {stepU, stepV};
  const unsigned char wraps[2] = {wrapU, wrapV};
  if (sizes[0] != 0 && sizes[1] != 0)
    for (int d = 0; d < 2; d++)
      if (StepUsable(steps[d]) && !KvBSplineDirectionFits(sizes[d], steps[d], wraps[d]))
        args.Report(d == 0 ? "too few points for a patch along u"
                           : "too few points for a patch along v");
  common.StorePoints();
  return mesh;
}

KV_FACTORY_MAKER(KvBSplineFactory, KvObjectFactory)
