// Rendering of the "pinhole" camera: the render driver (view, clipping, crop
// window), the bucket queue in Hilbert order over a temporary KVT image, the
// samples, the pixels with adaptive refinement and the reduced-size
// irradiance pre-pass images.  The corner rows of the common pixel are in
// pinhole_corners.cpp, the miss cull in pinhole_cull.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/pinhole.h"
#include "camera/pinhole_steps.h"
#include "image/output_file.h"
#include "image/saver.h"
#include "image/temp_file.h"
#include "foundation/error.h"
#include "foundation/lock.h"
#include "foundation/poll.h"
#include "gi/default_interface.h"
#include "materials/material.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/ray_budget.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

using pinhole_steps::Jitter;
using pinhole_steps::NeighboursDiffer;
using pinhole_steps::SqDistance;

namespace {

const char *kRender = "KvPinholeCamera::Render()";
const char *kRenderRT = "KvPinholeCamera::RenderRT()";

// Pixel coordinate from a crop value: values up to 1 are fractions of the
// size, larger ones pixel positions; the result lies in 0..size.
long CropValue(double value, bool fraction, long size) {
  double v = fraction ? value * size : value;
  if (!(v > 0.0))
    return 0;  // also NaN
  if (v >= static_cast<double>(size))
    return size;
  return static_cast<long>(v);
}

// Squared lengths of vectors between these sizes are taken without loss.
const double kSquaresHold = 1e-150, kSquaresOverflow = 1e150;

// The power of two e such that v / 2^e has a squared length within the
// doubles: 0 where v's already is, otherwise where it leaves them (a far
// eye, an "up" of 1e300, a tiny one) the exponent that brings v's largest
// component near 1.
int SquaresExponent(const KvVector3 &v) {
  const double largest = KvLargestMagnitude(v);
  if (!(largest > 0.0) || !std::isfinite(largest) ||
      (largest >= kSquaresHold && largest <= kSquaresOverflow))
    return 0;
  return std::ilogb(largest);
}

// v scaled (exactly, keeping its direction) so that its square is within
// the doubles.
KvVector3 Resized(const KvVector3 &v) { return v * std::ldexp(1.0, -SquaresExponent(v)); }

// The length of v, also where its square leaves the doubles.
double ScaledLength(const KvVector3 &v) {
  const int e = SquaresExponent(v);
  return (v * std::ldexp(1.0, -e)).Length() * std::ldexp(1.0, e);
}

// v at unit length (0 stays 0), also where its square leaves the doubles.
KvVector3 UnitDirection(const KvVector3 &v) {
  KvVector3 d = Resized(v);
  double len = d.Length();
  if (len > 0.0)
    d = d * (1.0 / len);
  return d;
}

}  // namespace

void KvPinholeCamera::Render(long width, long height, double x0, double y0, double x1, double y1) {
  // A camera may be rendered without its scene's Render: the lock is taken
  // here too.
  KvProcessLock hold;
  KvCameraSay("\nPinhole Camera On\n");
  // The image is addressed with 16-bit sizes.
  if (width < 1 || width > 65535 || height < 1 || height > 65535) {
    KvReportError(KvFormatMessage("image size %ld x %ld outside 1..65535", width, height).c_str(),
                  kRender, 1);
    return;
  }
  // A crop value that is not a number would stand for any edge at all.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    KvReportError(
        KvFormatMessage("non-finite value in crop window %g, %g, %g, %g", x0, y0, x1, y1).c_str(),
        kRender, 1);
    return;
  }
  workers = KvGetProcessors(scene);
  if (workers < 1)
    workers = 1;
  // No budget holds before the first pixel (a render ended by a fault
  // leaves its last pixel's).
  KvRayBudgetEnd();
  SetUpView(width, height);
  KvCameraSay("Objects : %ld\n", scene->GetSceneObjectCount());
  scene->Initialize();
  if (KvDefaultInterface *di = KvGetDefaultInterface(scene)) {
    tagPixelX = di->pixelXTag;
    tagPixelY = di->pixelYTag;
    tagPixelU = di->pixelUTag;
    tagPixelV = di->pixelVTag;
    tagPixeldU = di->pixeldUTag;
    tagPixeldV = di->pixeldVTag;
    tagPixelR = di->pixelRTag;
    tagPixelD = di->pixelDTag;
    tagFOV = di->fovTag;
  }
  CollectRenderFields();
  // A sample sets its channel's TAGs back to the defaults before anything
  // reads them, so the pixel position, footprint and field of view written
  // ahead of it only show when a write reports a bad TAG: they are written
  // only when one of them is not registered (the registry never shrinks).
  {
    long ni = scene->GetIntTAGCount(), nf = scene->GetFloatTAGCount();
    auto held = [](long tag, long count) { return tag >= 0 && tag < count; };
    writePixelTAGs =
        !(held(tagPixelX, ni) && held(tagPixelY, ni) && held(tagFOV, nf) && held(tagPixelU, nf) &&
          held(tagPixelV, nf) && held(tagPixeldU, nf) && held(tagPixeldV, nf));
    restorePixelTAGs = !(held(tagPixelR, nf) && held(tagPixelD, nf));
  }
  if (autoClipping)
    AutoClip();
  double range = farPlane - nearPlane;
  // Everything at one depth (or planes given that way) keeps a finite scale;
  // a range lost in the rounding of the depths themselves counts as none.
  double scale = std::max(std::fabs(nearPlane), std::fabs(farPlane));
  bool flat = !(std::fabs(range) > 1e-6 * scale) || !std::isfinite(range);
  inverseDepthRange = flat ? 1e-10 : 1.0 / range;
  SetCropWindow(x0, y0, x1, y1);
  finishedPixels = 0;

  bool zb = false;
  if (zbuffer) {
    KvCameraSay("ZBuffer On\n");
    zb = MakeZBuffers();
    if (!zb)
      KvReportError("out of memory, switching off ZBuffer", kRender, 0);
  }
  if (zb) {
    rectX = rectY = rectWidth = rectHeight = -1;
    // The whole scene moves into camera space, where the eye is the origin
    // (or, from far, into the camera's axes about the scene: ZBufferSpace).
    scene->ViewBegin(ZBufferSpace());
    scene->Initialize();
    cameraSpace = true;
    cameraEye = zbEye;
    KvGetOuterMaterialStack(scene, zbEye, outerMaterials);
  } else {
    // The eye in world space, through the camera's own transform.
    KvVector3 worldEye = lcs ? lcs->Point(eye) : eye;
    KvGetOuterMaterialStack(scene, worldEye, outerMaterials);
  }

  nonFiniteReported = largeReported = false;
  dicedPieces = 0;
  uncutPieces = 0;
  tracedRegions = 0;
  budgetCutsBefore = KvRayBudgetCuts();
  pixelCutsBefore = KvPixelBudgetCuts();
  // The pre-pass images go through the imager chain into the files of the
  // final image: the render owns those names from its first image to its
  // last, and a stop between two images leaves none of them.
  KvOutputHold outputs;
  KvRandomDraws draws;
  if ((KvGetRadDepth(scene) != 0 && KvGetRadFileFlag(scene) != 1 && KvGetRadMapsFlag(scene) == 0) ||
      KvGetSubSamplingFlag(scene))
    PrePass();
  if (zb) {
    RenderZB();
    cutsLeft = cutsGiven = (1LL << 62);
    const char *regions = tracedRegions == 1 ? "region" : "regions";
    if (uncutPieces && tracedRegions)
      KvReportError(KvFormatMessage("%llu %s past the z-buffer budget of 16 cuts a cell of an "
                                    "object %s written uncut, and %ld %s past it traced",
                                    uncutPieces, uncutPieces == 1 ? "piece" : "pieces",
                                    uncutPieces == 1 ? "was" : "were", tracedRegions, regions)
                        .c_str(),
                    kRender, 0);
    else if (uncutPieces)
      KvReportError(KvFormatMessage("%llu %s past the z-buffer budget of 16 cuts a cell of an "
                                    "object %s written uncut",
                                    uncutPieces, uncutPieces == 1 ? "piece" : "pieces",
                                    uncutPieces == 1 ? "was" : "were")
                        .c_str(),
                    kRender, 0);
    else if (tracedRegions)
      KvReportError(KvFormatMessage("%ld %s past the z-buffer budget of 16 cuts a cell of an "
                                    "object %s traced",
                                    tracedRegions, regions, tracedRegions == 1 ? "was" : "were")
                        .c_str(),
                    kRender, 0);
    scene->ViewEnd();
    cameraSpace = false;
    cameraEye = zbEye = KvVector3(0, 0, 0);
    eyeMoved = false;
  } else {
    RenderRT();
  }
  outputs.Keep();
  KvRayBudgetEnd();
  if (unsigned long long cuts = KvRayBudgetCuts() - budgetCutsBefore)
    KvReportError(KvFormatMessage("%llu blurred bounces and area lights past the budget of %llu "
                                  "rays of a camera sample took one ray each",
                                  cuts, KV_RAY_BUDGET)
                      .c_str(),
                  kRender, 0);
  if (unsigned long long pixels = KvPixelBudgetCuts() - pixelCutsBefore) {
    const bool one = pixels == 1;
    KvReportError(
        KvFormatMessage("%llu %s past the budget of %llu rays of a pixel %s refined no "
                        "further, %s blurred bounces and area lights taking one ray each "
                        "and %s marches their fewest samples",
                        pixels, one ? "pixel" : "pixels", KV_PIXEL_RAY_BUDGET, one ? "was" : "were",
                        one ? "its" : "their", one ? "its" : "their")
            .c_str(),
        kRender, 0);
  }
}

