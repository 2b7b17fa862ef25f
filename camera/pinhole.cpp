// "pinhole" camera: record and defaults, jitter tables, per-image imager data,
// the temporary image's clean-up, the projection of camera-space points, the
// cell-buffer queries and the factory's parameter walk.  Rendering lives in
// pinhole_render.cpp (driver, buckets, samples, pre-pass), with the corner
// rows in pinhole_corners.cpp and the miss cull in pinhole_cull.cpp.
#include "camera/pinhole.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "foundation/random.h"
#include "image/imager_params.h"
#include "scene/registry.h"
#include "scene/scene.h"

char VOIDLINE[256];
double KvCameraJitterU[1024];
double KvCameraJitterV[1024];
long KvCameraJitterIndex[1024];

void KvCameraSay(const char *format, ...) {
  KvStreamLocker.Lock();
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
  KvStreamLocker.UnLock();
}

void BuildJitterTables() {
  // The library's inline generator, run from state 0.
  int32_t state = 0;
  auto draw = [&state]() { return KvInlineRandom(state); };
  for (int i = 0; i < 1024; i++)
    KvCameraJitterU[i] = draw();
  for (int i = 0; i < 1024; i++)
    KvCameraJitterV[i] = draw();
  for (int i = 0; i < 1024; i++)
    KvCameraJitterIndex[i] = static_cast<long>(draw() * 1024);
}

static void BuildVoidLine() {
  VOIDLINE[0] = '\r';
  std::memset(VOIDLINE + 1, ' ', 59);
  VOIDLINE[60] = '\r';
  VOIDLINE[61] = '\0';
}

void PCImagerData::GetValue(char *name, double &value) {
  if (!name)
    return;
  if (std::strcmp(name, "NearClippingPlane") == 0)
    value = nearPlane;
  else if (std::strcmp(name, "FarClippingPlane") == 0)
    value = farPlane;
}

KvPinholeCamera::KvPinholeCamera(KvScene *scene_)
    : KvCamera(scene_),
      workers(1),
      eye(0, 0, 0),
      aim(0, 1, 0),
      up(0, 0, 1),
      fov(2 * std::atan(0.5)),
      horizontalFlag(0),
      distance(1.0),
      pixelAspect(1.0),
      focusDistance(1.0),
      aperture(0.0),
      planeHeightFactor(0.0),
      imageWidth(320),
      imageHeight(240),
      imageWidthReal(320.0),
      imageHeightReal(240.0),
      imageScaleX(320.0),
      imageScaleY(240.0),
      samples(2),
      refinement(4),
      refined(0),
      rS(0),
      rR(0),
      rN(0),
      rS1(0),
      rR1(0),
      rN1(0),
      threshold(0.06928206460552525),
      jitter(0.5),
      autoClipping(1),
      nearPlane(0.0),
      farPlane(1e10),
      inverseDepthRange(1e-10),
      zbuffer(0),
      cellBuffer(nullptr),
      regionSize(100),
      regionSecond(10),
      rectX(0),
      rectY(0),
      rectWidth(0),
      rectHeight(0),
      regionsAcross(0),
      regionsDown(0),
      startTime(0),
      lastProgressTime(0),
      cropRow0(0),
      cropRow1(0),
      cropColumn0(0),
      cropColumn1(0),
      finishedPixels(0),
      cameraEye(0, 0, 0),
      planeCorner(0, 0, 0),
      pixelStep(0, 0, 0),
      imageAspect(0.0),
      prepassScale(1.0),
      prepassRow0(0),
      prepassRow1(0),
      prepassColumn0(0),
      prepassColumn1(0),
      bucketsAcross(0),
      bucketsDown(0),
      nextBucket(0),
      bucketOrder(nullptr),
      blockServer(16384),
      image(nullptr),
      intFields(256),
      floatFields(256),
      intFieldCount(0),
      floatFieldCount(0),
      intFieldNames(nullptr),
      floatFieldNames(nullptr),
      tagPixelX(-1),
      tagPixelY(-1),
      tagPixelU(-1),
      tagPixelV(-1),
      tagPixeldU(-1),
      tagPixeldV(-1),
      tagPixelR(-1),
      tagPixelD(-1),
      tagFOV(-1),
      cellSide(0),
      bucketSide(1),
      bucketSideInverse(1.0),
      bucketColumn0(0),
      bucketRow0(0),
      bucketLists(nullptr),
      pieces(nullptr),
      rowCacheColumns(0),
      rowCacheColors(nullptr),
      rowCacheAlphas(nullptr),
      rowCacheDepths(nullptr),
      rowCacheFlags(nullptr),
      cameraSpace(false),
      zbEye(0, 0, 0) {
  BuildVoidLine();
  BuildJitterTables();
}

