// "pinhole": the library's camera.  A perspective view with an optional lens
// disc that renders the scene bucket by bucket (16 x 16 pixels in Hilbert
// order) with adaptive antialiasing into a temporary KVT texture, handed to
// the camera's imager chain.
// Parameters: "eye", "aim", "up" (vector3), "fov" ([string | int] float),
// "distance", "aspect", "aperture" (float), "aa-samples" (int [int]),
// "aa-threshold", "aa-jitter" (float), "region" (int [int]), "zbuffer" (int),
// "clipping" (string | int [float float]).
#ifndef VADODURIV_CAMERA_PINHOLE_H
#define VADODURIV_CAMERA_PINHOLE_H

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "camera/camera.h"
#include "foundation/lock.h"
#include "foundation/resource.h"
#include "image/imager.h"
#include "image/temp_file.h"
#include "image/texture.h"
#include "lights/hilbert_sequence.h"
#include "scene/material_stack.h"
#include "scene/node.h"

class KvPinholeCamera;
class KvRay;

// The largest value a pixel of the camera's image holds (single precision).
const double KV_LARGEST_PIXEL = 3.4028234663852886e38;

// How far an eye ray reaches: no hit lies further, and a miss counts there.
const double KV_RAYS_REACH = 1e10;

// Clipping planes that the depth (distance - near) / (far - near) carries for
// every distance an eye ray reports: each plane is kept within the rays'
// reach, and a far plane nearer than 1e-20 to the near one (but not equal:
// equal planes give every point the depth of one plane; see Render) is
// moved to 1e-20 from it on its side, so that no depth passes about 2e30.
void KvKeepPlanes(double &nearPlane, double &farPlane);

// The range of the size of "aspect" (a pixel's width over its height).  The
// z-buffer path halves both sides of a piece at once: with pixels stretched
// by A one way, a piece is cut until its long side fits a cell, its short
// side A times finer than needed, so that it makes about A^2 times the
// pieces of square pixels (about 100 times at the ends of the range).
const double KV_MOST_ASPECT = 10.0;
const double KV_LEAST_ASPECT = 1.0 / KV_MOST_ASPECT;
// The aspect kept within that range, its sign kept (a negative aspect
// mirrors the image); 0 and NaN become the least.
inline double KvKeptAspect(double aspect) {
  return std::copysign(std::fmin(std::fmax(std::fabs(aspect), KV_LEAST_ASPECT), KV_MOST_ASPECT),
                       aspect);
}

// Ceiling of both "aa-samples" counts: a refined pixel traces
// ((S - 1)(R - 1) + 1)^2 rays, 51076 at 16 and 16.
const long KV_MAX_AA_SAMPLES = 16;

