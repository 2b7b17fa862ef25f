// Rendering of the "pinhole" camera: the render driver (view, clipping, crop
// window), the bucket queue in Hilbert order over a temporary KVT image, the
// per-pixel corner sampling with adaptive refinement and the reduced-size
// irradiance pre-pass images.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/pinhole.h"
#include "accel/cseads.h"
#include "accel/ray_boxes.h"
#include "image/saver.h"
#include "image/temp_file.h"
#include "foundation/error.h"
#include "gi/default_interface.h"
#include "materials/material.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/ray_budget.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

const char *kRender = "KvPinholeCamera::Render()";
const char *kRenderRT = "KvPinholeCamera::RenderRT()";

// Jitter of sample s of pixel (x, y) from the shared tables.
inline void Jitter(long x, long y, long s, double &ju, double &jv) {
  long a = KvCameraJitterIndex[(x + s) & 1023];
  long b = KvCameraJitterIndex[(y + s) & 1023];
  ju = KvCameraJitterU[(x + 4 * y + a) & 1023];
  jv = KvCameraJitterV[(y + 4 * x + b) & 1023];
}

inline double SqDistance(const KvVector3 &a, const KvVector3 &b) { return (a - b).SqLength(); }

// The image of a ball for the miss cull (see KvPinholeCamera::MakeMissCull):
// the plane positions (x, z) whose ray from the eye, along M (x, dist, z),
// has its line meet the ball, V its centre from the eye and K2 = |V|^2
// less its radius squared, are those where
//   Q = (w.V)^2 - K2 |w|^2 >= 0,  w = M (x, dist, z),
// an ellipse for a ball wholly in front of the eye.  Q is
//   A x^2 + 2B xz + C z^2 + 2D x + 2E z + F.
struct BallImage {
  double A, B, C, D, E, F;
  double zLo, zHi;      // the ellipse's extent in z
  double zLeft, zRight; // where it reaches farthest in x, each way

  // False unless the section is a well-formed ellipse.
  bool Make(const double M[3][3], const double V[3], double K2, double dist) {
    double g[3], H[3][3];
    for (int k = 0; k < 3; ++k)
      g[k] = M[0][k] * V[0] + M[1][k] * V[1] + M[2][k] * V[2];
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        H[j][k] = g[j] * g[k] -
                  K2 * (M[0][j] * M[0][k] + M[1][j] * M[1][k] + M[2][j] * M[2][k]);
    A = H[0][0];
    B = H[0][2];
    C = H[2][2];
    D = dist * H[0][1];
    E = dist * H[1][2];
    F = dist * dist * H[1][1];
    if (!(A < 0.0) || !(C < 0.0) || !(A * C - B * B > 0.0))
      return false;
    // Farthest in x where dQ/dz = 0 (z = -(B x + E) / C), farthest in z
    // where dQ/dx = 0 (x = -(B z + D) / A).
    double x0, x1;
    if (!Roots(A - B * B / C, D - B * E / C, F - E * E / C, x0, x1) ||
        !Roots(C - B * B / A, E - B * D / A, F - D * D / A, zLo, zHi))
      return false;
    zLeft = -(B * x0 + E) / C;
    zRight = -(B * x1 + E) / C;
    return std::isfinite(zLeft + zRight + zLo + zHi);
  }
  // The roots of a q^2 + 2 b q + c = 0 for a < 0, least first; false
  // without two.
  static bool Roots(double a, double b, double c, double &lo, double &hi) {
    const double disc = b * b - a * c;
    if (!(a < 0.0) || !(disc > 0.0))
      return false;
    const double sq = std::sqrt(disc);
    lo = (-b + sq) / a;
    hi = (-b - sq) / a;
    return std::isfinite(lo) && std::isfinite(hi);
  }
  // The ellipse's chord at z (the middle alone where the chord is only
  // just met or missed by rounding), from x0 to x1.
  void Chord(double z, double &x0, double &x1) const {
    const double b = B * z + D, c = (C * z + 2.0 * E) * z + F;
    const double half = std::sqrt(std::fmax(b * b - A * c, 0.0)) / -A, mid = -b / A;
    x0 = mid - half;
    x1 = mid + half;
  }
  // Its least and greatest x over z from z0 to z1; false when the band
  // misses it.  The chord's left end is convex in z and least at zLeft,
  // its right end concave and greatest at zRight.
  bool Band(double z0, double z1, double &x0, double &x1) const {
    const double lo = std::fmax(z0, zLo), hi = std::fmin(z1, zHi);
    if (!(lo <= hi))
      return false;
    double unused;
    Chord(std::fmin(std::fmax(zLeft, lo), hi), x0, unused);
    Chord(std::fmin(std::fmax(zRight, lo), hi), unused, x1);
    return true;
  }
};

// Neighbour test of pixel i of a row against the finished pixels beside and
// above it: whether one lies farther than sqrt(t2) from the colour.  The
// pixel finished just before it in the row is i + side (when `beside`), the
// row above is prev (when `above`), this row cur.
__attribute__((always_inline)) inline bool NeighboursDiffer(const KvVector3 &color, double t2,
                                                            const KvVector3 *prev,
                                                            const KvVector3 *cur, long i, long side,
                                                            bool beside, bool above) {
  double d = 0.0;
  auto against = [&](const KvVector3 &other) __attribute__((always_inline)) {
    double q = SqDistance(color, other);
    if (q > d)
      d = q;
  };
  if (beside) {
    against(cur[i + side]);
    if (above)
      against(prev[i + side]);
  }
  if (above)
    against(prev[i]);
  return d > t2;
}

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

}  // namespace

