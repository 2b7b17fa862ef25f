// Z-buffer rendering of the "pinhole" camera: objects project themselves
// into per-bucket lists of pieces, each bucket is diced into a sub-pixel
// cell grid keeping the nearest hit per cell, and every cell corner is shaded
// once.  The pixels (mean of their S x S corners) go into a temporary image
// that the imager chain sees as it sees a ray-traced one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/pinhole.h"
#include "foundation/error.h"
#include "foundation/poll.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/ray_budget.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

const char *kRenderZB = "KvPinholeCamera::RenderZB()";

// A progress line "hh:mm:ss - <stage> ..." after the blanking line.
void StageLine(time_t since, const char *format, double a, double b) {
  long e = static_cast<long>(std::difftime(std::time(nullptr), since));
  KvCameraSay("%s", VOIDLINE);
  char line[64];
  std::snprintf(line, sizeof(line), format, a, b);
  KvCameraSay("\r%02d:%02d:%02d - %s", static_cast<int>(e / 3600),
              static_cast<int>((e % 3600) / 60), static_cast<int>(e % 60), line);
}

// Near clipping of an m-cornered outline against y = 1e-4.
long Clip(long m, const KvVector3 **p, long *edges, double *t) {
  const double nearY = 1e-4;
  long n = 0;
  for (long i = 0; i < m; i++) {
    long j = i + 1 == m ? 0 : i + 1;
    double yi = p[i]->y, yj = p[j]->y;
    bool in = yi >= nearY, jin = yj >= nearY;
    if (in) {
      edges[n] = i;
      t[n++] = 0.0;
    }
    if (in != jin) {
      edges[n] = i;
      t[n++] = (nearY - yi) / (yj - yi);
    }
  }
  return n;
}

// Bytes of physical memory: a buffer larger than that cannot be had.
double PhysicalBytes() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0)
    return 4.0 * 1024 * 1024 * 1024;
  return static_cast<double>(pages) * static_cast<double>(size);
}

}  // namespace

PCObject::~PCObject() {
  delete[] data;
  // The chain behind this piece, freed one after another.
  PCObject *p = next;
  while (p) {
    PCObject *after = p->next;
    p->next = nullptr;
    delete p;
    p = after;
  }
}

bool KvPinholeCamera::UnProject(const KvVector3 &q, KvVector3 &out) const {
  // The inverse of Project.
  double k = imageScaleY;
  out = KvVector3((q.x - 0.5 * imageWidthReal) * pixelAspect * q.z / k, q.z,
                  (0.5 * imageHeightReal - q.y) * q.z / k);
  return true;
}

long KvPinholeCamera::ClipTriangle(const KvVector3 **p, long *edges, double *t) const {
  return Clip(3, p, edges, t);
}

long KvPinholeCamera::ClipPatch(const KvVector3 **p, long *edges, double *t) const {
  return Clip(4, p, edges, t);
}

double KvPinholeCamera::AreaPoly(long n, const KvVector3 *q) const {
  if (n < 1)
    return 0.0;
  double x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
  for (long k = 1; k < n; k++) {
    x0 = std::min(x0, q[k].x);
    x1 = std::max(x1, q[k].x);
    y0 = std::min(y0, q[k].y);
    y1 = std::max(y1, q[k].y);
  }
  return std::max(x1 - x0, y1 - y0);
}