namespace {

// A value within single precision: beyond the largest value (infinity
// included) clamped to it with its sign, NaN made 0; what happened is
// noted in the flags.
inline void KeepSingle(double &v, bool &nonFinite, bool &large) {
  if (std::isnan(v)) {
    v = 0.0;
    nonFinite = true;
  } else if (std::fabs(v) > KV_LARGEST_PIXEL) {
    v = std::copysign(KV_LARGEST_PIXEL, v);
    large = true;
  }
}

}  // namespace

void KvPinholeCamera::GuardSample(KvVector3 &color, double &alpha, double &depth, long x,
                                  long y) {
  bool nonFinite = false, large = false;
  KeepSingle(color.x, nonFinite, large);
  KeepSingle(color.y, nonFinite, large);
  KeepSingle(color.z, nonFinite, large);
  KeepSingle(alpha, nonFinite, large);
  KeepSingle(depth, nonFinite, large);
  ReportGuarded(nonFinite, large, x, y);
}

void KvPinholeCamera::GuardFields(double *floats, long x, long y) {
  bool nonFinite = false, large = false;
  for (long k = 0; k < floatFieldCount; k++)
    KeepSingle(floats[k], nonFinite, large);
  ReportGuarded(nonFinite, large, x, y);
}

void KvPinholeCamera::ReportGuarded(bool nonFinite, bool large, long x, long y) {
  if (nonFinite && !nonFiniteReported) {
    nonFiniteReported = true;
    KvReportError(
        KvFormatMessage("non-finite sample in pixel (%ld, %ld) written as 0", x, y).c_str(),
        kRender, 0);
  }
  if (large && !largeReported) {
    largeReported = true;
    KvReportError(KvFormatMessage("sample beyond single precision in pixel (%ld, %ld) clamped "
                                  "to %g",
                                  x, y, KV_LARGEST_PIXEL)
                      .c_str(),
                  kRender, 0);
  }
}

void KvPinholeCamera::SetUpView(long width, long height) {
  // The factory warns of an aspect outside its range; one set directly is
  // held to it here, so that both paths see the same pixels.
  pixelAspect = KvKeptAspect(pixelAspect);
  double v = horizontalFlag == 1
                 ? fov * static_cast<double>(height) / (static_cast<double>(width) * pixelAspect)
                 : fov;
  imageWidth = width;
  imageHeight = height;
  imageWidthReal = static_cast<double>(width);
  imageHeightReal = static_cast<double>(height);
  pixelRDivisor = 2.0 * imageHeightReal;
  double t2 = 2.0 * std::tan(v / 2.0);
  imageScaleX = imageWidthReal / t2;
  imageScaleY = imageHeightReal / t2;

  if (samples < 2) {
    samples = 2;
    threshold = 1e10;
  }
  if (refinement < 3) {
    refinement = 3;
    threshold = 1e10;
  }
  // The factory warns of counts above the ceiling; a count set directly is
  // held to it here.
  if (samples > KV_MAX_AA_SAMPLES)
    samples = KV_MAX_AA_SAMPLES;
  if (refinement > KV_MAX_AA_SAMPLES)
    refinement = KV_MAX_AA_SAMPLES;
  refined = (samples - 1) * (refinement - 1) + 1;
  rS = 1.0 / samples;
  rR = 1.0 / refinement;
  rN = 1.0 / refined;
  rS1 = 1.0 / (samples - 1);
  rR1 = 1.0 / (refinement - 1);
  rN1 = 1.0 / (refined - 1);

  KvVector3 d = UnitDirection(aim - eye);
  const KvVector3 upward = Resized(up);
  KvVector3 side;
  Cross(d, upward, side);
  if (side.SqLength() == 0.0)
    KvReportError("view direction is parallel to the up vector", "KvPinholeCamera:Render()", 1);
  KvTransform toCamera;
  toCamera.WorldToCamera(eye, d, upward);
  KvTransform identity;
  identity.Identity();
  view = toCamera * (ilcs ? *ilcs : identity);
  if (!KvInvertTransform(view, inverseView))
    KvReportError("singular camera transform", kRender, 1);

  focusDistance = ScaledLength(aim - eye);
  planeHeightFactor = t2;
  double H = t2 * distance;
  imageAspect = imageWidthReal / imageHeightReal;
  planeCorner = KvVector3(-H * pixelAspect * imageAspect / 2.0, distance, H / 2.0);
  pixelStep = KvVector3(H * pixelAspect / imageHeightReal, 0.0, -H / imageHeightReal);
}