void KvPinholeCamera::Render(long width, long height, double x0, double y0, double x1, double y1) {
  KvCameraSay("\nPinhole Camera On\n");
  // The image is addressed with 16-bit sizes.
  if (width < 1 || width > 65535 || height < 1 || height > 65535) {
    KvReportError(KvFormatMessage("image size %ld x %ld outside 1..65535", width, height).c_str(),
                  kRender, 1);
    return;
  }
  workers = KvGetProcessors(scene);
  if (workers < 1)
    workers = 1;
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
    // The whole scene moves into camera space, where the eye is the origin.
    scene->ViewBegin(view);
    scene->Initialize();
    cameraSpace = true;
    KvGetOuterMaterialStack(scene, KvVector3(0, 0, 0), outerMaterials);
  } else {
    // The eye in world space, through the camera's own transform.
    KvVector3 worldEye = lcs ? lcs->Point(eye) : eye;
    KvGetOuterMaterialStack(scene, worldEye, outerMaterials);
  }

  nonFiniteReported = false;
  budgetCutsBefore = KvRayBudgetCuts();
  if ((KvGetRadDepth(scene) != 0 && KvGetRadFileFlag(scene) != 1 && KvGetRadMapsFlag(scene) == 0) ||
      KvGetSubSamplingFlag(scene))
    PrePass();
  if (zb) {
    RenderZB();
    scene->ViewEnd();
    cameraSpace = false;
  } else {
    RenderRT();
  }
  KvRayBudgetEnd();
  if (unsigned long long cuts = KvRayBudgetCuts() - budgetCutsBefore)
    KvReportError(KvFormatMessage("%llu blurred bounces and area lights past the budget of %llu "
                                  "rays of a camera sample took one ray each",
                                  cuts, KV_RAY_BUDGET)
                      .c_str(),
                  kRender, 0);
}

void KvPinholeCamera::ZeroNonFinite(KvVector3 &color, double &alpha, double &depth, long x,
                                    long y) {
  auto keep = [](double &v) {
    if (!std::isfinite(v))
      v = 0.0;
  };
  keep(color.x);
  keep(color.y);
  keep(color.z);
  keep(alpha);
  keep(depth);
  if (nonFiniteReported)
    return;
  nonFiniteReported = true;
  KvReportError(
      KvFormatMessage("non-finite sample in pixel (%ld, %ld) written as 0", x, y).c_str(),
      kRender, 0);
}

void KvPinholeCamera::SetUpView(long width, long height) {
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

  KvVector3 d = aim - eye;
  double len = d.Length();
  if (len > 0.0)
    d = d * (1.0 / len);
  KvVector3 side;
  Cross(d, up, side);
  if (side.SqLength() == 0.0)
    KvReportError("view direction is parallel to the up vector", "KvPinholeCamera:Render()", 1);
  KvTransform toCamera;
  toCamera.WorldToCamera(eye, d, up);
  KvTransform identity;
  identity.Identity();
  view = toCamera * (ilcs ? *ilcs : identity);
  if (!KvInvertTransform(view, inverseView))
    KvReportError("singular camera transform", kRender, 1);

  focusDistance = (aim - eye).Length();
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
}