static double EdgeExtent(const KvVector3 &a, const KvVector3 &b) {
  return std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

double KvPinholeCamera::AreaTriangle(const KvVector3 **q) const {
  return std::max(EdgeExtent(*q[0], *q[1]), EdgeExtent(*q[0], *q[2]));
}

double KvPinholeCamera::AreaPatch(const KvVector3 **q) const {
  return std::max(std::max(EdgeExtent(*q[0], *q[1]), EdgeExtent(*q[1], *q[2])),
                  std::max(EdgeExtent(*q[2], *q[3]), EdgeExtent(*q[0], *q[3])));
}

long long KvPinholeCamera::ObjectCuts(double cells) {
  const double cuts = 16.0 * cells;
  return cuts > 65536.0 ? (cuts < 1e15 ? static_cast<long long>(cuts) : 1000000000000000LL) : 65536;
}

long KvPinholeCamera::WriteBucket(long n, const long *bx, const long *by, PCObject *piece) {
  if (!piece)
    return 0;
  long nx = regionsAcross, ny = regionsDown;
  if (n < 1 || !bucketLists) {
    delete piece;
    return 0;
  }
  long x0 = bx[0], x1 = bx[0], y0 = by[0], y1 = by[0];
  for (long k = 1; k < n; k++) {
    x0 = std::min(x0, bx[k]);
    x1 = std::max(x1, bx[k]);
    y0 = std::min(y0, by[k]);
    y1 = std::max(y1, by[k]);
  }
  if (x1 < 0 || x0 >= nx || y1 < 0 || y0 >= ny) {
    delete piece;
    return 0;
  }
  x0 = std::max(x0, 0L);
  y0 = std::max(y0, 0L);
  x1 = std::min(x1, nx - 1);
  y1 = std::min(y1, ny - 1);
  for (long y = y0; y <= y1; y++)
    for (long x = x0; x <= x1; x++)
      bucketLists[y * nx + x].Add(piece);
  // The one-bucket border, without its diagonal corners.
  if (y0 > 0)
    for (long x = x0; x <= x1; x++)
      bucketLists[(y0 - 1) * nx + x].Add(piece);
  if (y1 < ny - 1)
    for (long x = x0; x <= x1; x++)
      bucketLists[(y1 + 1) * nx + x].Add(piece);
  if (x0 > 0)
    for (long y = y0; y <= y1; y++)
      bucketLists[y * nx + x0 - 1].Add(piece);
  if (x1 < nx - 1)
    for (long y = y0; y <= y1; y++)
      bucketLists[y * nx + x1 + 1].Add(piece);
  piece->next = pieces;
  pieces = piece;
  return 1;
}

bool KvPinholeCamera::WriteCell(long x, long y, const KvNode &node, bool pending) {
  long cx = x - rectX, cy = y - rectY;
  if (!cellBuffer || cx < 0 || cy < 0 || cx >= rectWidth || cy >= rectHeight)
    return false;
  KvNode &cell = cellBuffer[cy * cellSide + cx];
  if (node.distance > cell.distance)
    return false;
  cell = node;
  if (cellPending)
    cellPending[cy * cellSide + cx] = pending;
  return true;
}

void KvPinholeCamera::ResolveCell(KvNode &node) {
  KvObject *surface = node.object;
  if (!surface || !surface->IsSurface())
    return;
  KvMaterial *material = node.material;
  const double u = node.u, v = node.v, distance = node.distance, du = node.du, dv = node.dv;
  surface->Parametrize(u, v, node);
  node.object = surface;
  node.material = material;
  node.u = u;
  node.v = v;
  node.distance = distance;
  node.du = du;
  node.dv = dv;
}

void KvPinholeCamera::FreeZBuffers() {
  delete[] cellBuffer;
  cellBuffer = nullptr;
  delete[] cellPending;
  cellPending = nullptr;
  cellSide = 0;
  delete[] rowCacheColors;
  delete[] rowCacheAlphas;
  delete[] rowCacheDepths;
  delete[] rowCacheFlags;
  rowCacheColors = nullptr;
  rowCacheAlphas = rowCacheDepths = nullptr;
  rowCacheFlags = nullptr;
  rowCacheColumns = 0;
}

bool KvPinholeCamera::MakeZBuffers() {
  FreeZBuffers();
  long c = samples - 1;
  // At least one pixel per bucket: the side M / c - 1 must reach 1.  At
  // most what one bucket over the whole crop takes (c (P + 1) cells for its
  // larger side P): a larger "region" makes the same single bucket and would
  // only hold memory the image never uses (a 32 x 32 image at "region" 3000
  // held 1.7 GB).
  long whole = c * (std::max(cropColumn1 - cropColumn0, cropRow1 - cropRow0) + 1);
  long side = std::max(std::min(regionSize, whole), 2 * c);
  long columns = c * imageWidth + 1;
  double cells = static_cast<double>(side) * static_cast<double>(side);
  double entries = static_cast<double>(columns) * static_cast<double>(samples);
  double bytes = cells * sizeof(KvNode) + entries * (sizeof(KvVector3) + 2 * sizeof(double) + 1);
  if (bytes > PhysicalBytes())
    return false;
  long count = side * side, rowEntries = columns * samples;
  cellBuffer = new (std::nothrow) KvNode[count];
  cellPending = new (std::nothrow) unsigned char[count]();
  rowCacheColors = new (std::nothrow) KvVector3[rowEntries];
  rowCacheAlphas = new (std::nothrow) double[rowEntries]();
  rowCacheDepths = new (std::nothrow) double[rowEntries]();
  rowCacheFlags = new (std::nothrow) unsigned char[rowEntries]();
  if (!cellBuffer || !cellPending || !rowCacheColors || !rowCacheAlphas || !rowCacheDepths || !rowCacheFlags) {
    FreeZBuffers();
    return false;
  }
  cellSide = side;
  rowCacheColumns = columns;
  return true;
}

KvVector3 KvPinholeCamera::CellDirection(long cx, long cy) const {
  const double cr = static_cast<double>(samples - 1);
  const double px = (rectX + cx) / cr, py = (rectY + cy) / cr;
  KvVector3 d(planeCorner.x + px * pixelStep.x, planeCorner.y, planeCorner.z + py * pixelStep.z);
  const double len = d.Length();
  if (len > 0.0)
    d = d * (1.0 / len);
  return d;
}

void KvPinholeCamera::MissCell(long cx, long cy) {
  KvNode &cell = cellBuffer[cy * cellSide + cx];
  const KvVector3 d = CellDirection(cx, cy);
  cell.object = nullptr;
  cell.material = nullptr;
  cell.distance = 1e10;
  cell.origin = zbEye;
  cell.point = cell.geometricPoint = eyeMoved ? zbEye + d * 1e10 : d * 1e10;
  cell.normal = cell.geometricNormal = d * -1.0;
  cellPending[cy * cellSide + cx] = 0;
}

void KvPinholeCamera::TraceCell(long cx, long cy) {
  KvRay ray;
  ray.origin = zbEye;
  ray.direction = CellDirection(cx, cy);
  KvNode node;
  if (!scene->Trace(ray, node, 0.0, 1e10)) {
    MissCell(cx, cy);
    return;
  }
  node.origin = zbEye;
  node.distance = node.point.y - zbEye.y;
  cellBuffer[cy * cellSide + cx] = node;
  cellPending[cy * cellSide + cx] = 0;
}

void KvPinholeCamera::RenderZB() {
  long c = samples - 1;
  double cr = static_cast<double>(c);
  long S = samples;

  // Set-up: the channel, the bucket grid and the empty lists.
  long channel = scene->ChannelOpen(-1, KvVector3(1, 1, 1));
  for (long m = 0; m < outerMaterials.GetSize(); m++)
    scene->TransmissionBegin(channel, outerMaterials[m]);
  bucketSide = cellSide / c - 1;
  bucketSideInverse = 1.0 / static_cast<double>(bucketSide);
  bucketColumn0 = cropColumn0;
  bucketRow0 = cropRow0;
  long cw = cropColumn1 - cropColumn0, ch = cropRow1 - cropRow0;
  regionsAcross = cw > 0 && ch > 0 ? (cw + bucketSide - 1) / bucketSide : 0;
  regionsDown = cw > 0 && ch > 0 ? (ch + bucketSide - 1) / bucketSide : 0;
  long nx = regionsAcross, ny = regionsDown;
  bucketLists = new KvPointerArray<PCObject *>[nx * ny + 1];
  pieces = nullptr;

  // The image, as the ray-traced path makes it.
  PCImageRH *handler = OpenImage(imageWidth, imageHeight, kRenderZB);
  if (!handler) {
    delete[] bucketLists;
    bucketLists = nullptr;
    for (long m = 0; m < outerMaterials.GetSize(); m++)
      scene->TransmissionEnd(channel);
    scene->ChannelClose(channel);
    return;
  }
  PCImageWork *work = new PCImageWork(handler, new PCImagerData(nearPlane, farPlane));
  PCImagerData *data = work->data;
  if (imager)
    imager->ImageBegin(imageWidth, imageHeight, data);

  // Projecting: every object once, in index order.
  long count = scene->GetSceneObjectCount();
  startTime = std::time(nullptr);
  KvCameraSay("00:00:00 - Projecting - 0 / %ld", count);
  const long long splitCuts =
      ObjectCuts((c * (cropColumn1 - cropColumn0) + 1.0) * (c * (cropRow1 - cropRow0) + 1.0));
  for (long i = 0; i < count; i++) {
    KvPoll();
    cutsLeft = cutsGiven = splitCuts;
    if (KvObject *object = scene->GetSceneObject(i))
      object->Project(*this, nullptr);
    long e = static_cast<long>(std::difftime(std::time(nullptr), startTime));
    KvCameraSay("%s", VOIDLINE);
    KvCameraSay("\r%02d:%02d:%02d - Projecting - %ld / %ld", static_cast<int>(e / 3600),
                static_cast<int>((e % 3600) / 60), static_cast<int>(e % 60), i + 1, count);
  }

  // Dicing and shading, bucket by bucket.
  startTime = std::time(nullptr);
  KvCameraSay("00:00:00 - Dicing - 0 / %ld", nx * ny);
  long cropPixels = cw * ch;
  double rS2 = 1.0 / static_cast<double>(S * S);
  KvNode shade;
  for (long by = 0; by < ny; by++) {
    for (long bx = 0; bx < nx; bx++) {
      long xa = cropColumn0 + bx * bucketSide, ya = cropRow0 + by * bucketSide;
      long xb = std::min(xa + bucketSide, cropColumn1), yb = std::min(ya + bucketSide, cropRow1);
      rectX = c * xa;
      rectY = c * ya;
      rectWidth = c * (xb - xa) + 1;
      rectHeight = c * (yb - ya) + 1;
      long e = static_cast<long>(std::difftime(std::time(nullptr), startTime));
      KvCameraSay("%s", VOIDLINE);
      KvCameraSay("\r%02d:%02d:%02d - Dicing - %ld / %ld", static_cast<int>(e / 3600),
                  static_cast<int>((e % 3600) / 60), static_cast<int>(e % 60), by * nx + bx + 1,
                  nx * ny);

      // Every cell starts as a miss along its own direction.
      for (long cx = 0; cx < rectWidth; cx++)
        for (long cy = 0; cy < rectHeight; cy++)
          MissCell(cx, cy);

      KvPointerArray<PCObject *> &list = bucketLists[by * nx + bx];
      const long long regionCuts = ObjectCuts(double(rectWidth) * double(rectHeight));
      KvObject *diced = nullptr;
      regionTraced = false;
      for (long k = 0; k < list.GetSize() && !regionTraced; k++) {
        KvPoll();
        PCObject *piece = list[k];
        if (k == 0 || piece->object != diced) {
          diced = piece->object;
          cutsLeft = cutsGiven = regionCuts;
        }
        switch (piece->kind) {
          case 1:
            RProjectPatch(piece);
            break;
          case 2:
            RProjectTriangle(piece);
            break;
          case 3:
            RProjectSurfacePatch(piece);
            break;
          case 4:
            RProjectSurfaceTriangle(piece);
            break;
          default:
            break;
        }
      }

      // A region whose dicing ran past an object's allowance takes every
      // cell from the ray through it: the nearest hit of the scene, at its
      // depth along the view as a diced cell has it.
      if (regionTraced) {
        tracedRegions++;
        for (long cy = 0; cy < rectHeight; cy++)
          for (long cx = 0; cx < rectWidth; cx++) {
            KvPoll();
            TraceCell(cx, cy);
          }
        regionTraced = false;
      }

      // Shading: each corner cell once, shared through the row cache.
      lastProgressTime = std::time(nullptr);
      std::memset(rowCacheFlags, 0, rowCacheColumns * S);
      for (long y = ya; y < yb; y++) {
        if (std::difftime(std::time(nullptr), lastProgressTime) > 9.0) {
          StageLine(startTime, "Shading - %.3f", finishedPixels / static_cast<double>(cropPixels),
                    0.0);
          lastProgressTime = std::time(nullptr);
        }
        for (long col = c * cropColumn0; col <= c * cropColumn1; col++) {
          long bottom = (S - 1) * rowCacheColumns + col;
          rowCacheFlags[col] = rowCacheFlags[bottom];
          rowCacheColors[col] = rowCacheColors[bottom];
          rowCacheAlphas[col] = rowCacheAlphas[bottom];
          rowCacheDepths[col] = rowCacheDepths[bottom];
          for (long b = 1; b < S; b++)
            rowCacheFlags[b * rowCacheColumns + col] = 0;
        }
        for (long x = xa; x < xb; x++) {
          KvPoll();
          KvSetPixelXY(scene, channel, x, y);
          KvPixelBudgetBegin();
          KvVector3 sumColor(0, 0, 0);
          double sumAlpha = 0.0, sumDepth = 0.0;
          for (long a = 0; a <= c; a++) {
            for (long b = 0; b <= c; b++) {
              double ra = std::rand() / 2147483647.0;
              double rb = std::rand() / 2147483647.0;
              double u = (a + 0.5 * ra - 0.25) / cr, v = (b + 0.5 * rb - 0.25) / cr;
              KvSetPixelUV(scene, channel, u, v, rS, rS);
              long entry = b * rowCacheColumns + c * x + a;
              KvVector3 color;
              double alpha, depth;
              if (!rowCacheFlags[entry]) {
                const long at = (c * y + b - rectY) * cellSide + (c * x + a - rectX);
                if (cellPending[at]) {
                  ResolveCell(cellBuffer[at]);
                  cellPending[at] = 0;
                }
                shade = cellBuffer[at];
                color = KvVector3(0, 0, 0);
                alpha = 0.0;
                KvRayBudgetBegin();
                shade.Light(scene, color, alpha, channel);
                depth = (shade.distance - nearPlane) * inverseDepthRange;
                rowCacheColors[entry] = color;
                rowCacheAlphas[entry] = alpha;
                rowCacheDepths[entry] = depth;
                rowCacheFlags[entry] = 1;
              } else {
                color = rowCacheColors[entry];
                alpha = rowCacheAlphas[entry];
                depth = rowCacheDepths[entry];
              }
              if (imager)
                imager->SubPixel(x, y, u, v, shade, color, alpha, depth);
              KeepFinite(color, alpha, depth, x, y);
              sumColor = sumColor + color;
              sumAlpha += alpha;
              sumDepth += depth;
            }
          }
          image->SetCPixel(x, y, sumColor * rS2);
          image->SetAPixel(x, y, sumAlpha * rS2);
          image->SetZPixel(x, y, sumDepth * rS2);
          for (long k = 0; k < intFieldCount; k++)
            image->SetPixel(static_cast<unsigned char>(k), x, y, 0L);
          for (long k = 0; k < floatFieldCount; k++)
            image->SetPixel(static_cast<unsigned char>(k), x, y, 0.0);
          finishedPixels++;
        }
      }
      if (imager)
        imager->Block(image, xa, ya, xb - xa, yb - ya);
    }
  }

  // Clean-up.
  delete[] bucketLists;
  bucketLists = nullptr;
  delete pieces;
  pieces = nullptr;
  for (long m = 0; m < outerMaterials.GetSize(); m++)
    scene->TransmissionEnd(channel);
  scene->ChannelClose(channel);
  if (imager)
    imager->ImageEnd(image, data);
  delete work;
  image = nullptr;
}