KvPinholeCamera::~KvPinholeCamera() {
  // The z-buffer path's bucket lists and pieces, left by a render that a
  // fault cut short.
  delete[] bucketLists;
  delete pieces;
  FreeZBuffers();
  FreeFieldNames();
  delete[] bucketOrder;
}

void KvPinholeCamera::FreeFieldNames() {
  for (long i = 0; intFieldNames && i < intFieldCount; i++)
    std::free(intFieldNames[i]);
  for (long i = 0; floatFieldNames && i < floatFieldCount; i++)
    std::free(floatFieldNames[i]);
  delete[] intFieldNames;
  delete[] floatFieldNames;
  intFieldNames = floatFieldNames = nullptr;
  intFieldCount = floatFieldCount = 0;
}

bool KvPinholeCamera::Project(const KvVector3 &p, KvVector3 &out) const {
  if (p.y < 1e-8) {
    out = KvVector3(p.x, p.z, p.y);
    return false;
  }
  // The image plane of the traced rays: a pixel is "aspect" times as wide
  // as it is high, whatever the viewing distance.
  double k = imageScaleY;
  out = KvVector3(0.5 * imageWidthReal + k * p.x / (pixelAspect * p.y),
                  0.5 * imageHeightReal - k * p.z / p.y, p.y);
  return true;
}

bool KvPinholeCamera::ReadRegion(long x, long y, KvNode &node) const {
  long cx = x - rectX, cy = y - rectY;
  if (!cellBuffer || cx < 0 || cy < 0 || cx >= rectWidth || cy >= rectHeight)
    return false;
  node = cellBuffer[cx + cy * cellSide];
  if (cellPending && cellPending[cx + cy * cellSide])
    ResolveCell(node);
  return true;
}

bool KvPinholeCamera::WriteRegion(long x, long y, const KvNode &node) {
  long cx = x - rectX, cy = y - rectY;
  if (!cellBuffer || cx < 0 || cy < 0 || cx >= rectWidth || cy >= rectHeight)
    return false;
  KvNode &cell = cellBuffer[cx + cy * cellSide];
  if (!(node.distance < cell.distance))
    return false;
  cell = node;
  if (cellPending)
    cellPending[cx + cy * cellSide] = 0;
  return true;
}

// Bounding box of n points; false for n < 1.
static bool PointBox(long n, const long *xs, const long *ys, long &x0, long &y0, long &x1,
                     long &y1) {
  if (n < 1 || !xs || !ys)
    return false;
  x0 = x1 = xs[0];
  y0 = y1 = ys[0];
  for (long i = 1; i < n; i++) {
    if (xs[i] < x0)
      x0 = xs[i];
    if (xs[i] > x1)
      x1 = xs[i];
    if (ys[i] < y0)
      y0 = ys[i];
    if (ys[i] > y1)
      y1 = ys[i];
  }
  return true;
}

bool KvPinholeCamera::IsInBucketList(long n, const long *xs, const long *ys, long margin) const {
  long x0, y0, x1, y1;
  if (!PointBox(n, xs, ys, x0, y0, x1, y1))
    return false;
  return !(x1 + margin < 0 || x0 - margin >= regionsAcross || y1 + margin < 0 ||
           y0 - margin >= regionsDown);
}

bool KvPinholeCamera::IsInRegion(long n, const long *xs, const long *ys, long margin) const {
  long x0, y0, x1, y1;
  if (!PointBox(n, xs, ys, x0, y0, x1, y1))
    return false;
  return !(x1 + margin < rectX || x0 - margin >= rectX + rectWidth || y1 + margin < rectY ||
           y0 - margin >= rectY + rectHeight);
}