void KvPinholeCamera::SetCropWindow(double x0, double y0, double x1, double y1) {
  // Clamped to the image: an empty window renders no pixel.
  cropRow0 = CropValue(y0, y0 <= 1.0, imageHeight);
  cropRow1 = CropValue(y1, !(y1 > 1.0), imageHeight);
  cropColumn0 = CropValue(x0, !(x0 > 1.0), imageWidth);
  cropColumn1 = CropValue(x1, !(x1 > 1.0), imageWidth);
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
  PCImagerData *data = new PCImagerData(nearPlane, farPlane);
  if (imager)
    imager->ImageBegin(width, height, data);
  imagerClamps = imager && KvSubPixelOnlyClamps(imager);
  lastUseShading = false;
  if (!imager || imagerClamps)
    for (long m = 0, n = scene->GetMaterialCount(); m < n && !lastUseShading; ++m) {
      const KvMaterial *material = scene->GetMaterial(m);
      lastUseShading = material && material->MayLeaveSurfacePending();
    }

  // Buckets over the crop window of this image.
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

  startTime = lastProgressTime = std::time(nullptr);
  finishedPixels = 0;
  if (imageFlag)
    KvCameraSay("\nRendering %ld x %ld pixels\n", width, height);
  else
    KvCameraSay("\nRendering %ld x %ld  pixels\n", width, height);
  KvCameraSay("%s", VOIDLINE);
  KvCameraSay("\r00:00:00 - 0.0%%");

  // Workers, one after another on this thread.
  long n = refined;
  std::vector<long> channels;
  for (long w = 0; w < workers; w++) {
    PCRegion region;
    std::memset(static_cast<void *>(&region), 0, sizeof(region));
    region.camera = this;
    region.image = imageFlag;
    region.width = rectWidth;
    region.height = rectHeight;
    region.channel = scene->ChannelOpen(-1, KvVector3(1, 1, 1));
    channels.push_back(region.channel);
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
    RunWorker(&region);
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
  delete handler;
  delete data;
  image = nullptr;
}

// Corner rays that the scene's accelerator answers as a miss without asking
// any element, or asking only spheres that reject them, worked out once for
// the final image.
//
// Why the trace of such a ray returns 0 and leaves only its
// count and the miss record (so the scene's CountKnownMiss and RecordMiss
// may stand in for it):
// - The accelerator is a root table with a whole set (AnswersFromWholeSet),
//   so its Intersect asks WholeNearest first, and the scene was prepared
//   (the count of preparations is checked again for every ray).  A corner
//   ray has tmin = 0 <= tmax, leaves from rayOrigin, which lies within the
//   pre-test's reach of the table's centre on every axis (checked here), and
//   has no direction component below 1e-6 in size (CoveredDirection, for
//   every ray; a normalised one has none above 1e6): WholeNearest's element
//   ray is then on, and when no element's box passes its pre-test it
//   returns 0 before asking any element, the walk is not run and the record
//   is not written.  Nothing on that way keeps anything per ray.
// - The pre-test works each plane's distance out in single precision from
//   the element's float box P (relative to the table's centre c) and the
//   origin o' = o - c: each is the exact distance for the plane moved by at
//   most 3.01 u (|P| + |o'|) and the origin by 1.01 u |o'| (u = 2^-24), so a
//   box that passes holds, within 4.1 u (|P| + |o'|) on every axis, a point
//   of the ray's line.  Each box is widened here by 1e-6 (|P| + |o'| + |c|),
//   which covers that and the rounding of c + P.
// - Every corner of a widened box lies in front of the eye (camera depth at
//   least 1e-3 of its distance, else the cull is off), so the whole box
//   does, and the image position of any point of it lies in the rectangle of
//   its corners' positions.  A corner ray of pixel (x, y) has its position
//   (x + u, y + v) with u and v within J of 0 and 1 (J from the jitter), and
//   its direction, made through inverseView (checked to be inverted by view
//   closely and to be well scaled) and normalised, points to within err
//   pixels of it (err taken from the widest angle of the box, with ample
//   room for rounding).  So a pixel farther than 2 + J + err pixels from
//   every rectangle has corner rays that meet no widened box: none passes.
// - A sphere whose box passes is asked, and its test rejects a line that
//   misses it: it takes the ray into its space, o = s p + t and d = s v
//   (s the same in size on every axis: KvCSEADS::WholeSphere), and rejects
//   when b^2 - a c < 0 (a = |d|^2 >= 1e-6 here, b = d.o, c = |o|^2 - r^2),
//   leaving nothing behind; every element missing, the set answers 0 as
//   when none passes.  That form is a (r^2 - D^2) for the distance D of
//   the line from the centre, and its rounding, and that of o and d, stay
//   below 20 u a (|o|^2 + r^2); with |o| <= 1e4 r (checked) that is far
//   below the 2e-6 a r^2 by which it is negative for a line at least
//   r (1 + 1e-6) from the centre.  So the ball taken here, that radius in
//   world space plus 1e-9 of the sizes of its centre and of the eye (for
//   the rounding of the centre and of o), bounds what the sphere can meet.
//   Its image, an ellipse (the ball lies in front of the eye), is worked
//   out per row (BallImage) over the band of the row's corners widened as
//   above, and its columns widened likewise: its extents carry rounding of
//   the order of 1e-8 of the plane's size at most (where a row just meets
//   it), far below a pixel for a ball of at least 1e-5 of its distance in
//   radius (checked).
void KvPinholeCamera::MakeMissCull(long width, long height) {
  missRows.clear();
  missSpans.clear();
  if (!cullMisses || cameraSpace || aperture != 0.0 || samples != 2 || !(distance > 0.0))
    return;
  const KvCSEADS *accel = scene->PreparedAccelerator();
  if (!accel || !accel->AnswersFromWholeSet())
    return;
  const double *c = accel->tableCentre;
  const double reach = kv_accel::kPreTestOriginReach * accel->tableHalfExtent;
  const double o[3] = {rayOrigin.x, rayOrigin.y, rayOrigin.z};
  double originSize = 0.0, centreSize = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double rel = o[a] - c[a];
    if (!(std::fabs(rel) <= reach))
      return;
    originSize = std::fmax(originSize, std::fabs(rel));
    centreSize = std::fmax(centreSize, std::fabs(c[a]));
  }
  // view's linear part undoes inverseView's closely, and neither scales much.
  double off = 0.0, lSize = 0.0, vSize = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k)
        sum += view.m[4 * i + k] * inverseView.m[4 * k + j];
      off = std::fmax(off, std::fabs(sum - (i == j ? 1.0 : 0.0)));
      lSize = std::fmax(lSize, std::fabs(inverseView.m[4 * i + j]));
      vSize = std::fmax(vSize, std::fabs(view.m[4 * i + j]));
    }
  if (!(off <= 1e-10) || !(lSize * vSize <= 10.0))
    return;
  double table = 0.0;
  for (int k = 0; k < 1024; ++k)
    table = std::fmax(
        table, std::fmax(std::fabs(KvCameraJitterU[k] - 0.5), std::fabs(KvCameraJitterV[k] - 0.5)));
  const double J = table * std::fabs(jitter) * std::fabs(rN1) * (1.0 + 1e-9) + 1e-9;
  const double dist = planeCorner.y;
  const double perUnit = dist / std::fmin(std::fabs(pixelStep.x), std::fabs(pixelStep.z));
  if (!std::isfinite(J) || !std::isfinite(perUnit) || rS1 != 1.0)
    return;
  // inverseView's linear part, which carries a plane position to its ray.
  double M[3][3];
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k)
      M[a][k] = inverseView.m[4 * a + k];
  // Per element: its first and end row and column, or per row its span.
  std::vector<long> boxes;
  for (int i = 0, n = accel->whole.count; i < n; ++i) {
    float lo[3], hi[3];
    accel->WholeBox(i, lo, hi);
    // An empty box (an element in no cell) never passes.
    bool empty = true, usable = true;
    double size = 0.0;
    for (int a = 0; a < 3; ++a) {
      empty &= lo[a] == HUGE_VALF && hi[a] == -HUGE_VALF;
      usable &= std::isfinite(lo[a]) && std::isfinite(hi[a]) && lo[a] <= hi[a];
      size = std::fmax(size, std::fmax(std::fabs(lo[a]), std::fabs(hi[a])));
    }
    if (empty)
      continue;
    if (!usable)
      return;
    const double widen = 1e-6 * (size + originSize + centreSize);
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL, err = 0.0;
    for (int k = 0; k < 8; ++k) {
      double r[3];
      for (int a = 0; a < 3; ++a)
        r[a] = (k >> a & 1 ? c[a] + hi[a] + widen : c[a] + lo[a] - widen) - o[a];
      double q[3];
      for (int a = 0; a < 3; ++a)
        q[a] = view.m[4 * a] * r[0] + view.m[4 * a + 1] * r[1] + view.m[4 * a + 2] * r[2];
      const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      // A corner near or behind the eye's plane: the box may cover any
      // pixel, and the cull is not worth it.
      if (!(q[1] >= 1e-3 * length))
        return;
      const double X = (q[0] / q[1] * dist - planeCorner.x) / pixelStep.x;
      const double Y = (q[2] / q[1] * dist - planeCorner.z) / pixelStep.z;
      const double R = length / q[1];
      err = std::fmax(err, 1e-9 * R * (1.0 + R) * perUnit);
      x0 = std::fmin(x0, X);
      x1 = std::fmax(x1, X);
      y0 = std::fmin(y0, Y);
      y1 = std::fmax(y1, Y);
    }
    const double m = 2.0 + J + err +
                     1e-9 * (std::fabs(x0) + std::fabs(x1) + std::fabs(y0) + std::fabs(y1) +
                             (double)width + (double)height);
    // Pixels from floor(lo - m) - 1 to floor(hi + m), clamped to the image.
    auto first = [m](double v, long n) {
      const double f = std::floor(v - m) - 1.0;
      return f <= 0.0 ? 0L : f >= (double)n ? n : (long)f;
    };
    auto end = [m](double v, long n) {
      const double f = std::floor(v + m) + 1.0;
      return f <= 0.0 ? 0L : f >= (double)n ? n : (long)f;
    };
    if (!std::isfinite(x0 + x1 + y0 + y1 + m))
      return;
    const long c0 = first(x0, width), c1 = end(x1, width);
    const long r0 = first(y0, height), r1 = end(y1, height);
    if (!(c0 < c1 && r0 < r1))
      continue;
    // A sphere's rows are narrowed to its ball's image.
    BallImage ballImage;
    double centre[3], radius, scale;
    if (accel->WholeSphere(i, centre, radius, scale) && scale >= 1e-3 && scale <= 1e3) {
      double V[3], far = 0.0, L2 = 0.0;
      for (int a = 0; a < 3; ++a) {
        V[a] = centre[a] - o[a];
        L2 += V[a] * V[a];
        far += std::fabs(centre[a]) + std::fabs(o[a]);
      }
      const double L = std::sqrt(L2);
      const double R = radius / scale * (1.0 + 1e-6) + 1e-9 * (far + L);
      if (L <= 1e4 * radius / scale && R * R >= 1e-10 * L2 && L >= R * (1.0 + 1e-3) &&
          ballImage.Make(M, V, L2 - R * R, dist)) {
        for (long y = r0; y < r1; ++y) {
          const double za = planeCorner.z + ((double)y - m) * pixelStep.z;
          const double zb = planeCorner.z + ((double)y + 1.0 + m) * pixelStep.z;
          double xa, xb;
          if (!ballImage.Band(std::fmin(za, zb), std::fmax(za, zb), xa, xb))
            continue;
          xa = (xa - planeCorner.x) / pixelStep.x;
          xb = (xb - planeCorner.x) / pixelStep.x;
          if (!std::isfinite(xa + xb))
            return;
          const long s0 = std::max(c0, first(std::fmin(xa, xb), width));
          const long s1 = std::min(c1, end(std::fmax(xa, xb), width));
          if (s0 < s1)
            boxes.insert(boxes.end(), {y, y + 1, s0, s1});
        }
        continue;
      }
    }
    boxes.insert(boxes.end(), {r0, r1, c0, c1});
  }
  // Each row's spans, sorted by their first column and joined where they
  // meet.
  missRows.assign((size_t)height + 1, 0);
  for (size_t b = 0; b < boxes.size(); b += 4)
    for (long y = boxes[b]; y < boxes[b + 1]; ++y)
      ++missRows[(size_t)y + 1];
  for (long y = 0; y < height; ++y)
    missRows[(size_t)y + 1] += missRows[(size_t)y];
  missSpans.assign(2 * (size_t)missRows[(size_t)height], 0);
  std::vector<long> fill(missRows.begin(), missRows.end() - 1);
  for (size_t b = 0; b < boxes.size(); b += 4)
    for (long y = boxes[b]; y < boxes[b + 1]; ++y) {
      const long k = fill[(size_t)y]++;
      missSpans[2 * (size_t)k] = boxes[b + 2];
      missSpans[2 * (size_t)k + 1] = boxes[b + 3];
    }
  long kept = 0;
  std::vector<std::pair<long, long>> spans;
  for (long y = 0; y < height; ++y) {
    const long from = missRows[(size_t)y], to = missRows[(size_t)y + 1];
    spans.clear();
    for (long k = from; k < to; ++k)
      spans.emplace_back(missSpans[2 * (size_t)k], missSpans[2 * (size_t)k + 1]);
    std::sort(spans.begin(), spans.end());
    missRows[(size_t)y] = kept;
    for (const auto &span : spans) {
      if (kept > missRows[(size_t)y] && span.first <= missSpans[2 * (size_t)kept - 1]) {
        missSpans[2 * (size_t)kept - 1] = std::max(missSpans[2 * (size_t)kept - 1], span.second);
        continue;
      }
      missSpans[2 * (size_t)kept] = span.first;
      missSpans[2 * (size_t)kept + 1] = span.second;
      ++kept;
    }
  }
  missRows[(size_t)height] = kept;
  missPreparation = KvScene::Preparations();
  missCullOn = true;
}