void KvPinholeCamera::CollectRenderFields() {
  FreeFieldNames();
  intFields.SetSize(0);
  floatFields.SetSize(0);
  scene->GetIntRenderFields(intFields);
  scene->GetFloatRenderFields(floatFields);
  // An image holds at most 255 channels of each kind.
  if (intFields.GetSize() > 255 || floatFields.GetSize() > 255)
    KvReportError("more than 255 render fields of one kind, the rest is not rendered", kRender, 0);
  intFieldCount = intFields.GetSize() > 255 ? 255 : intFields.GetSize();
  floatFieldCount = floatFields.GetSize() > 255 ? 255 : floatFields.GetSize();
  intFieldNames = new char *[intFieldCount + 1]();
  floatFieldNames = new char *[floatFieldCount + 1]();
  for (long k = 0; k < intFieldCount; k++) {
    const char *name = scene->GetIntTAGName(intFields[k]);
    intFieldNames[k] = name ? strdup(name) : nullptr;
  }
  for (long k = 0; k < floatFieldCount; k++) {
    const char *name = scene->GetFloatTAGName(floatFields[k]);
    floatFieldNames[k] = name ? strdup(name) : nullptr;
  }
}

void KvPinholeCamera::AutoClip() {
  nearPlane = 1e10;
  farPlane = -1e10;
  long n = scene->GetSceneObjectCount();
  for (long i = 0; i < n; i++) {
    KvObject *object = scene->GetSceneObject(i);
    if (!object)
      continue;
    KvVector3 lo, hi;
    object->BoundingBox(lo, hi);
    for (int c = 0; c < 8; c++) {
      KvVector3 corner(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z);
      KvVector3 projected;
      if (!Project(view.Point(corner), projected))
        continue;
      if (projected.z < nearPlane)
        nearPlane = projected.z;
      if (projected.z > farPlane)
        farPlane = projected.z;
    }
  }
  // A scene reaching past the rays (a lone ball at 1e49) would put the
  // planes where the misses, at the rays' reach, take depths beyond what
  // the image holds: the planes are kept as fixed ones are.
  KvKeepPlanes(nearPlane, farPlane);
}

KvTransform KvPinholeCamera::ZBufferSpace() {
  zbEye = KvVector3(0, 0, 0);
  eyeMoved = false;
  // The bounds of the scene as it stands.
  KvVector3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  KvSceneObjectBounds(scene, lo, hi);
  const KvVector3 centre = (lo + hi) * 0.5, half = (hi - lo) * 0.5;
  const double radius = half.Length();
  if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) || !std::isfinite(radius) ||
      !std::isfinite(centre.Length()))
    return view;
  // Camera space holds points as far from the origin as they are from the
  // eye: from an eye more than kKvFarBalls radii of the scene's ball away
  // the scene's own sizes would be left to the rounding of that distance
  // (single-precision corners lose them from about 1e6 on).  The scene
  // then keeps its place about the middle of its bounds, in the camera's
  // axes, and the eye moves instead.
  const KvVector3 middle = view.Point(centre);
  if (!(middle.Length() > kKvFarBalls * radius))
    return view;
  KvTransform space = view;
  const KvVector3 turned = view.Direction(centre);
  space.m[3] = -turned.x;
  space.m[7] = -turned.y;
  space.m[11] = -turned.z;
  zbEye = -middle;
  eyeMoved = true;
  return space;
}

void KvPinholeCamera::SetCropWindow(double x0, double y0, double x1, double y1) {
  // Clamped to the image: an empty window renders no pixel.
  cropRow0 = CropValue(y0, y0 <= 1.0, imageHeight);
  cropRow1 = CropValue(y1, !(y1 > 1.0), imageHeight);
  cropColumn0 = CropValue(x0, !(x0 > 1.0), imageWidth);
  cropColumn1 = CropValue(x1, !(x1 > 1.0), imageWidth);
  // One that ends where it starts, or before (reversed), writes a black
  // image: said, as the render goes on.
  if (!(cropColumn0 < cropColumn1 && cropRow0 < cropRow1))
    KvReportError(KvFormatMessage("crop window %g, %g, %g, %g holds no pixel of the %ld x %ld "
                                  "image (columns %ld to %ld, rows %ld to %ld): no pixel is "
                                  "rendered",
                                  x0, y0, x1, y1, imageWidth, imageHeight, cropColumn0,
                                  cropColumn1, cropRow0, cropRow1)
                      .c_str(),
                  kRender, 0);
  if (cropRow1 < cropRow0)
    cropRow1 = cropRow0;
  if (cropColumn1 < cropColumn0)
    cropColumn1 = cropColumn0;
}

void KvPinholeCamera::PrePass() {
  KvSetRadEvaluation(scene, KvGetRadFileFlag(scene) != 1 ? 1 : 0);
  KvSetSubSamplingEvaluation(scene, 1);
  std::vector<long> ws, hs;
  for (long w = imageWidth / 2, h = imageHeight / 2; w > 2 && h > 2; w /= 2, h /= 2) {
    ws.push_back(w);
    hs.push_back(h);
  }
  for (long k = static_cast<long>(ws.size()) - 1; k >= 0; k--) {
    long scale = 2L << k;
    prepassScale = static_cast<double>(scale);
    prepassRow0 = cropRow0 / scale;
    prepassRow1 = cropRow1 / scale;
    prepassColumn0 = cropColumn0 / scale;
    prepassColumn1 = cropColumn1 / scale;
    if (prepassColumn0 < prepassColumn1 && prepassRow0 < prepassRow1)
      RenderRadRT(ws[k], hs[k]);
  }
  KvSetSubSamplingEvaluation(scene, 0);
  KvSetRadEvaluation(scene, 0);
}

void KvPinholeCamera::RenderRT() { RenderImage(imageWidth, imageHeight, 1); }

void KvPinholeCamera::RenderRadRT(long width, long height) { RenderImage(width, height, 0); }