bool KvPinholeCamera::IsInRegion(long x, long y) const {
  return rectX <= x && x < rectX + rectWidth && rectY <= y && y < rectY + rectHeight;
}

// Two ints, the second optional: true when the first was read (the second
// then too, when an int follows).
static bool IntPair(KvImagerParams &p, const char *name, long &first, long &second) {
  long i = p.Index();
  if (!p.Int(name, first))
    return false;
  if (p.Has(i + 2) && p.Entry(i + 2).type == KV_ARG_INT) {
    second = p.Entry(i + 2).GetInt();
    p.Seek(i + 3);
  }
  return true;
}

static void FOVParameter(KvImagerParams &p, KvPinholeCamera *c) {
  long i = p.Index();
  bool two = p.Has(i + 2);
  const KvArgType *a = p.Has(i + 1) ? &p.Entry(i + 1) : nullptr;
  const KvArgType *b = two ? &p.Entry(i + 2) : nullptr;
  if (two && a->type == KV_ARG_STRING && b->type == KV_ARG_FLOAT) {
    const char *word = a->GetString();
    word = word ? word : "";
    if (std::strcmp(word, "horizontal") == 0)
      c->SetFOV(b->GetFloat(), 1);
    else if (std::strcmp(word, "vertical") == 0)
      c->SetFOV(b->GetFloat(), 0);
    else
      p.Report("wrong string for \"fov\" parameter");
    p.Seek(i + 3);
  } else if (two && a->type == KV_ARG_INT && b->type == KV_ARG_FLOAT) {
    c->SetFOV(b->GetFloat(), a->GetInt() != 0 ? 1 : 0);
    p.Seek(i + 3);
  } else if (a && a->type == KV_ARG_FLOAT) {
    c->SetFOV(a->GetFloat(), 0);
    p.Seek(i + 2);
  } else {
    p.Report("wrong type for \"fov\" parameter");
    p.Seek(i + 1);
  }
}

const double kRaysReach = KV_RAYS_REACH;

// A value kept within [-kRaysReach, kRaysReach] with the usual warning.
static double WithinReach(KvImagerParams &p, const char *name, double v) {
  if (std::fabs(v) <= kRaysReach)
    return v;
  const double used = std::copysign(kRaysReach, v);
  KvWarnClamped(p.handler, p.location, name, v, used);
  return used;
}

void KvKeepPlanes(double &n, double &f) {
  const double least = 1e-20;
  n = std::fmin(std::fmax(n, -kRaysReach), kRaysReach);
  f = std::fmin(std::fmax(f, -kRaysReach), kRaysReach);
  const double range = f - n;
  if (range != 0.0 && std::fabs(range) < least)
    f = n + std::copysign(least, range);
}

// Fixed planes kept by KvKeepPlanes, each value it changes with the usual
// warning.
static void FixedPlanes(KvImagerParams &p, double &n, double &f) {
  double kn = n, kf = f;
  KvKeepPlanes(kn, kf);
  if (kn != n)
    KvWarnClamped(p.handler, p.location, "clipping", n, kn);
  if (kf != f)
    KvWarnClamped(p.handler, p.location, "clipping", f, kf);
  n = kn;
  f = kf;
}

static void ClippingParameter(KvImagerParams &p, KvPinholeCamera *c) {
  long i = p.Index();
  const KvArgType *mode = p.Has(i + 1) ? &p.Entry(i + 1) : nullptr;
  unsigned char automatic;
  if (mode && mode->type == KV_ARG_STRING) {
    const char *word = mode->GetString();
    automatic = word && std::strcmp(word, "auto") == 0 ? 1 : 0;
  } else if (mode && mode->type == KV_ARG_INT) {
    automatic = mode->GetInt() != 0 ? 1 : 0;
  } else {
    p.Report("wrong type for \"clipping\" parameter");
    p.Seek(i + 1);
    return;
  }
  if (p.Has(i + 3) && p.Entry(i + 2).type == KV_ARG_FLOAT && p.Entry(i + 3).type == KV_ARG_FLOAT) {
    double n = p.Entry(i + 2).GetFloat(), f = p.Entry(i + 3).GetFloat();
    if (!automatic)
      FixedPlanes(p, n, f);
    c->SetClipping(automatic, n, f);
    p.Seek(i + 4);
  } else {
    c->SetClipping(automatic, 0.0, 1e10);
    p.Seek(i + 2);
  }
}