// Shared by every camera: the progress blanking line and the jitter tables.
extern char VOIDLINE[256];
extern double KvCameraJitterU[1024];
extern double KvCameraJitterV[1024];
extern long KvCameraJitterIndex[1024];
// Fills the three jitter tables (the same contents every time).
void BuildJitterTables();
// One message on stderr under the stream lock, flushed at once.
void KvCameraSay(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Per-image values offered to the imagers: "NearClippingPlane" and
// "FarClippingPlane".
class PCImagerData : public KvImagerData {
 public:
  PCImagerData(double near_, double far_) : nearPlane(near_), farPlane(far_) {}
  using KvImagerData::GetValue;
  void GetValue(char *name, double &value) override;

  double nearPlane;
  double farPlane;
};

// Owns the camera's temporary image: deleting it (at the end of the image, or
// from KvFreeResources on a fatal error) removes the file.  The file has no
// name left: the image reaches it through the descriptor it was made with,
// which goes with the handler.
class PCImageRH : public KvTemporaryTexture {
 public:
  using KvTemporaryTexture::KvTemporaryTexture;
};

// Records the bucket visiting order (column, row) inside the bucket grid.
class PCHilbertSequence : public KvHilbertCellList {};

// The ray of a corner sample of the pinhole camera, as the pixel traces it:
// the sample position (u, v) and the direction and bounds already through
// KvNormalizeRay, for TraceNormalized.  c is the corner index, -1 for no
// ray.
// The direction comes first: a copy of the record moves it in 16-byte
// pieces from its start, so that x and y travel in one piece and the
// sample's read of them as a pair right after a copy is served by that
// one store (a pair straddling two stores waits for both to reach the
// cache).
struct PCCornerRay {
  KvVector3 direction;
  long c = -1;
  double u = 0.0, v = 0.0;
  double tmin = 0.0, tmax = 0.0;
};

// One worker's state on the ray-traced path: its channel, the bucket it
// renders and its corner and row caches.
struct PCRegion {
  KvPinholeCamera *camera;
  long channel;
  long image;  // 1 final image, 0 irradiance pre-pass
  long x, x0, x1, width;
  long y, y0, y1, height;
  long cornerColumns, cornerRows;
  KvVector3 *cornerColors;
  double *cornerAlphas;
  double *cornerDepths;
  unsigned char *cornerFlags;
  KvVector3 *rowColors;
  // The corner rows of pixel row y run top to bottom from corner index
  // cornerTop by cornerStep: alternately downwards from row 0 and upwards
  // from the last row, so that a pixel row's bottom corners are where the
  // next pixel row reads its top ones, without a copy.  Likewise the
  // finished colours of the row above (prevColors) and of this row
  // (curColors) take turns in the two halves of rowColors.
  long cornerTop, cornerStep;
  KvVector3 *prevColors, *curColors;
  long *cornerInts;
  double *cornerFloats;
  // Per-pixel work space of the coarse corners (S x S), sized once per image.
  KvVector3 *pixelColors;
  double *pixelAlphas;
  double *pixelDepths;
  long *pixelInts;
  double *pixelFloats;
  // The pixel's own render-field values.
  long *ints;
  double *floats;
  // The rays of one pixel row's far corners, bottom and top, one per pixel.
  PCCornerRay *farRays;
  PCCornerRay *farTopRays;
};

// What the render of one image has under way: the image's handler, the data
// offered to the imagers and, on the ray-traced path, the worker's region
// with its buffers.  The render deletes it at the image's end; it is work
// under way (foundation/resource.h), so a process that goes on past a fault
// that cut the render short deletes it too, before the scene and its
// cameras, whose texture server the image uses.
struct PCImageWork : KvCutShortWork {
  PCImageWork(PCImageRH *handler_, PCImagerData *data_) : handler(handler_), data(data_) {}
  ~PCImageWork() override;
  PCImageRH *handler;
  PCImagerData *data;
  PCRegion region{};
};

// One projected piece of the z-buffer path, filed in the bucket lists: its
// kind (1 patch, 2 triangle, 3 surface patch, 4 surface triangle), the object
// that evaluates it, the owner handed down (may be null) and the (u, v) of
// its three or four corners.  Deleting a piece frees its corners and the
// rest of the chain behind it, one piece after another.
struct PCObject {
  PCObject(unsigned char kind_, KvObject *object_, KvObject *owner_, long corners)
      : kind(kind_), object(object_), owner(owner_), data(new KvVector2[corners]), next(nullptr) {}
  ~PCObject();
  PCObject(const PCObject &) = delete;
  PCObject &operator=(const PCObject &) = delete;

  unsigned char kind;
  KvObject *object;
  KvObject *owner;
  KvVector2 *data;
  PCObject *next;
};

class KvPinholeCamera : public KvCamera {
 public:
  explicit KvPinholeCamera(KvScene *scene);
  ~KvPinholeCamera() override;

  // The z-buffer path's projection callbacks.
  void ProjectTriangle(const KvNode *corners, KvObject *owner) override;
  void ProjectPatch(const KvNode *corners, KvObject *owner) override;
  void ProjectSurfaceTriangle(const KvVector2 *corners, KvObject *surface,
                              KvObject *owner) override;
  void ProjectSurfacePatch(const KvVector2 *corners, KvObject *surface, KvObject *owner) override;
  void Render(long width, long height, double x0, double y0, double x1, double y1) override;

  void SetEye(const KvVector3 &v) { eye = v; }
  void SetAim(const KvVector3 &v) { aim = v; }
  void SetUp(const KvVector3 &v) { up = v; }
  void SetFOV(double f, unsigned char horizontal) {
    fov = f;
    horizontalFlag = horizontal;
  }
  void SetDistance(double d) { distance = d; }
  void SetAspectRatio(double a) { pixelAspect = a; }
  void SetAperture(double a) { aperture = a; }
  void SetSamples(long s, long r) {
    samples = s;
    refinement = r;
  }
  void SetAntiAlias(double t) { threshold = t; }
  void SetJitter(double j) { jitter = j; }
  void SetRegion(long size, long second) {
    regionSize = size;
    regionSecond = second;
  }
  void SetZBuffer(long flag) { zbuffer = flag; }
  void SetClipping(unsigned char automatic, double n, double f) {
    autoClipping = automatic;
    nearPlane = n;
    farPlane = f;
  }

  // Camera-space point to image X, Y (pixels from the top-left corner) and
  // depth; false for a point less than 1e-8 in front of the eye.
  bool Project(const KvVector3 &p, KvVector3 &out) const;

  // Ray-traced path.
  void RenderRT();
  void RenderRegion(PCRegion *region);
  void RenderPixel(KvVector3 &color, double &alpha, double &depth, long *ints, double *floats,
                   PCRegion *region);
  // RenderPixel for kSamples corners a side (0: the camera's count), with
  // the render fields carried when kFields (without, there are none).
  template <long kSamples, bool kFields>
  void RenderPixelOf(KvVector3 &color, double &alpha, double &depth, long *ints, double *floats,
                     PCRegion *region);
  // The end of RenderPixel after the corner test (whose result `refine` is)
  // and the mean colour, alpha and depth: the neighbour test, the refinement
  // and the render fields (ni and nf of them) of the count corners.
  void FinishPixel(KvVector3 &color, double &alpha, double &depth, bool refine, double t2,
                   long count, long ni, long nf, long *ints, double *floats, PCRegion *region);
  // The ray of corner (i, j) of pixel (x, y) at corner index c, as the
  // pixel's TraceCorners traces it (see PCCornerRay).
  using CornerRay = PCCornerRay;
  void MakeCornerRay(long x, long y, long i, long j, long c, CornerRay &ray) const;
  // MakeCornerRay(x, y, ci, far, c) for every pixel x of row y = r->y of
  // the region's bucket into rays[x - x0], c = ci below + (x - x0) base +
  // far step being the pixel's corner index; two pixels at a time, each
  // lane doing MakeCornerRay's operations in its order, so that every ray
  // has its bits.  The rays of a row do not depend on each other: made
  // together, their square roots and divisions overlap instead of each one
  // waiting in the chain of a pixel's trace.
  void MakeFarCornerRays(const PCRegion *region, long ci, long far, long below, long base,
                         long step, CornerRay *rays) const;
  // What RenderPixelCorners reads that stays the same along a pixel row of
  // the region's bucket (row r->y), taken once for the row.
  struct CornerRow {
    unsigned char *flags;
    KvVector3 *colors;
    double *alphas, *depths;
    // The finished colours of the row above and of this row, by x - x0.
    const KvVector3 *prev;
    KvVector3 *cur;
    long top;     // corner index of the row's top left corner
    long base;    // from there to the pixel's top left corner per column
    long step;    // from a left corner to the right one
    long below;   // from a top corner to the bottom one (may be negative)
    long side;    // from a pixel to the one finished just before it in the row
    bool above;   // whether the row above is finished
    double t2;    // the squared threshold
    double t2x3;  // and 3 times it, the corner test's bound
    // The rays of the pixels' corners on the far side, made for the whole
    // row before its pixels (MakeFarCornerRays), by x - x0: the bottom ones,
    // and the top ones in the bucket's first row; null when each pixel makes
    // its own.
    const CornerRay *farRays;
    const CornerRay *farTopRays;
    // Bit i set: the corner rays of pixel i of the row are known misses
    // (see MakeMissCull).
    unsigned long long knownMisses;
  };
  void TakeCornerRow(PCRegion *region, CornerRow &row) const;
  // RenderPixelOf<2, false> without a lens: its tracing of the corners of
  // pixel i = x - x0 of the row at indices c0 to c3 that are not yet taken.
  // With `farOnly`, only the bottom corner on the far side is looked at.
  void TraceCorners(PCRegion *region, CornerRow &row, long i, long c0, long c1, long c2, long c3,
                    bool farOnly);
  // Pixel i = x - x0 of the row; `beside` tells whether the pixel before it
  // in the row's order is finished.
  void RenderPixelCorners(KvVector3 &color, double &alpha, double &depth, CornerRow &row, long i,
                          bool beside, PCRegion *region);
  // The pixels of row r->y of the region's bucket, each by RenderPixelCorners,
  // stored in the image as RenderRows stores them.
  void RenderCornerRow(PCRegion *region, double fovTag);
  // The refined grid of N x N samples of the region's pixel (as far as the
  // pixel's ray budget lasts) and their mean.
  void RenderSubPixel(KvVector3 &color, double &alpha, double &depth, PCRegion *region);
  // The value at point (i, j) of the refined grid that the pixel did not
  // sample: the bilinear mean of the coarse corners around it, corner
  // (ci, cj) at index at(ci, cj) of the arrays: where the pixel was not
  // refined it keeps the picture of its coarse corners.
  template <class At>
  void Untaken(long i, long j, At at, const KvVector3 *colors, const double *alphas,
               const double *depths, KvVector3 &color, double &alpha, double &depth) const;
  // Irradiance pre-pass.
  void RenderRadRT(long width, long height);
  void RenderRadRegion(PCRegion *region);
  void RenderRadPixel(KvVector3 &color, double &alpha, double &depth, long *ints, double *floats,
                      PCRegion *region);

  // Cell buffer queries of the z-buffer path.
  bool ReadRegion(long x, long y, KvNode &node) const;
  bool WriteRegion(long x, long y, const KvNode &node);
  bool IsInBucketList(long n, const long *xs, const long *ys, long margin) const;
  bool IsInRegion(long n, const long *xs, const long *ys, long margin) const;
  bool IsInRegion(long x, long y) const;

  // Z-buffer path: the render, the inverse projection, near clipping (edge
  // numbers and parameters of the clipped outline), the extent measures and
  // the filing of a piece (1 filed, 0 dropped and freed).
  void RenderZB();
  // Cell (cx, cy) of the region: the unit direction from the eye through
  // it, the miss record it starts as, and the record of the ray through it
  // (a region past an object's allowance of cuts).
  KvVector3 CellDirection(long cx, long cy) const;
  void MissCell(long cx, long cy);
  void TraceCell(long cx, long cy);
  bool UnProject(const KvVector3 &q, KvVector3 &out) const;
  long ClipTriangle(const KvVector3 **p, long *edges, double *t) const;
  long ClipPatch(const KvVector3 **p, long *edges, double *t) const;
  double AreaPoly(long n, const KvVector3 *q) const;
  double AreaTriangle(const KvVector3 **q) const;
  double AreaPatch(const KvVector3 **q) const;
  long WriteBucket(long n, const long *bx, const long *by, PCObject *piece);
  // Region dicing of one stored piece of each kind.
  void RProjectPatch(PCObject *piece);
  void RProjectTriangle(PCObject *piece);
  void RProjectSurfacePatch(PCObject *piece);
  void RProjectSurfaceTriangle(PCObject *piece);
  // Cell (x, y) of the whole image's cell grid takes the record when it is
  // not farther than the cell's own (the later write wins a tie); false
  // outside the current region or without a cell buffer.  A pending record
  // (a vertex of a surface's leaf) holds the surface, its material, (u, v),
  // depth and steps only: the surface fills in the rest once the cell is
  // read (ResolveCell), so that of the many records a cell takes in turn
  // only the one it keeps is evaluated.
  bool WriteCell(long x, long y, const KvNode &node, bool pending = false);
  // A pending record made whole: the surface's own record at its (u, v),
  // keeping its surface, material, parameters, depth and steps.
  static void ResolveCell(KvNode &node);
  // Makes the cell buffer and the row cache of a z-buffer image; false (and
  // nothing kept) when they cannot be had.
  bool MakeZBuffers();
  void FreeZBuffers();

  long workers;
  KvVector3 eye;
  KvVector3 aim;
  KvVector3 up;
  double fov;
  unsigned char horizontalFlag;
  double distance;
  double pixelAspect;
  double focusDistance;
  double aperture;
  double planeHeightFactor;
  long imageWidth, imageHeight;
  double imageWidthReal, imageHeightReal;
  double imageScaleX, imageScaleY;
  long samples;     // S, corner samples per side
  long refinement;  // R
  long refined;     // N = (S - 1)(R - 1) + 1
  double rS, rR, rN, rS1, rR1, rN1;
  double threshold;
  double jitter;
  unsigned char autoClipping;
  double nearPlane, farPlane;
  double inverseDepthRange;
  KvTransform view;
  KvTransform inverseView;
  long zbuffer;
  KvNode *cellBuffer;
  // Beside each cell, whether its record is pending (WriteCell); none
  // without this array.
  unsigned char *cellPending = nullptr;
  long regionSize;
  long regionSecond;
  long rectX, rectY, rectWidth, rectHeight;
  // Grid of regions of the z-buffer path.
  long regionsAcross, regionsDown;
  time_t startTime, lastProgressTime;
  long cropRow0, cropRow1, cropColumn0, cropColumn1;
  long finishedPixels;
  KvVector3 cameraEye;
  // Per image: the origin of the rays without the lens, and the divisor of
  // the pixel's radius TAG (twice the image height).
  KvVector3 rayOrigin;
  double pixelRDivisor = 2.0;
  KvVector3 planeCorner;
  KvVector3 pixelStep;
  double imageAspect;
  KvMaterialStack outerMaterials;
  double prepassScale;
  long prepassRow0, prepassRow1, prepassColumn0, prepassColumn1;
  long bucketsAcross, bucketsDown;
  long nextBucket;
  uint16_t (*bucketOrder)[2];
  KvMutex mutex;
  KvTextureServer blockServer;
  KvTexture *image;
  KvPrimitiveArray<long> intFields;
  KvPrimitiveArray<long> floatFields;
  long intFieldCount, floatFieldCount;
  char **intFieldNames;
  char **floatFieldNames;
  // TAG ids of the default interface that the camera writes per sample.
  long tagPixelX, tagPixelY, tagPixelU, tagPixelV, tagPixeldU, tagPixeldV, tagPixelR, tagPixelD,
      tagFOV;
  // The field of view and pixel position TAGs ahead of a pixel's samples.
  void SetPixelTAGs(long channel, double fovTag, long x, long y);
  // Whether the pixel position, footprint and field of view TAGs are
  // written ahead of every sample (see Render).
  bool writePixelTAGs = true;
  // Whether a sample writes the footprint and distance TAGs back to 0 and 1
  // after its shading even without render fields or an imager: only when
  // one of them is not registered, so that the writes report it (see
  // Sample).
  bool restorePixelTAGs = true;
  // Whether the imager's SubPixel only clamps the sample (see
  // KvSubPixelOnlyClamps), taken at the start of each image: the camera
  // then clamps the sample itself.
  bool imagerClamps = false;
  // The samples' records are read by nothing after their shading call (no
  // imager, or one that only clamps the colour) and some material of the
  // scene may leave its hits' surface parameters pending: the trace then
  // defers them and the shading is its last use (KvNode::LightLast).
  bool lastUseShading = false;
  // The last guard on what a sample writes, at the precision the image
  // keeps (single): a colour component, alpha or depth beyond the largest
  // single-precision value (KV_LARGEST_PIXEL), infinity included, is
  // clamped to it with its sign, and a NaN becomes 0, each reported once
  // per render with the pixel.  A sum of magnitudes within the largest
  // value holds every one within it (and none is NaN).
  void KeepFinite(KvVector3 &color, double &alpha, double &depth, long x, long y) {
    if (__builtin_expect(!(__builtin_fabs(color.x) + __builtin_fabs(color.y) +
                               __builtin_fabs(color.z) + __builtin_fabs(alpha) +
                               __builtin_fabs(depth) <=
                           KV_LARGEST_PIXEL),
                         0))
      GuardSample(color, alpha, depth, x, y);
  }
  void GuardSample(KvVector3 &color, double &alpha, double &depth, long x, long y);
  // The same guard on a sample's float render fields (floatFieldCount of
  // them), which the image keeps in single precision as well.
  void KeepFiniteFields(double *floats, long x, long y) {
    for (long k = 0; k < floatFieldCount; k++)
      if (__builtin_expect(!(__builtin_fabs(floats[k]) <= KV_LARGEST_PIXEL), 0)) {
        GuardFields(floats, x, y);
        return;
      }
  }
  void GuardFields(double *floats, long x, long y);
  // The reports of the guards, each once per render with its pixel.
  void ReportGuarded(bool nonFinite, bool large, long x, long y);
  bool nonFiniteReported = false;
  bool largeReported = false;
  // Budget cuts of samples and of pixels made before this render (see
  // scene/ray_budget.h).
  unsigned long long budgetCutsBefore = 0;
  unsigned long long pixelCutsBefore = 0;
  // Z-buffer state: the cell buffer's side (the region size, raised to fit
  // at least one pixel per bucket), the bucket grid over the crop window,
  // the bucket lists and the chain of stored pieces, the row cache and
  // whether the scene is in camera space.
  long cellSide;
  long bucketSide;
  double bucketSideInverse;
  long bucketColumn0, bucketRow0;
  KvPointerArray<PCObject *> *bucketLists;
  PCObject *pieces;
  long rowCacheColumns;
  KvVector3 *rowCacheColors;
  double *rowCacheAlphas;
  double *rowCacheDepths;
  unsigned char *rowCacheFlags;
  bool cameraSpace;
  // The z-buffer path's space: the camera's axes about the eye, or, when
  // the eye stands far from the scene (see ZBufferSpace), about the middle
  // of the scene's bounds, where the scene keeps coordinates of its own
  // size; zbEye is the eye there (0 about the eye) and eyeMoved whether it
  // is not the origin.  Whatever is measured from the eye is taken from
  // coordinates relative to zbEye.
  KvVector3 zbEye;
  bool eyeMoved = false;
  // The transform into that space, setting zbEye and eyeMoved.
  KvTransform ZBufferSpace();
  // Pieces the z-buffer path has measured (outlines made) in the bucket
  // split and the region dicing of the last render.
  unsigned long long dicedPieces = 0;
  // The cuts the pieces of the object being diced may still make: its
  // bucket split shares ObjectCuts(image cells) among its pieces, its
  // dicing in each region ObjectCuts(the region's cells).  Pieces of the
  // bucket split met once they are spent are written as they are (each is
  // diced again in the regions it is filed in) and counted in uncutPieces.
  // A region where one object's pieces spend its allowance stops its
  // dicing (regionTraced) and takes every cell from a traced ray instead;
  // tracedRegions counts those.  The render warns once of either.
  // Unbounded outside a z-buffer render.
  long long cutsLeft = (1LL << 62);
  long long cutsGiven = (1LL << 62);
  unsigned long long uncutPieces = 0;
  bool regionTraced = false;
  long tracedRegions = 0;
  // 16 cuts a cell, and at least 65536.
  static long long ObjectCuts(double cells);
  // Whether a final image may skip the trace of corner rays that provably
  // meet nothing (on unless a test turns it off to compare).
  bool cullMisses = true;
  // The corner rays of the final image that the scene's accelerator
  // answers as a miss, asking no element or only spheres that reject them
  // and keep nothing, worked out once per
  // image (MakeMissCull): for pixel row y, the pixels whose corner rays may
  // meet some element are those in the spans missSpans[k] (first column,
  // column after the last) for k from missRows[y] to missRows[y + 1] - 1,
  // sorted and apart; every other pixel's are known misses, when on.
  bool missCullOn = false;
  unsigned long long missPreparation = 0;
  std::vector<long> missRows;
  std::vector<long> missSpans;
  // The known misses of pixels x0 to x1 - 1 of row y, bit x - x0 (0 when
  // the cull is off or the row is wider than 64 pixels).
  unsigned long long KnownMisses(long y, long x0, long x1) const;
  // Whether a corner ray with this direction is one the known-miss proof
  // covers.
  static bool CoveredDirection(const KvVector3 &d);

 private:
  // Per-image steps of Render.
  void SetUpView(long width, long height);
  void CollectRenderFields();
  void AutoClip();
  void SetCropWindow(double x0, double y0, double x1, double y1);
  void PrePass();
  void FreeFieldNames();
  // The temporary image of width x height pixels with the render fields'
  // channels, owned by the handler returned (null after a report from
  // location when it cannot be made).
  PCImageRH *OpenImage(long width, long height, const char *location);
  // One ray-traced image (final or pre-pass) of width x height pixels.
  void RenderImage(long width, long height, long imageFlag);
  // RenderImage's steps: the bucket grid and order over the crop window,
  // and a worker's region with its channel and buffers (the channel is
  // closed by RenderImage once every worker is done).
  void LayOutBuckets(long imageFlag);
  void OpenRegion(PCRegion &region, long imageFlag);
  // Frees the region's buffers and clears it.
  static void FreeRegionBuffers(PCRegion &region);
  friend struct PCImageWork;
  // Sets up missCullOn and the spans for a final image of width x height.
  void MakeMissCull(long width, long height);
  // Bucket queue loop of one worker.
  void RunWorker(PCRegion *region);
  // The rows of the region's bucket, final image or pre-pass.
  void RenderRows(PCRegion *region, bool final);
  // Progress line after row y of a crop window ending at endRow.
  void Progress(long y, long endRow, long cropPixels);
  // One traced sample at (u, v) of the region's pixel: colour, alpha, depth,
  // with the render fields read into ints/floats when they are not null.
  void Sample(double u, double v, double du, KvVector3 &color, double &alpha, double &depth,
              long *ints, double *floats, PCRegion *region);
  // Sample of a corner whose ray is made (MakeCornerRay), without render
  // fields.
  void SampleCorner(const CornerRay &ray, double du, KvVector3 &color, double &alpha,
                    double &depth, PCRegion *region);
  // SampleCorner of a corner whose ray KnownMisses marks.
  void SampleKnownMiss(const CornerRay &ray, double du, KvVector3 &color, double &alpha,
                       double &depth, PCRegion *region);
  // Sample's steps from its ray on: the trace (TraceNormalized when
  // `normalized`) and the shading.  A known miss (a corner ray that
  // KnownMisses marks, with CoveredDirection, whose count the scene has
  // taken) is not traced: its record is the scene's miss record.
  void TraceAndShadeSample(KvRay &ray, bool normalized, double tmin, double tmax, double u,
                           double v, KvVector3 &color, double &alpha, double &depth, long *ints,
                           double *floats, PCRegion *region, bool knownMiss = false);
  // The answer of a miss at `distance` whose shading is plain (colour 0 at
  // full coverage, nothing else reading the region's channel's TAGs), or
  // false.
  bool PlainMiss(PCRegion *region, double distance, KvVector3 &color, double &alpha,
                 double &depth);
  // Sample's steps before its ray: the pixel's field-of-view TAGs.
  void WritePixelTAGs(long channel, double u, double v, double du);
  // The direction of MakeRay without the lens at scale 1 (a product with 1
  // is exact), for sample (u, v) of pixel (x, y).
  KvVector3 PlaneDirection(long x, long y, double u, double v) const;
  void MakeRay(double px, double py, double u, double v, double scale, bool lens, KvVector3 &origin,
               KvVector3 &direction) const;
};

class KvPinholeCameraFactory : public KvCameraFactory {
 public:
  explicit KvPinholeCameraFactory(KvScene *scene) : KvCameraFactory(scene) {}
  KvCamera *Create(const KvArgList &args) override;
};

#endif