PCImageRH *KvPinholeCamera::OpenImage(long width, long height, const char *location) {
  // Temporary image, made unique and created by mkstemp.
  const char *dir = std::getenv("DUZOZARUVIDEV");
  if ((dir ? std::string(dir).size() + 1 : 0) + std::string("tmp_pc_XXXXXX").size() + 1 > 256) {
    KvReportError("temporary directory name too long (DUZOZARUVIDEV)", location, 1);
    return nullptr;
  }
  // Nobody else can reach the file by a name: the image opens it through
  // the descriptor, which lives as long as the image.
  std::string file;
  int fd = KvOpenNamelessFile("tmp_pc_", file);
  if (fd < 0) {
    KvReportError(KvFormatMessage("unable to create temporary image \"%s\"", file.c_str()).c_str(),
                  location, 1);
    return nullptr;
  }
  // The image stays in memory while it fits in the larger of the camera's
  // own cache and the scene's texture budget.
  if (KvTextureServer *textures = scene->GetTextureServer())
    if (textures->budget > blockServer.budget)
      blockServer.budget = textures->budget;
  PCImageRH *handler = new PCImageRH(new KvTexture(&blockServer, file.c_str(), "w"), fd);
  handler->image->SetFormat(static_cast<unsigned short>(width), static_cast<unsigned short>(height),
                            1, 1, 1, static_cast<unsigned char>(intFieldCount), intFieldNames,
                            static_cast<unsigned char>(floatFieldCount), floatFieldNames);
  delete handler->image;
  handler->image = image = new KvTexture(&blockServer, file.c_str(), "rw");
  // The file was just made with zero pixels: blocks start as zeros in memory
  // and are read back only after being written out under the budget.
  image->MarkBlank();
  image->ReserveBlocks();
  return handler;
}

void KvPinholeCamera::RenderImage(long width, long height, long imageFlag) {
  // The origin of every ray without the lens, as MakeRay finds it.
  rayOrigin = cameraSpace ? cameraEye : inverseView.Point(cameraEye);
  missCullOn = false;
  if (imageFlag)
    MakeMissCull(width, height);
  PCImageRH *handler = OpenImage(width, height, kRenderRT);
  if (!handler)
    return;
  PCImageWork *work = new PCImageWork(handler, new PCImagerData(nearPlane, farPlane));
  PCImagerData *data = work->data;
  if (imager)
    imager->ImageBegin(width, height, data);
  imagerClamps = imager && KvSubPixelOnlyClamps(imager);
  lastUseShading = false;
  if (!imager || imagerClamps)
    for (long m = 0, n = scene->GetMaterialCount(); m < n && !lastUseShading; ++m) {
      const KvMaterial *material = scene->GetMaterial(m);
      lastUseShading = material && material->MayLeaveSurfacePending();
    }

  LayOutBuckets(imageFlag);

  startTime = lastProgressTime = std::time(nullptr);
  finishedPixels = 0;
  if (imageFlag)
    KvCameraSay("\nRendering %ld x %ld pixels\n", width, height);
  else
    KvCameraSay("\nRendering %ld x %ld  pixels\n", width, height);
  KvCameraSay("%s", VOIDLINE);
  KvCameraSay("\r00:00:00 - 0.0%%");

  // Workers, one after another on this thread.
  std::vector<long> channels;
  for (long w = 0; w < workers; w++) {
    PCRegion &region = work->region;
    OpenRegion(region, imageFlag);
    channels.push_back(region.channel);
    RunWorker(&region);
    FreeRegionBuffers(region);
  }
  for (long channel : channels) {
    for (long m = 0; m < outerMaterials.GetSize(); m++)
      scene->TransmissionEnd(channel);
    scene->ChannelClose(channel);
  }
  delete[] bucketOrder;
  bucketOrder = nullptr;

  KvCameraSay("\n");
  if (imager)
    imager->ImageEnd(image, data);
  delete work;
  image = nullptr;
}

PCImageWork::~PCImageWork() {
  KvPinholeCamera::FreeRegionBuffers(region);
  delete data;
  delete handler;
}

// The buckets over the crop window of an image (final or pre-pass), and
// their order along a Hilbert curve.
void KvPinholeCamera::LayOutBuckets(long imageFlag) {
  long c0 = imageFlag ? cropColumn0 : prepassColumn0, c1 = imageFlag ? cropColumn1 : prepassColumn1;
  long r0 = imageFlag ? cropRow0 : prepassRow0, r1 = imageFlag ? cropRow1 : prepassRow1;
  long cw = c1 - c0, ch = r1 - r0;
  rectWidth = rectHeight = 16;
  if (cw < 32 * workers)
    rectWidth = cw / (2 * workers);
  if (ch < 32 * workers)
    rectHeight = ch / (2 * workers);
  if (rectWidth < 1)
    rectWidth = 1;
  if (rectHeight < 1)
    rectHeight = 1;
  bucketsAcross = cw > 0 && ch > 0 ? cw / rectWidth + (cw % rectWidth ? 1 : 0) : 0;
  bucketsDown = cw > 0 && ch > 0 ? ch / rectHeight + (ch % rectHeight ? 1 : 0) : 0;

  nextBucket = 0;
  delete[] bucketOrder;
  bucketOrder = new uint16_t[bucketsAcross * bucketsDown + 1][2];
  PCHilbertSequence order;
  order.Walk(bucketsAcross, bucketsDown, bucketOrder);
}

// A worker's region: its channel, opened inside the outer materials, and
// its corner and pixel buffers.
void KvPinholeCamera::OpenRegion(PCRegion &region, long imageFlag) {
  long n = refined;
  std::memset(static_cast<void *>(&region), 0, sizeof(region));
  region.camera = this;
  region.image = imageFlag;
  region.width = rectWidth;
  region.height = rectHeight;
  region.channel = scene->ChannelOpen(-1, KvVector3(1, 1, 1));
  for (long m = 0; m < outerMaterials.GetSize(); m++)
    scene->TransmissionBegin(region.channel, outerMaterials[m]);
  region.cornerColumns = (n - 1) * rectWidth + 1;
  region.cornerRows = n;
  long size = region.cornerColumns * region.cornerRows;
  long corners = samples * samples;
  region.cornerColors = new KvVector3[size];
  region.cornerAlphas = new double[size]();
  region.cornerDepths = new double[size]();
  region.cornerFlags = new unsigned char[size]();
  region.cornerInts = new long[intFieldCount * size + 1]();
  region.cornerFloats = new double[floatFieldCount * size + 1]();
  region.rowColors = new KvVector3[2 * rectWidth];
  region.pixelColors = new KvVector3[corners];
  region.pixelAlphas = new double[corners]();
  region.pixelDepths = new double[corners]();
  region.pixelInts = new long[intFieldCount * corners + 1]();
  region.pixelFloats = new double[floatFieldCount * corners + 1]();
  region.ints = new long[intFieldCount + 1]();
  region.floats = new double[floatFieldCount + 1]();
  region.farRays = new PCCornerRay[rectWidth];
  region.farTopRays = new PCCornerRay[rectWidth];
}