unsigned long long KvPinholeCamera::KnownMisses(long y, long x0, long x1) const {
  const long n = x1 - x0;
  if (!missCullOn || n <= 0 || n > 64 || y < 0 || y >= imageHeight)
    return 0;
  unsigned long long bits = n == 64 ? ~0ULL : (1ULL << n) - 1;
  for (long k = missRows[(size_t)y], to = missRows[(size_t)y + 1]; k < to; ++k) {
    const long a = std::max(missSpans[2 * (size_t)k], x0) - x0;
    const long b = std::min(missSpans[2 * (size_t)k + 1], x1) - x0;
    if (a < b)
      bits &= ~((b == 64 ? ~0ULL : (1ULL << b) - 1) & ~((1ULL << a) - 1));
  }
  return bits;
}

bool KvPinholeCamera::CoveredDirection(const KvVector3 &d) {
  const double x = std::fabs(d.x), y = std::fabs(d.y), z = std::fabs(d.z);
  return (x >= 1e-6) & (y >= 1e-6) & (z >= 1e-6) & (x <= 1e6) & (y <= 1e6) & (z <= 1e6);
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

inline void KvPinholeCamera::SetPixelTAGs(long channel, double fovTag, long x, long y) {
  scene->SetTAG(channel, tagFOV, fovTag);
  scene->SetTAG(channel, tagPixelX, x);
  scene->SetTAG(channel, tagPixelY, y);
}

void KvPinholeCamera::RenderRows(PCRegion *r, bool final) {
  long channel = r->channel;
  double q =
      horizontalFlag == 0 ? imageWidthReal / imageHeightReal : imageHeightReal / imageWidthReal;
  double fovTag = (fov + fov * q) / 2.0;
  long endRow = final ? cropRow1 : prepassRow1;
  long cropPixels = final ? (cropColumn1 - cropColumn0) * (cropRow1 - cropRow0)
                          : (prepassColumn1 - prepassColumn0) * (prepassRow1 - prepassRow0);
  const long n = refined, cc = r->cornerColumns;
  // The common pixel (see RenderPixel), taken here without the dispatch.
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
    if (corners)
      RenderCornerRow(r, fovTag);
    for (long x = even ? r->x1 - 1 : r->x0; !corners && (even ? x >= r->x0 : x < r->x1);
         x += step) {
      r->x = x;
      if (writePixelTAGs)
        SetPixelTAGs(channel, fovTag, x, y);
      KvVector3 color;
      double alpha = 0.0, depth = 0.0;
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
  origin = cameraSpace ? l : inverseView.Point(l);
  direction = cameraSpace ? f - l : inverseView.Direction(f - l);
}

// A miss whose shading is known to be colour 0 at full coverage, where
// nothing but that shading could read the channel's TAGs before the next
// sample sets them all back (no imager past clamping, every camera TAG
// registered; the caller checks that there are no render fields): neither
// the TAG writes nor the shading call changes what anything sees.
__attribute__((always_inline)) inline bool KvPinholeCamera::PlainMiss(long channel, double distance,
                                                                      KvVector3 &color,
                                                                      double &alpha,
                                                                      double &depth) {
  if ((imager && !imagerClamps) || restorePixelTAGs || !KvNode::MissShadesClear(scene, channel))
    return false;
  color = KvVector3(0, 0, 0);
  alpha = 1.0;
  depth = (distance - nearPlane) * inverseDepthRange;
  if (imager)
    KvClampSample(color, alpha, depth);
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
  if (!hit && !ints && !floats && PlainMiss(channel, node.distance, color, alpha, depth))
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
  if (floats)
    for (long k = 0; k < floatFieldCount; k++)
      scene->GetTAG(channel, floatFields[k], floats[k]);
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

__attribute__((always_inline)) inline KvVector3 KvPinholeCamera::PlaneDirection(long x, long y,
                                                                               double u,
                                                                               double v) const {
  KvVector3 p(planeCorner.x + (static_cast<double>(x) + u) * pixelStep.x, planeCorner.y,
              planeCorner.z + (static_cast<double>(y) + v) * pixelStep.z);
  return cameraSpace ? p : inverseView.Direction(p);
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
  const long channel = r->channel;
  WritePixelTAGs(channel, u, v, du);
  // TraceAndShadeSample's own answer for a miss whose shading is plain,
  // which reads nothing of the record but its distance.
  if (PlainMiss(channel, 1e10, color, alpha, depth))
    return;
  KvRay ray(rayOrigin, cornerRay.direction);
  TraceAndShadeSample(ray, true, cornerRay.tmin, cornerRay.tmax, u, v, color, alpha, depth, nullptr,
                      nullptr, r, true);
}

void KvPinholeCamera::RenderPixel(KvVector3 &color, double &alpha, double &depth, long *ints,
                                  double *floats, PCRegion *r) {
  // Two corners a side, the count of every image without antialiasing and
  // of the examples', with the loops over them unrolled.
  // Without render fields (most images) nothing of theirs is carried.
  bool fields = intFieldCount > 0 || floatFieldCount > 0;
  // Without a lens as well, the pixel reads its corners where they are kept.
  if (samples == 2) {
    if (fields)
      RenderPixelOf<2, true>(color, alpha, depth, ints, floats, r);
    else if (aperture == 0.0)
      RenderPixelCorners(color, alpha, depth, r);
    else
      RenderPixelOf<2, false>(color, alpha, depth, ints, floats, r);
  } else {
    RenderPixelOf<0, true>(color, alpha, depth, ints, floats, r);
  }
}

// Inlined into RenderPixelOf and RenderPixelCorners, its callers.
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

// Out of line: inlined into TraceCorners, it ran slower.
void KvPinholeCamera::MakeCornerRay(long x, long y, long i, long j, long c, CornerRay &ray) const {
  const long R = refinement, N = refined;
  double ju, jv;
  Jitter(x, y, (R - 1) * (j + N * i), ju, jv);
  ray.u = j * rS1 + (ju - 0.5) * jitter * rN1;
  ray.v = i * rS1 + (jv - 0.5) * jitter * rN1;
  // Sample's ray without the lens.
  ray.direction = PlaneDirection(x, y, ray.u, ray.v);
  ray.tmin = 0.0;
  ray.tmax = 1e10;
  KvNormalizeRay(ray.direction, ray.tmin, ray.tmax);
  ray.c = c;
}

void KvPinholeCamera::MakeFarCornerRays(const PCRegion *r, long ci, long far, long below,
                                        long base, long step, CornerRay *rays) const {
  typedef double D2 __attribute__((vector_size(16)));
  const long R = refinement, N = refined;
  const long x0 = r->x0, x1 = r->x1, y = r->y;
  const long s = (R - 1) * (far + N * ci);
  const double jitterAmount = jitter, rn1 = rN1;
  const double u0 = far * rS1, v0 = ci * rS1;
  const double yd = static_cast<double>(y);
  const bool plane = cameraSpace;
  auto of = [](double a) __attribute__((always_inline)) {
    const D2 p = {a, a};
    return p;
  };
  // Held here: the stores of the rays would otherwise have every one read
  // again for each pair.
  const D2 cornerX = of(planeCorner.x), cornerY = of(planeCorner.y), cornerZ = of(planeCorner.z);
  const double stepX = pixelStep.x, stepZ = pixelStep.z;
  D2 m[11];
  for (int k = 0; k < 11; k++)
    m[k] = of(inverseView.m[k]);
  // Jitter's steps, with what depends on the row alone taken once: the
  // index of the v table's offset and the first corner index.
  const long rowV = y + KvCameraJitterIndex[(y + s) & 1023], rowU = 4 * y;
  const long c0 = r->cornerTop + ci * below + far * step;
  auto jitterOf = [&](long x, double &ju, double &jv) __attribute__((always_inline)) {
    const long a = KvCameraJitterIndex[(x + s) & 1023];
    ju = KvCameraJitterU[(x + rowU + a) & 1023];
    jv = KvCameraJitterV[(rowV + 4 * x) & 1023];
  };
  // One pair after another; an odd last pixel takes both lanes.
  for (long xa = x0; xa < x1; xa += 2) {
    const long xb = xa + 1 < x1 ? xa + 1 : xa;
    double jua, jva, jub, jvb;
    jitterOf(xa, jua, jva);
    jitterOf(xb, jub, jvb);
    const D2 ju = {jua, jub}, jv = {jva, jvb};
    const D2 u = of(u0) + (ju - 0.5) * jitterAmount * rn1;
    const D2 v = of(v0) + (jv - 0.5) * jitterAmount * rn1;
    // PlaneDirection.
    const D2 xd = {static_cast<double>(xa), static_cast<double>(xb)};
    D2 px = cornerX + (xd + u) * stepX;
    D2 py = cornerY;
    D2 pz = cornerZ + (of(yd) + v) * stepZ;
    if (!plane) {
      const D2 dx = m[0] * px + m[1] * py + m[2] * pz;
      const D2 dy = m[4] * px + m[5] * py + m[6] * pz;
      const D2 dz = m[8] * px + m[9] * py + m[10] * pz;
      px = dx;
      py = dy;
      pz = dz;
    }
    // KvNormalizeRay.  A squared length of exactly 1 has a square root of 1,
    // and a division or product by 1 changes no bits: every lane may take
    // the steps.
    const D2 sq = px * px + py * py + pz * pz;
    const D2 len = __builtin_ia32_sqrtpd(sq);
    px = px / len;
    py = py / len;
    pz = pz / len;
    const D2 tmin = 0.0 * len, tmax = 1e10 * len;
    auto put = [&](long x, int k) __attribute__((always_inline)) {
      CornerRay &ray = rays[x - x0];
      ray.direction = KvVector3(px[k], py[k], pz[k]);
      ray.c = c0 + (x - x0) * base;
      ray.u = u[k];
      ray.v = v[k];
      ray.tmin = tmin[k];
      ray.tmax = tmax[k];
    };
    put(xa, 0);
    put(xb, 1);
  }
}

// Inlined into RenderPixelCorners, its caller.
__attribute__((always_inline)) inline void KvPinholeCamera::TraceCorners(PCRegion *r,
                                                                         CornerRow &row, long i,
                                                                         long c0, long c1, long c2,
                                                                         long c3, bool farOnly) {
  const long x = r->x, y = r->y;
  unsigned char *const flags = r->cornerFlags;
  // Along the row, a pixel's corners on the near side were taken by the
  // pixel before it and its top ones by the row above: the bottom corner on
  // the far side is the one it traces last, and most pixels trace no
  // other.  Along a row that corner's ray is taken from those made for the
  // whole row before it (row.farRays), so that the steps from the jitter to
  // the normalised direction are not in the chain of any pixel's trace.
  const long far = row.side < 0 ? 1 : 0;
  // Corner (ci, cj) of the pixel, at index c: traced when no pixel before
  // took it, as RenderPixelOf traces it.
  auto corner = [&](long ci, long cj, long c) __attribute__((always_inline)) {
    if (!flags[c]) {
      // MakeCornerRay sets every member of the ray it makes: raw room, not
      // set up ahead for the many corners that take the row's ray.
      alignas(CornerRay) unsigned char room[sizeof(CornerRay)];
      CornerRay &made = *reinterpret_cast<CornerRay *>(room);
      const CornerRay *ray = &made;
      const CornerRay *rowRays = cj != far ? nullptr : ci == 1 ? row.farRays : row.farTopRays;
      if (rowRays)
        ray = rowRays + i;
      else
        MakeCornerRay(x, y, ci, cj, c, made);
      if ((row.knownMisses >> i) & 1)
        SampleKnownMiss(*ray, rS1, r->cornerColors[c], r->cornerAlphas[c], r->cornerDepths[c], r);
      else
        SampleCorner(*ray, rS1, r->cornerColors[c], r->cornerAlphas[c], r->cornerDepths[c], r);
      flags[c] = 1;
    }
  };
  if (farOnly) {
    corner(1, far, far ? c3 : c2);
    return;
  }
  corner(0, 0, c0);
  corner(0, 1, c1);
  corner(1, 0, c2);
  corner(1, 1, c3);
}

void KvPinholeCamera::TakeCornerRow(PCRegion *r, CornerRow &row) const {
  const long R = refinement, N = refined;
  const long y = r->y;
  row.flags = r->cornerFlags;
  row.colors = r->cornerColors;
  row.alphas = r->cornerAlphas;
  row.depths = r->cornerDepths;
  row.prev = r->prevColors;
  row.cur = r->curColors;
  row.top = r->cornerTop;
  row.base = N - 1;
  row.step = R - 1;
  row.below = (R - 1) * r->cornerStep;
  row.side = y % 2 == 0 ? 1 : -1;
  row.above = y > r->y0;
  row.t2 = threshold * threshold;
  row.t2x3 = row.t2 * static_cast<double>(4 - 1);
  row.farRays = nullptr;
  row.farTopRays = nullptr;
  row.knownMisses = 0;
}

// Inlined into RenderPixel and RenderCornerRow, its callers.
__attribute__((always_inline)) inline void KvPinholeCamera::RenderPixelCorners(
    KvVector3 &color, double &alpha, double &depth, CornerRow &row, long i, bool beside,
    PCRegion *r) {
  // RenderPixelOf's steps for two corners a side, without render fields or a
  // lens, with the corners read where they are kept instead of from copies.
  // The x and y components are taken as a pair: each lane is the scalar
  // operation, and every sum and product is the one RenderPixelOf forms, in
  // its order.
  unsigned char *const flags = row.flags;
  const long c0 = row.top + i * row.base, c1 = c0 + row.step, c2 = row.below + c0,
             c3 = c2 + row.step;
  // A corner no pixel before took is traced first.  With the pixel before
  // it finished and a row above, every corner but the bottom one on the far
  // side is taken: the top ones by the row above (each of its pixels took
  // its four, and the clearing between the rows leaves them), the near
  // bottom one by the pixel before, which took its far bottom corner.
  if (beside && row.above) {
    if (!flags[row.side < 0 ? c3 : c2])
      TraceCorners(r, row, i, c0, c1, c2, c3, true);
  } else if (!(flags[c0] & flags[c1] & flags[c2] & flags[c3])) {
    TraceCorners(r, row, i, c0, c1, c2, c3, false);
  }
  typedef double XY __attribute__((vector_size(16)));
  // Each component read on its own: the shading stores them one by one,
  // and a pair read of a corner just traced would wait for both stores.
  auto xy = [](const KvVector3 &v) __attribute__((always_inline)) {
    return static_cast<XY>(_mm_loadh_pd(_mm_load_sd(&v.x), &v.y));
  };
  const KvVector3 *const cornerColors = row.colors;
  const double *const cornerAlphas = row.alphas, *const cornerDepths = row.depths;
  const KvVector3 &p0 = cornerColors[c0], &p1 = cornerColors[c1], &p2 = cornerColors[c2],
                  &p3 = cornerColors[c3];
  const XY q0 = xy(p0), q1 = xy(p1), q2 = xy(p2), q3 = xy(p3);
  const XY zero = {0.0, 0.0};

  // The mean of the four corners, q0 + q1 + q2 + q3 (in that order) times
  // 0.25: the colour is 0 plus it (over one cell, times 1.0, which changes
  // nothing).  RenderPixelOf's corner test forms its mean as the sum from 0
  // (0 + q0 + ...), which differs from this one only in the sign of a zero
  // sum (0 + -0 is +0); a difference from a mean of +0 or -0 squares to the
  // same value, so the spread is the same.
  const XY meanXY = (((q0 + q1) + q2) + q3) * 0.25;
  const double meanZ = (((p0.z + p1.z) + p2.z) + p3.z) * 0.25;
  auto sqDistance = [&](const XY q, double z) __attribute__((always_inline)) {
    const XY d = q - meanXY;
    const XY s = d * d;
    const double dz = z - meanZ;
    return s[0] + s[1] + dz * dz;
  };
  // Corner test: spread of the corner colours around their mean.  It starts
  // from the first term rather than from 0 + it: a sum of squares is never
  // -0, so adding it to 0 gives it back.
  double spread = sqDistance(q0, p0.z);
  spread += sqDistance(q1, p1.z);
  spread += sqDistance(q2, p2.z);
  spread += sqDistance(q3, p3.z);
  bool refine = spread > row.t2x3;

  const XY colorXY = zero + meanXY;
  color.x = colorXY[0];
  color.y = colorXY[1];
  color.z = 0.0 + meanZ;
  alpha = 0.0 + (cornerAlphas[c0] + cornerAlphas[c1] + cornerAlphas[c2] + cornerAlphas[c3]) * 0.25;
  depth = 0.0 + (cornerDepths[c0] + cornerDepths[c1] + cornerDepths[c2] + cornerDepths[c3]) * 0.25;
  const double t2 = row.t2;
  // FinishPixel's steps without render fields.
  if (!refine)
    refine = NeighboursDiffer(color, t2, row.prev, row.cur, i, row.side, beside, row.above);
  if (refine)
    RenderSubPixel(color, alpha, depth, r);
}

void KvPinholeCamera::RenderPixelCorners(KvVector3 &color, double &alpha, double &depth,
                                         PCRegion *r) {
  CornerRow row;
  TakeCornerRow(r, row);
  const long x = r->x;
  RenderPixelCorners(color, alpha, depth, row, x - r->x0, r->y % 2 == 0 ? x < r->x1 - 1 : x > r->x0,
                     r);
}

void KvPinholeCamera::RenderCornerRow(PCRegion *r, double fovTag) {
  CornerRow row;
  TakeCornerRow(r, row);
  const long far = row.side < 0 ? 1 : 0;
  row.knownMisses = KnownMisses(r->y, r->x0, r->x1);
  MakeFarCornerRays(r, 1, far, row.below, row.base, row.step, r->farRays);
  row.farRays = r->farRays;
  // In the bucket's first row the top corners are traced as well.
  if (!row.above) {
    MakeFarCornerRays(r, 0, far, row.below, row.base, row.step, r->farTopRays);
    row.farTopRays = r->farTopRays;
  }
  // None of these change while the row renders: held here, they are not
  // read again after every pixel.
  const long channel = r->channel, y = r->y, x0 = r->x0, x1 = r->x1;
  const bool tags = writePixelTAGs;
  KvTexture *const out = image;
  KvVector3 *const cur = row.cur;
  // Even rows right to left, odd rows left to right; every pixel after the
  // first has the one before it finished beside it.
  const bool even = y % 2 == 0;
  const long step = even ? -1 : 1;
  bool beside = false;
  // The image block of the last pixel written, which holds the row's
  // pixels from heldX0 to heldX1 - 1: a pixel among them goes straight
  // into it while SetCAZPixelNoted would write it there (the block at the
  // head of the cache), any other through SetCAZPixelNoted.
  KvTextureBlock *held = nullptr;
  long heldX0 = 0, heldX1 = 0;
  for (long x = even ? x1 - 1 : x0; even ? x >= x0 : x < x1; x += step) {
    r->x = x;
    if (tags)
      SetPixelTAGs(channel, fovTag, x, y);
    KvVector3 color;
    double alpha, depth;
    RenderPixelCorners(color, alpha, depth, row, x - x0, beside, r);
    cur[x - x0] = color;
    if (held && x >= heldX0 && x < heldX1 && out->WritableAtHead(held)) {
      held->StoreCAZ(x, y, color, alpha, depth);
    } else {
      out->SetCAZPixelNoted(x, y, color, alpha, depth);
      held = out->WritableBlockAt(x, y);
      if (held) {
        heldX0 = held->x;
        heldX1 = held->x + held->w;
      }
    }
    finishedPixels++;
    beside = true;
  }
}

void KvPinholeCamera::RenderSubPixel(KvVector3 &color, double &alpha, double &depth, PCRegion *r) {
  const long R = refinement, N = refined;
  const long x = r->x, y = r->y;
  const long top = r->cornerTop, step = r->cornerStep;
  const long base = (x - r->x0) * (N - 1);
  // Unchanged by the samples: held here, not read again after each.
  const double rn1 = rN1, jitterAmount = jitter;
  KvVector3 sumColor(0, 0, 0);
  double sumAlpha = 0.0, sumDepth = 0.0;
  if (aperture != 0.0) {
    for (long i = 0; i < N; i++) {
      for (long j = 0; j < N; j++) {
        double ju, jv;
        KvVector3 c;
        double a, d;
        Jitter(x, y, j + N * i, ju, jv);
        Sample((j + ju) * rn1, (i + jv) * rn1, rn1, c, a, d, nullptr, nullptr, r);
        sumColor = sumColor + c;
        sumAlpha += a;
        sumDepth += d;
      }
    }
  } else {
    unsigned char *const flags = r->cornerFlags;
    KvVector3 *const cornerColors = r->cornerColors;
    double *const cornerAlphas = r->cornerAlphas, *const cornerDepths = r->cornerDepths;
    for (long i = 0; i < N; i++) {
      for (long j = 0; j < N; j++) {
        long c = top + i * step + base + j;
        if (!flags[c]) {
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
  if (imager)
    imager->SubPixel(r->x, r->y, u, v, node, color, alpha, depth);
  KeepFinite(color, alpha, depth, r->x, r->y);
}