// A vector after the name; another kind (or the end of the list) is
// reported and leaves out as it was.
static bool Vector3Value(KvImagerParams &p, const char *name, KvVector3 &out) {
  long i = p.Index();
  p.Seek(i + 2);
  if (p.Has(i + 1) && p.Entry(i + 1).type == KV_ARG_VECTOR3) {
    out = p.Entry(i + 1).GetVector3();
    return true;
  }
  p.Report((std::string("wrong type for \"") + name + "\" parameter").c_str());
  return false;
}

// The image plane's distance: 0 puts the plane at the eye, where no ray has
// a direction, and a size outside [1e-100, 1e100] squares beyond what a
// double holds when the eye rays are normalised; the sign is kept (a
// negative distance looks back through the eye).
static void DistanceParameter(KvImagerParams &p, const char *name, double f, KvPinholeCamera *c) {
  if (f == 0.0) {
    p.Report("bad value for \"distance\" parameter");
    return;
  }
  const double size = std::fabs(f), kept = std::fmin(std::fmax(size, 1e-100), 1e100);
  if (kept != size) {
    const double used = std::copysign(kept, f);
    KvWarnClamped(p.handler, p.location, name, f, used);
    f = used;
  }
  c->SetDistance(f);
}

// The pixel's shape kept by KvKeptAspect, with the usual warning when it
// changes.
static double AspectParameter(KvImagerParams &p, const char *name, double f) {
  const double used = KvKeptAspect(f);
  if (!(used == f))
    KvWarnClamped(p.handler, p.location, name, f, used);
  return used;
}

KvCamera *KvPinholeCameraFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvPinholeCameraFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvPinholeCamera *c = new KvPinholeCamera(scene);
  while (const char *name = p.Next()) {
    KvVector3 v;
    double f;
    long n;
    if (KvParameterIs(name, "eye")) {
      if (Vector3Value(p, name, v))
        c->SetEye(v);
    } else if (KvParameterIs(name, "aim")) {
      if (Vector3Value(p, name, v))
        c->SetAim(v);
    } else if (KvParameterIs(name, "up")) {
      if (Vector3Value(p, name, v))
        c->SetUp(v);
    } else if (KvParameterIs(name, "fov")) {
      FOVParameter(p, c);
    } else if (KvParameterIs(name, "distance")) {
      if (p.Float(name, f))
        DistanceParameter(p, name, f, c);
    } else if (KvParameterIs(name, "aspect")) {
      if (p.Float(name, f))
        c->SetAspectRatio(AspectParameter(p, name, f));
    } else if (KvParameterIs(name, "aperture")) {
      // A lens ray starts up to the aperture from the eye, and its hit lies
      // as far: a lens wider than the rays' reach would put depths past
      // what the image holds.
      if (p.Float(name, f))
        c->SetAperture(WithinReach(p, name, f));
    } else if (KvParameterIs(name, "aa-samples")) {
      long s = 0, r = 3;
      if (IntPair(p, name, s, r)) {
        // One after the other, so that the warnings come in the list's order.
        s = KvClampCount(p.handler, p.location, name, s, LONG_MIN, KV_MAX_AA_SAMPLES);
        r = KvClampCount(p.handler, p.location, name, r, LONG_MIN, KV_MAX_AA_SAMPLES);
        c->SetSamples(s, r);
      }
    } else if (KvParameterIs(name, "aa-threshold")) {
      if (p.Float(name, f))
        c->SetAntiAlias(f);
    } else if (KvParameterIs(name, "aa-jitter")) {
      if (p.Float(name, f))
        c->SetJitter(f);
    } else if (KvParameterIs(name, "region")) {
      long size = 0, second = 10;
      if (IntPair(p, name, size, second))
        c->SetRegion(size, second);
    } else if (KvParameterIs(name, "zbuffer")) {
      if (p.Int(name, n))
        c->SetZBuffer(n);
    } else if (KvParameterIs(name, "clipping")) {
      ClippingParameter(p, c);
    } else {
      p.Unknown(name);
    }
  }
  return c;
}

KV_FACTORY_MAKER(KvPinholeCameraFactory, KvCameraFactory)