void KvPinholeCamera::FreeRegionBuffers(PCRegion &region) {
  delete[] region.cornerColors;
  delete[] region.cornerAlphas;
  delete[] region.cornerDepths;
  delete[] region.cornerFlags;
  delete[] region.cornerInts;
  delete[] region.cornerFloats;
  delete[] region.rowColors;
  delete[] region.pixelColors;
  delete[] region.pixelAlphas;
  delete[] region.pixelDepths;
  delete[] region.pixelInts;
  delete[] region.pixelFloats;
  delete[] region.ints;
  delete[] region.floats;
  delete[] region.farRays;
  delete[] region.farTopRays;
  std::memset(static_cast<void *>(&region), 0, sizeof(region));
}

void KvPinholeCamera::RunWorker(PCRegion *region) {
  for (;;) {
    mutex.Lock();
    long k = nextBucket++;
    mutex.UnLock();
    if (k >= bucketsAcross * bucketsDown)
      return;
    long column = bucketOrder[k][0], row = bucketOrder[k][1];
    bool final = region->image != 0;
    long c0 = final ? cropColumn0 : prepassColumn0, c1 = final ? cropColumn1 : prepassColumn1;
    long r0 = final ? cropRow0 : prepassRow0, r1 = final ? cropRow1 : prepassRow1;
    region->x0 = c0 + column * rectWidth;
    region->x1 = region->x0 + rectWidth < c1 ? region->x0 + rectWidth : c1;
    region->y0 = r0 + row * rectHeight;
    region->y1 = region->y0 + rectHeight < r1 ? region->y0 + rectHeight : r1;
    region->width = region->x1 - region->x0;
    region->height = region->y1 - region->y0;
    std::memset(region->cornerFlags, 0, region->cornerColumns * region->cornerRows);
    if (final)
      RenderRegion(region);
    else
      RenderRadRegion(region);
  }
}

void KvPinholeCamera::Progress(long y, long endRow, long cropPixels) {
  time_t now = std::time(nullptr);
  // Whole seconds: the difference of two time_t values is difftime's
  // without the call.
  long e = static_cast<long>(now - startTime);
  long s = static_cast<long>(now - lastProgressTime);
  // Also once the last pixel is done, wherever its bucket lies.
  if (s <= 0 && y + 1 != endRow && finishedPixels != cropPixels)
    return;
  KvCameraSay("%s", VOIDLINE);
  KvCameraSay("\r%02d:%02d:%02d - %.1f%%", static_cast<int>(e / 3600),
              static_cast<int>((e % 3600) / 60), static_cast<int>(e % 60),
              100.0 * finishedPixels / static_cast<double>(cropPixels));
  lastProgressTime = now;
}

void KvPinholeCamera::RenderRegion(PCRegion *region) { RenderRows(region, true); }

void KvPinholeCamera::RenderRadRegion(PCRegion *region) { RenderRows(region, false); }

void KvPinholeCamera::RenderRows(PCRegion *r, bool final) {
  long channel = r->channel;
  double q =
      horizontalFlag == 0 ? imageWidthReal / imageHeightReal : imageHeightReal / imageWidthReal;
  double fovTag = (fov + fov * q) / 2.0;
  long endRow = final ? cropRow1 : prepassRow1;
  long cropPixels = final ? (cropColumn1 - cropColumn0) * (cropRow1 - cropRow0)
                          : (prepassColumn1 - prepassColumn0) * (prepassRow1 - prepassRow0);
  const long n = refined, cc = r->cornerColumns;
  // The common pixel (two corners a side, no render fields, no lens): a
  // row at a time by RenderCornerRow; every other one by RenderPixel.
  const bool corners =
      final && samples == 2 && intFieldCount == 0 && floatFieldCount == 0 && aperture == 0.0;
  // Every pixel of the bucket is written below: noted once for the image's
  // record of writes instead of pixel by pixel.
  image->NoteWrites(r->x0, r->y0, r->x1, r->y1);
  for (long y = r->y0; y < r->y1; y++) {
    r->y = y;
    // The bucket's first row keeps its corners top down from row 0 (the
    // flags were all cleared for it); every row after it the other way
    // round from the one before.
    const bool flipped = ((y - r->y0) & 1) != 0;
    r->cornerTop = flipped ? (n - 1) * cc : 0;
    r->cornerStep = flipped ? -cc : cc;
    r->prevColors = flipped ? r->rowColors + r->width : r->rowColors;
    r->curColors = flipped ? r->rowColors : r->rowColors + r->width;
    // Even rows right to left, odd rows left to right.
    bool even = (y % 2) == 0;
    long step = even ? -1 : 1;
    if (corners) {
      KvPoll();
      RenderCornerRow(r, fovTag);
    }
    for (long x = even ? r->x1 - 1 : r->x0; !corners && (even ? x >= r->x0 : x < r->x1);
         x += step) {
      r->x = x;
      KvPoll();
      if (writePixelTAGs)
        SetPixelTAGs(channel, fovTag, x, y);
      KvVector3 color;
      double alpha = 0.0, depth = 0.0;
      KvPixelBudgetBegin();
      if (final) {
        RenderPixel(color, alpha, depth, r->ints, r->floats, r);
        r->curColors[x - r->x0] = color;
      } else {
        RenderRadPixel(color, alpha, depth, r->ints, r->floats, r);
      }
      image->SetCAZPixelNoted(x, y, color, alpha, depth);
      for (long k = 0; k < intFieldCount; k++)
        image->SetPixel(static_cast<unsigned char>(k), x, y, r->ints[k]);
      for (long k = 0; k < floatFieldCount; k++)
        image->SetPixel(static_cast<unsigned char>(k), x, y, r->floats[k]);
      finishedPixels++;
    }
    Progress(y, endRow, cropPixels);
    if (!final)
      continue;
    // The bottom corners of this pixel row are the top corners of the next,
    // which runs the other way: every other corner row is cleared.  (n is
    // at least 3: the last row and the first do not overlap.)
    std::memset(r->cornerFlags + (flipped ? cc : 0), 0, (n - 1) * cc);
  }
  if (imager)
    imager->Block(image, r->x0, r->y0, r->x1 - r->x0, r->y1 - r->y0);
}

void KvPinholeCamera::MakeRay(double px, double py, double u, double v, double scale, bool lens,
                              KvVector3 &origin, KvVector3 &direction) const {
  KvVector3 p(planeCorner.x + (px + u) * pixelStep.x * scale, planeCorner.y,
              planeCorner.z + (py + v) * pixelStep.z * scale);
  // With the scene in camera space (z-buffer path) rays stay there.
  if (!lens) {
    origin = cameraSpace ? cameraEye : inverseView.Point(cameraEye);
    direction = cameraSpace ? p : inverseView.Direction(p);
    return;
  }
  double angle = 2.0 * M_PI * u;
  KvVector3 l(std::cos(angle) * v * aperture, 0.0, std::sin(angle) * v * aperture);
  double len = p.Length();
  KvVector3 f = len > 0.0 ? p * (focusDistance / len) : KvVector3(0, 0, 0);
  origin = cameraSpace ? (eyeMoved ? l + cameraEye : l) : inverseView.Point(l);
  direction = cameraSpace ? f - l : inverseView.Direction(f - l);
}

// A miss whose shading is known to be colour 0 at full coverage, where
// nothing but that shading could read the channel's TAGs before the next
// sample sets them all back (no imager past clamping, every camera TAG
// registered; the caller checks that there are no render fields): neither
// the TAG writes nor the shading call changes what anything sees.  The
// sample passes the same last guard as a traced one (a depth from a NaN
// clipping plane is NaN).
__attribute__((always_inline)) inline bool KvPinholeCamera::PlainMiss(PCRegion *r, double distance,
                                                                      KvVector3 &color,
                                                                      double &alpha,
                                                                      double &depth) {
  if ((imager && !imagerClamps) || restorePixelTAGs || !KvNode::MissShadesClear(scene, r->channel))
    return false;
  color = KvVector3(0, 0, 0);
  alpha = 1.0;
  depth = (distance - nearPlane) * inverseDepthRange;
  if (imager)
    KvClampSample(color, alpha, depth);
  KeepFinite(color, alpha, depth, r->x, r->y);
  return true;
}

__attribute__((always_inline)) inline void KvPinholeCamera::TraceAndShadeSample(
    KvRay &ray, bool normalized, double tmin, double tmax, double u, double v, KvVector3 &color,
    double &alpha, double &depth, long *ints, double *floats, PCRegion *r, bool knownMiss) {
  const long channel = r->channel;
  KvRayBudgetBegin();
  KvFreshNodeStore fresh;
  KvNode &node = fresh.Node();
  // With lastUseShading the record goes to LightLast, which resolves
  // surface parameters where the shading reads them (nothing after it reads
  // them: the point is read before, and the distance is the hit's own);
  // otherwise an imager reads the finished record.
  unsigned char hit;
  {
    KvDeferUV deferred(lastUseShading);
    if (knownMiss) {
      KvScene::RecordMiss(ray, node);
      hit = 0;
    } else if (normalized)
      hit = scene->TraceNormalized(ray, node, tmin, tmax);
    else
      hit = scene->Trace(ray, node, tmin, tmax);
  }
  color = KvVector3(0, 0, 0);
  alpha = 0.0;
  depth = 0.0;
  if (!hit && !ints && !floats && PlainMiss(r, node.distance, color, alpha, depth))
    return;
  KvVector3 p = view.Point(node.point);
  scene->ResetTAGsSetting(channel, tagPixelR, p.y * planeHeightFactor / pixelRDivisor, tagPixelD,
                          node.distance);
  if (lastUseShading)
    node.LightLast(scene, color, alpha, channel);
  else
    node.Light(scene, color, alpha, channel);
  // The footprint and distance TAGs go back to 0 and 1 only where something
  // can read them before the next sample of this channel sets every TAG back
  // to the defaults (the render fields read below, an imager), or where the
  // writes report a bad TAG: nothing else reads the camera's channel between
  // two samples.
  if (restorePixelTAGs || ints || floats || imager) {
    scene->SetTAG(channel, tagPixelR, 0.0);
    scene->SetTAG(channel, tagPixelD, 1.0);
  }
  depth = (node.distance - nearPlane) * inverseDepthRange;
  if (ints)
    for (long k = 0; k < intFieldCount; k++)
      scene->GetTAG(channel, intFields[k], ints[k]);
  if (floats) {
    for (long k = 0; k < floatFieldCount; k++)
      scene->GetTAG(channel, floatFields[k], floats[k]);
    KeepFiniteFields(floats, r->x, r->y);
  }
  if (imager) {
    if (imagerClamps)
      KvClampSample(color, alpha, depth);
    else
      imager->SubPixel(r->x, r->y, u, v, node, color, alpha, depth);
  }
  KeepFinite(color, alpha, depth, r->x, r->y);
}

__attribute__((always_inline)) inline void KvPinholeCamera::WritePixelTAGs(long channel, double u,
                                                                           double v, double du) {
  if (writePixelTAGs) {
    scene->SetTAG(channel, tagPixelU, u);
    scene->SetTAG(channel, tagPixelV, v);
    scene->SetTAG(channel, tagPixeldU, du);
    scene->SetTAG(channel, tagPixeldV, du);
  }
}

void KvPinholeCamera::Sample(double u, double v, double du, KvVector3 &color, double &alpha,
                             double &depth, long *ints, double *floats, PCRegion *r) {
  WritePixelTAGs(r->channel, u, v, du);
  KvRay ray;
  if (aperture != 0.0) {
    MakeRay(static_cast<double>(r->x), static_cast<double>(r->y), u, v, 1.0, true, ray.origin,
            ray.direction);
  } else {
    // MakeRay without the lens, the origin taken from the image's set-up.
    ray.origin = rayOrigin;
    ray.direction = PlaneDirection(r->x, r->y, u, v);
  }
  TraceAndShadeSample(ray, false, 0.0, 1e10, u, v, color, alpha, depth, ints, floats, r);
}

void KvPinholeCamera::SampleCorner(const CornerRay &cornerRay, double du, KvVector3 &color,
                                   double &alpha, double &depth, PCRegion *r) {
  const double u = cornerRay.u, v = cornerRay.v;
  WritePixelTAGs(r->channel, u, v, du);
  KvRay ray(rayOrigin, cornerRay.direction);
  TraceAndShadeSample(ray, true, cornerRay.tmin, cornerRay.tmax, u, v, color, alpha, depth,
                      nullptr, nullptr, r);
}

void KvPinholeCamera::SampleKnownMiss(const CornerRay &cornerRay, double du, KvVector3 &color,
                                      double &alpha, double &depth, PCRegion *r) {
  // A direction the proof does not cover, or a scene prepared again: the
  // ray is traced.
  if (!CoveredDirection(cornerRay.direction) || !scene->CountKnownMiss(missPreparation)) {
    SampleCorner(cornerRay, du, color, alpha, depth, r);
    return;
  }
  // SampleCorner's steps with the trace's count taken (no TAG write reads
  // it) and the query's answer known: a miss at distance 1e10.
  const double u = cornerRay.u, v = cornerRay.v;
  WritePixelTAGs(r->channel, u, v, du);
  // TraceAndShadeSample's own answer for a miss whose shading is plain,
  // which reads nothing of the record but its distance.
  if (PlainMiss(r, 1e10, color, alpha, depth))
    return;
  KvRay ray(rayOrigin, cornerRay.direction);
  TraceAndShadeSample(ray, true, cornerRay.tmin, cornerRay.tmax, u, v, color, alpha, depth, nullptr,
                      nullptr, r, true);
}

void KvPinholeCamera::RenderPixel(KvVector3 &color, double &alpha, double &depth, long *ints,
                                  double *floats, PCRegion *r) {
  // Two corners a side, the count of every image without antialiasing and
  // of the examples', with the loops over them unrolled.  Without render
  // fields nothing of theirs is carried; without a lens as well, RenderRows
  // takes the pixel to RenderCornerRow and never here.
  if (samples == 2) {
    if (intFieldCount > 0 || floatFieldCount > 0)
      RenderPixelOf<2, true>(color, alpha, depth, ints, floats, r);
    else
      RenderPixelOf<2, false>(color, alpha, depth, ints, floats, r);
  } else {
    RenderPixelOf<0, true>(color, alpha, depth, ints, floats, r);
  }
}

// Inlined into RenderPixelOf, its caller.
__attribute__((always_inline)) inline void KvPinholeCamera::FinishPixel(
    KvVector3 &color, double &alpha, double &depth, bool refine, double t2, long count, long ni,
    long nf, long *ints, double *floats, PCRegion *r) {
  long x = r->x, y = r->y;
  if (!refine) {
    const bool even = y % 2 == 0;
    refine = NeighboursDiffer(color, t2, r->prevColors, r->curColors, x - r->x0,
                              even ? 1 : -1, even ? x < r->x1 - 1 : x > r->x0, y > r->y0);
  }
  if (refine)
    RenderSubPixel(color, alpha, depth, r);

  // Float fields: the plain mean of the coarse corners.
  for (long k = 0; k < nf; k++) {
    double sum = 0.0;
    for (long idx = 0; idx < count; idx++)
      sum += r->pixelFloats[idx * nf + k];
    floats[k] = sum * rS * rS;
  }
  // Int fields (ids, counts): the value most corners agree on, the earliest
  // corner winning a tie.
  for (long k = 0; k < ni; k++) {
    long best = r->pixelInts[k], bestVotes = 0;
    for (long a = 0; a < count; a++) {
      long value = r->pixelInts[a * ni + k], votes = 0;
      for (long b = 0; b < count; b++)
        votes += r->pixelInts[b * ni + k] == value;
      if (votes > bestVotes) {
        best = value;
        bestVotes = votes;
      }
    }
    ints[k] = best;
  }
}

template <long kSamples, bool kFields>
void KvPinholeCamera::RenderPixelOf(KvVector3 &color, double &alpha, double &depth, long *ints,
                                    double *floats, PCRegion *r) {
  const long S = kSamples ? kSamples : samples;
  const long R = refinement, N = refined;
  const long x = r->x, y = r->y;
  const long plane = r->cornerColumns * r->cornerRows;
  const long top = r->cornerTop, step = r->cornerStep;
  const long base = (x - r->x0) * (N - 1);
  const long ni = kFields ? intFieldCount : 0, nf = kFields ? floatFieldCount : 0;
  // None of these change while a pixel renders: held here, they are not
  // read again after every sample.
  const double rs1 = rS1, rn1 = rN1, jitterAmount = jitter;
  long *const pixelInts = r->pixelInts;
  double *const pixelFloats = r->pixelFloats;
  KvVector3 *const pc = r->pixelColors;
  double *const pa = r->pixelAlphas, *const pd = r->pixelDepths;
  if (aperture != 0.0) {
    for (long i = 0; i < S; i++) {
      for (long j = 0; j < S; j++) {
        long idx = i * S + j;
        double ju, jv;
        Jitter(x, y, (R - 1) * (j + N * i), ju, jv);
        Sample((j + ju) * rs1, (i + jv) * rs1, rs1, pc[idx], pa[idx], pd[idx],
               kFields ? pixelInts + idx * ni : nullptr, kFields ? pixelFloats + idx * nf : nullptr,
               r);
      }
    }
  } else {
    unsigned char *const flags = r->cornerFlags;
    KvVector3 *const cornerColors = r->cornerColors;
    double *const cornerAlphas = r->cornerAlphas, *const cornerDepths = r->cornerDepths;
    long *const cornerInts = r->cornerInts;
    double *const cornerFloats = r->cornerFloats;
    // Corner (i, j) of the pixel: traced when no pixel before took it.
    auto corner = [&](long i, long j) __attribute__((always_inline)) {
      long idx = i * S + j;
      long *ci = kFields ? pixelInts + idx * ni : nullptr;
      double *cf = kFields ? pixelFloats + idx * nf : nullptr;
      long c = top + i * (R - 1) * step + base + j * (R - 1);
      if (!flags[c]) {
        double ju, jv;
        Jitter(x, y, (R - 1) * (j + N * i), ju, jv);
        double u = j * rs1 + (ju - 0.5) * jitterAmount * rn1;
        double v = i * rs1 + (jv - 0.5) * jitterAmount * rn1;
        Sample(u, v, rs1, cornerColors[c], cornerAlphas[c], cornerDepths[c], ci, cf, r);
        for (long k = 0; k < ni; k++)
          cornerInts[k * plane + c] = ci[k];
        for (long k = 0; k < nf; k++)
          cornerFloats[k * plane + c] = cf[k];
        flags[c] = 1;
      } else {
        for (long k = 0; k < ni; k++)
          ci[k] = cornerInts[k * plane + c];
        for (long k = 0; k < nf; k++)
          cf[k] = cornerFloats[k * plane + c];
      }
      pc[idx] = cornerColors[c];
      pa[idx] = cornerAlphas[c];
      pd[idx] = cornerDepths[c];
    };
    if (kSamples == 2) {
      corner(0, 0);
      corner(0, 1);
      corner(1, 0);
      corner(1, 1);
    } else {
      for (long i = 0; i < S; i++)
        for (long j = 0; j < S; j++)
          corner(i, j);
    }
  }

  // Corner test: spread of the corner colours around their mean.
  const long count = S * S;
  KvVector3 mean(0, 0, 0);
  for (long k = 0; k < count; k++)
    mean = mean + pc[k];
  mean = mean * (1.0 / count);
  double spread = 0.0;
  for (long k = 0; k < count; k++)
    spread += SqDistance(pc[k], mean);
  double t2 = threshold * threshold;
  bool refine = spread > t2 * static_cast<double>(count - 1);

  // Mean over the cells of their four-corner means.
  KvVector3 sumColor(0, 0, 0);
  double sumAlpha = 0.0, sumDepth = 0.0;
  for (long i = 0; i + 1 < S; i++) {
    for (long j = 0; j + 1 < S; j++) {
      long a = i * S + j, b = a + 1, c = a + S, d = c + 1;
      sumColor = sumColor + (pc[a] + pc[b] + pc[c] + pc[d]) * 0.25;
      sumAlpha += (pa[a] + pa[b] + pa[c] + pa[d]) * 0.25;
      sumDepth += (pd[a] + pd[b] + pd[c] + pd[d]) * 0.25;
    }
  }
  double cells = 1.0 / static_cast<double>((S - 1) * (S - 1));
  color = sumColor * cells;
  alpha = sumAlpha * cells;
  depth = sumDepth * cells;
  FinishPixel(color, alpha, depth, refine, t2, count, ni, nf, ints, floats, r);
}

void KvPinholeCamera::RenderSubPixel(KvVector3 &color, double &alpha, double &depth, PCRegion *r) {
  const long S = samples, R = refinement, N = refined;
  const long x = r->x, y = r->y;
  const long top = r->cornerTop, step = r->cornerStep;
  const long base = (x - r->x0) * (N - 1);
  // Unchanged by the samples: held here, not read again after each.
  const double rn1 = rN1, jitterAmount = jitter;
  KvVector3 sumColor(0, 0, 0);
  double sumAlpha = 0.0, sumDepth = 0.0;
  // Once the pixel has spent its ray budget it is refined no further: the
  // samples not yet taken are read from the coarse corners around them
  // (Untaken), and those of the grid's edges stay free for the pixel beside
  // it to trace.
  bool spent = false;
  if (aperture != 0.0) {
    const KvVector3 *const pc = r->pixelColors;
    const double *const pa = r->pixelAlphas, *const pd = r->pixelDepths;
    auto at = [S](long ci, long cj) { return ci * S + cj; };
    for (long i = 0; i < N; i++) {
      for (long j = 0; j < N; j++) {
        KvVector3 c;
        double a, d;
        if (spent || (spent = KvPixelBudgetSpent())) {
          Untaken(i, j, at, pc, pa, pd, c, a, d);
        } else {
          double ju, jv;
          Jitter(x, y, j + N * i, ju, jv);
          Sample((j + ju) * rn1, (i + jv) * rn1, rn1, c, a, d, nullptr, nullptr, r);
        }
        sumColor = sumColor + c;
        sumAlpha += a;
        sumDepth += d;
      }
    }
  } else {
    unsigned char *const flags = r->cornerFlags;
    KvVector3 *const cornerColors = r->cornerColors;
    double *const cornerAlphas = r->cornerAlphas, *const cornerDepths = r->cornerDepths;
    auto at = [=](long ci, long cj) { return top + ci * (R - 1) * step + base + cj * (R - 1); };
    for (long i = 0; i < N; i++) {
      for (long j = 0; j < N; j++) {
        long c = top + i * step + base + j;
        if (!flags[c]) {
          if (spent || (spent = KvPixelBudgetSpent())) {
            KvVector3 uc;
            double ua, ud;
            Untaken(i, j, at, cornerColors, cornerAlphas, cornerDepths, uc, ua, ud);
            sumColor = sumColor + uc;
            sumAlpha += ua;
            sumDepth += ud;
            continue;
          }
          double ju, jv;
          Jitter(x, y, (R - 1) * (j + N * i), ju, jv);
          double u = (j + (ju - 0.5) * jitterAmount) * rn1;
          double v = (i + (jv - 0.5) * jitterAmount) * rn1;
          Sample(u, v, rn1, cornerColors[c], cornerAlphas[c], cornerDepths[c], nullptr, nullptr, r);
          flags[c] = 1;
        }
        sumColor = sumColor + cornerColors[c];
        sumAlpha += cornerAlphas[c];
        sumDepth += cornerDepths[c];
      }
    }
  }
  double w = rN * rN;
  color = sumColor * w;
  alpha = sumAlpha * w;
  depth = sumDepth * w;
}

template <class At>
void KvPinholeCamera::Untaken(long i, long j, At at, const KvVector3 *colors,
                              const double *alphas, const double *depths, KvVector3 &color,
                              double &alpha, double &depth) const {
  // Coarse cell (ci, cj) holds the point, at (fi, fj) within it; the last
  // grid line is the far side of the last cell.
  const long R1 = refinement - 1, last = samples - 2;
  const long ci = std::min(i / R1, last), cj = std::min(j / R1, last);
  const double fi = static_cast<double>(i - ci * R1) / R1;
  const double fj = static_cast<double>(j - cj * R1) / R1;
  const long k[4] = {at(ci, cj), at(ci, cj + 1), at(ci + 1, cj), at(ci + 1, cj + 1)};
  const double w[4] = {(1.0 - fi) * (1.0 - fj), (1.0 - fi) * fj, fi * (1.0 - fj), fi * fj};
  color = KvVector3(0, 0, 0);
  alpha = depth = 0.0;
  for (int n = 0; n < 4; n++) {
    color = color + colors[k[n]] * w[n];
    alpha += alphas[k[n]] * w[n];
    depth += depths[k[n]] * w[n];
  }
}

void KvPinholeCamera::RenderRadPixel(KvVector3 &color, double &alpha, double &depth, long *ints,
                                     double *floats, PCRegion *r) {
  long channel = r->channel;
  double u = std::rand() * 4.656612875245797e-10;
  double v = std::rand() * 4.656612875245797e-10;
  WritePixelTAGs(channel, u, v, 1.0);
  KvRay ray;
  MakeRay(static_cast<double>(r->x), static_cast<double>(r->y), u, v, prepassScale, true,
          ray.origin, ray.direction);
  KvRayBudgetBegin();
  KvFreshNodeStore fresh;
  KvNode &node = fresh.Node();
  scene->Trace(ray, node, 0.0, 1e10);
  scene->ResetTAGs(channel);
  scene->SetTAG(channel, tagPixelD, node.distance);
  color = KvVector3(0, 0, 0);
  alpha = 0.0;
  node.Light(scene, color, alpha, channel);
  scene->SetTAG(channel, tagPixelD, 1.0);
  depth = (node.distance - nearPlane) * inverseDepthRange;
  for (long k = 0; k < intFieldCount; k++)
    scene->GetTAG(channel, intFields[k], ints[k]);
  for (long k = 0; k < floatFieldCount; k++)
    scene->GetTAG(channel, floatFields[k], floats[k]);
  KeepFiniteFields(floats, r->x, r->y);
  if (imager)
    imager->SubPixel(r->x, r->y, u, v, node, color, alpha, depth);
  KeepFinite(color, alpha, depth, r->x, r->y);
}
