// Depth maps of the soft lights: settings checks, the traced build with its
// progress lines, the checked depth-map file and the lookups.
#include "lights/depth_maps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/error.h"
#include "foundation/stream.h"
#include "foundation/value_forms.h"
#include "image/output_file.h"
#include "lights/hilbert_sequence.h"
#include "lights/photon_emission.h"
#include "materials/material.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"
#include "scene/scene_path.h"

namespace {

// Size of the file header: int32 resolution, float64 radius, float64 bias.
const long long kHeaderBytes = 20;

// Byte streams over an open file that remember a short transfer instead of
// ending the process.
class FileOut : public KvOBStream {
 public:
  explicit FileOut(FILE *f) : file(f) {}
  void Write(int count, const void *data) override {
    if (ok && std::fwrite(data, 1, size_t(count), file) != size_t(count))
      ok = false;
  }
  FILE *file;
  bool ok = true;
};

class FileIn : public KvIBStream {
 public:
  explicit FileIn(FILE *f) : file(f) {}
  void Read(int count, void *data) override {
    if (std::fread(data, 1, size_t(count), file) != size_t(count)) {
      ok = false;
      std::memset(data, 0, size_t(count));
    }
  }
  FILE *file;
  bool ok = true;
};

// The radius and resolution a file may hold.
bool SettingsInRange(long resolution, double radius) {
  return resolution >= 3 && resolution <= KV_DEPTH_MAX_FILE_RESOLUTION && std::isfinite(radius) &&
         radius >= 0.0 && radius <= 1.0;
}

void EncodeFloats(const float *values, long count, std::vector<unsigned char> &bytes) {
  bytes.resize(size_t(count) * 4);
  for (long i = 0; i < count; ++i) {
    uint32_t u;
    std::memcpy(&u, &values[i], 4);
    unsigned char *b = &bytes[size_t(i) * 4];
    b[0] = (unsigned char)u;
    b[1] = (unsigned char)(u >> 8);
    b[2] = (unsigned char)(u >> 16);
    b[3] = (unsigned char)(u >> 24);
  }
}

void DecodeFloats(const std::vector<unsigned char> &bytes, float *values, long count) {
  for (long i = 0; i < count; ++i) {
    const unsigned char *b = &bytes[size_t(i) * 4];
    uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    std::memcpy(&values[i], &u, 4);
  }
}

// The border of maps traced before it was bounded, which files may still
// hold: ceil(radius x resolution) + 1.
long UnboundedBorder(double radius, long resolution) {
  return static_cast<long>(std::ceil(radius * static_cast<double>(resolution))) + 1;
}

// Stride of the lattice a filter window over `cells` texel cells along an
// axis is read on: 1 for a window up to KV_DEPTH_MAX_WINDOW texels wide
// (one more cell when it is not aligned to the texels), else the least
// that leaves at most KV_DEPTH_MAX_WINDOW + 1 lattice cells.
long WindowStride(long cells) {
  return cells <= KV_DEPTH_MAX_WINDOW + 1 ? 1
                                          : (cells + KV_DEPTH_MAX_WINDOW - 1) / KV_DEPTH_MAX_WINDOW;
}

// Sum over the cells [i0, i1) x [j0, j1) of the integral over the window
// [ulo, uhi] x [vlo, vhi] of the bilinear interpolation of lit(i, j), the
// depth test at node (i, j).
template <class Lit>
double CellSum(Lit lit, long i0, long j0, long i1, long j1, double ulo, double vlo, double uhi,
               double vhi) {
  auto s = [&](long i, long j) { return lit(i, j) ? 1.0 : 0.0; };
  double sum = 0.0;
  for (long j = j0; j < j1; ++j) {
    double jd = static_cast<double>(j);
    double q0 = jd < vlo ? vlo - jd : 0.0;
    double q1 = vhi < jd + 1.0 ? vhi - jd : 1.0;
    double wt = (q1 * q1 - q0 * q0) * 0.5;
    double wb = (q1 - q0) - wt;
    for (long i = i0; i < i1; ++i) {
      double id = static_cast<double>(i);
      double p0 = id < ulo ? ulo - id : 0.0;
      double p1 = uhi < id + 1.0 ? uhi - id : 1.0;
      double wr = (p1 * p1 - p0 * p0) * 0.5;
      double wl = (p1 - p0) - wr;
      sum += wl * wb * s(i, j) + wr * wb * s(i + 1, j) + wl * wt * s(i, j + 1) +
             wr * wt * s(i + 1, j + 1);
    }
  }
  return sum;
}

}  // namespace

long KvDepthBorder(double radius, long resolution) {
  long reach = static_cast<long>(std::ceil(radius * static_cast<double>(resolution)));
  return (reach < KV_DEPTH_MAX_WINDOW / 2 ? reach : KV_DEPTH_MAX_WINDOW / 2) + 1;
}

void KvDepthMapSet::SetFile(const char *name, unsigned char mode) {
  hasFile_ = name != nullptr;
  fileName_ = name ? name : "";
  fileMode_ = mode;
}

void KvDepthMapSet::Warn(const std::string &message) const {
  KvReportError(message.c_str(), owner_, 0);
}

void KvDepthMapSet::Clamp() {
  if (resolution < 3)
    resolution = 3;
  if (resolution > KV_DEPTH_MAX_RESOLUTION) {
    Warn(KvFormatMessage("zbuffer resolution %ld lowered to %ld", resolution,
                         KV_DEPTH_MAX_RESOLUTION));
    resolution = KV_DEPTH_MAX_RESOLUTION;
  }
  // A negative radius would turn the window inside out and shrink the
  // border below one texel; one above a face width would make the maps
  // wider than their 16-bit texel lists can address.
  if (!std::isfinite(radius) || radius < 0.0) {
    Warn(KvFormatMessage("radius %g brought to 0", radius));
    radius = 0.0;
  } else if (radius > 1.0) {
    Warn(KvFormatMessage("radius %g lowered to 1", radius));
    radius = 1.0;
  }
  border_ = KvDepthBorder(radius, resolution);
}

void KvDepthMapSet::Init(KvScene *scene, const KvDepthFaceGeometry &geometry,
                         KvHilbertCellList &walker) {
  Clamp();
  maps_.clear();
  maps_.resize(size_t(geometry.FaceCount()));
  std::string location = std::string(owner_) + "::Init()";
  if (hasFile_ && fileMode_ == 1) {
    std::string path;
    if (!KvResolveScenePath(scene, fileName_.c_str(), path, location.c_str()) ||
        !Load(path, geometry.FaceCount()))
      Warn("unable to load zbuffer");
    return;
  }
  Build(scene, geometry, walker);
  if (hasFile_ && fileMode_ == 2) {
    std::string path;
    if (!KvResolveScenePath(scene, fileName_.c_str(), path, location.c_str(), true) || !Save(path))
      Warn("unable to save zbuffer");
  }
}

float KvDepthMapSet::TexelDepth(KvScene *scene, const KvDepthFaceGeometry &geometry, long face,
                                double a, double b) const {
  KvRay ray;
  geometry.TexelRay(face, a, b, ray);
  ray.lastHit = nullptr;
  KvNode node;
  double from = 1e-6;
  char name[] = "opaqueness";
  // The next opaque surface along the ray; the surfaces passed on the way
  // are left out of the continued traces.
  auto opaque = [&](double &depth) {
    while (scene->Trace(ray, node, from, 1e10)) {
      double opaqueness = 1.0;
      if (node.material)
        node.material->GetProperty(name, node, opaqueness);
      ray.lastHit = node.primitive;
      from = node.distance + 1e-6;
      if (opaqueness > 1e-8) {
        depth = geometry.HitDepth(ray, node);
        return true;
      }
    }
    return false;
  };
  double scale = 1.0 + geometry.BiasFactor() * bias / static_cast<double>(resolution);
  double d1, d2;
  if (!opaque(d1))
    return KV_DEPTH_NONE;
  if (!midDistance)
    return static_cast<float>(d1 * scale);
  // A surface with nothing opaque behind it stays out of the map.
  if (!opaque(d2))
    return KV_DEPTH_NONE;
  return static_cast<float>(0.5 * (d1 + d2) * scale);
}

void KvDepthMapSet::Build(KvScene *scene, const KvDepthFaceGeometry &geometry,
                          KvHilbertCellList &walker) {
  long n = Side();
  long faces = geometry.FaceCount();
  long texels = n * n;
  try {
    for (KvDepthMap &map : maps_) {
      map.depths.assign(size_t(texels), KV_DEPTH_NONE);
      map.size = n;
    }
  } catch (const std::bad_alloc &) {
    maps_.assign(maps_.size(), KvDepthMap());
    Warn("out of memory");
    return;
  }
  double step = 1.0 / static_cast<double>(resolution - 1);
  KvPhotonProgress progress((std::string(owner_) + "::Init()").c_str(), "cell");
  progress.Start();
  KvPhotonCells cells(walker, n, n);
  if (!cells.Ok()) {
    maps_.assign(maps_.size(), KvDepthMap());
    Warn("out of memory");
    progress.End();
    return;
  }
  for (long f = 0; f < faces; ++f) {
    float *depths = maps_[size_t(f)].depths.data();
    for (long i = 0; i < cells.Count(); ++i) {
      long x = cells.X(i), y = cells.Y(i);
      double a = step * static_cast<double>(x - border_) * 2.0 - 1.0;
      double b = step * static_cast<double>(y - border_) * 2.0 - 1.0;
      depths[y * n + x] = TexelDepth(scene, geometry, f, a, b);
      progress.Step(i, f * texels + i, faces * texels);
    }
  }
  progress.Finish(faces * texels);
}

bool KvDepthMapSet::Load(const std::string &path, long faces) {
  maps_.assign(size_t(faces), KvDepthMap());
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return false;
  struct stat st;
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kHeaderBytes;
  FileIn in(f);
  long res = 0;
  double rad = 0.0, bi = 0.0;
  if (ok) {
    res = KvReadInt32(in);
    rad = KvReadDouble(in);
    bi = KvReadDouble(in);
    ok = in.ok && SettingsInRange(res, rad) && std::isfinite(bi);
  }
  long border = 0, n = 0;
  if (ok) {
    // The header must describe the file exactly, before anything is made
    // from it: maps of the bounded border or of the unbounded one.
    ok = false;
    for (long b : {KvDepthBorder(rad, res), UnboundedBorder(rad, res)}) {
      long side = res + 2 * b;
      if (!ok && static_cast<long long>(st.st_size) == kHeaderBytes + 4LL * faces * side * side) {
        ok = true;
        border = b;
        n = side;
      }
    }
  }
  if (ok) {
    std::vector<unsigned char> bytes;
    try {
      bytes.resize(size_t(n) * size_t(n) * 4);
      for (KvDepthMap &map : maps_) {
        map.depths.resize(size_t(n) * size_t(n));
        map.size = n;
        in.Read(int(bytes.size()), bytes.data());
        if (!in.ok)
          break;
        DecodeFloats(bytes, map.depths.data(), n * n);
      }
    } catch (const std::bad_alloc &) {
      in.ok = false;
    }
    ok = in.ok;
  }
  std::fclose(f);
  if (!ok) {
    maps_.assign(size_t(faces), KvDepthMap());
    return false;
  }
  resolution = res;
  radius = rad;
  bias = bi;
  border_ = border;
  return true;
}

bool KvDepthMapSet::Save(const std::string &path) const {
  std::vector<char> temp(path.begin(), path.end());
  const char suffix[] = ".XXXXXX";
  temp.insert(temp.end(), suffix, suffix + sizeof suffix);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  // The name is needed for the rename: only this process removes the file,
  // on a failure or a fault (foundation/output_guard.h).
  KvOutputGuard output;
  output.Begin(temp.data(), fd);
  // The finished file gets the permissions of a file made by fopen.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE *f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    return false;
  }
  FileOut out(f);
  KvWriteInt32Bits(out, static_cast<int32_t>(resolution));
  KvWriteDouble(out, radius);
  KvWriteDouble(out, bias);
  std::vector<unsigned char> bytes;
  for (const KvDepthMap &map : maps_) {
    if (!out.ok)
      break;
    EncodeFloats(map.depths.data(), static_cast<long>(map.depths.size()), bytes);
    if (!bytes.empty())
      out.Write(int(bytes.size()), bytes.data());
  }
  bool ok = out.ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp.data(), path.c_str()) != 0)
    ok = false;
  if (ok)
    output.Keep();
  return ok;
}

double KvDepthMapSet::Bilinear(long face, double depth, double u, double v) const {
  const KvDepthMap &map = maps_[size_t(face)];
  long n = map.size;
  const float *d = map.depths.data();
  long iu = static_cast<long>(u), iv = static_cast<long>(v);
  // The texel after the last one is the last one itself.
  long iu1 = iu + 1 < n ? iu + 1 : iu, iv1 = iv + 1 < n ? iv + 1 : iv;
  double fu = u - static_cast<double>(iu), fv = v - static_cast<double>(iv);
  texelReads_ += 4;
  auto s = [&](long i, long j) { return depth <= static_cast<double>(d[j * n + i]) ? 1.0 : 0.0; };
  double l0 = s(iu, iv) + (s(iu1, iv) - s(iu, iv)) * fu;
  double l1 = s(iu, iv1) + (s(iu1, iv1) - s(iu, iv1)) * fu;
  return l0 + (l1 - l0) * fv;
}

double KvDepthMapSet::Integrate(long face, double depth, double ulo, double vlo, double uhi,
                                double vhi) const {
  const KvDepthMap &map = maps_[size_t(face)];
  long n = map.size;
  double m = static_cast<double>(n - 1);
  long i0 = static_cast<long>(std::floor(ulo)), j0 = static_cast<long>(std::floor(vlo));
  long i1 = static_cast<long>(std::ceil(uhi)), j1 = static_cast<long>(std::ceil(vhi));
  if (i0 < 0) {
    i0 = 0;
    ulo = 0.0;
  }
  if (i1 > n - 1) {
    i1 = n - 1;
    uhi = m;
  }
  if (j0 < 0) {
    j0 = 0;
    vlo = 0.0;
  }
  if (j1 > n - 1) {
    j1 = n - 1;
    vhi = m;
  }
  double area = (uhi - ulo) * (vhi - vlo);
  if (area == 0.0)
    return Bilinear(face, depth, ulo, vlo);
  // A wide window is integrated on the lattice of nodes (i su, j sv); the
  // window and the cells are counted in lattice units from here on.  A
  // node past the map's last texel is that texel.
  long su = WindowStride(i1 - i0), sv = WindowStride(j1 - j0);
  if (su > 1 || sv > 1) {
    double fu = static_cast<double>(su), fv = static_cast<double>(sv);
    ulo /= fu;
    uhi /= fu;
    vlo /= fv;
    vhi /= fv;
    i0 = static_cast<long>(std::floor(ulo));
    j0 = static_cast<long>(std::floor(vlo));
    i1 = static_cast<long>(std::ceil(uhi));
    j1 = static_cast<long>(std::ceil(vhi));
    area = (uhi - ulo) * (vhi - vlo);
  }
  const float *d = map.depths.data();
  texelReads_ += (i1 - i0 + 1) * (j1 - j0 + 1);
  double sum;
  if (su == 1 && sv == 1) {
    sum = CellSum([&](long i, long j) { return depth <= static_cast<double>(d[j * n + i]); }, i0,
                  j0, i1, j1, ulo, vlo, uhi, vhi);
  } else {
    sum = CellSum(
        [&](long i, long j) {
          long x = i * su < n - 1 ? i * su : n - 1, y = j * sv < n - 1 ? j * sv : n - 1;
          return depth <= static_cast<double>(d[y * n + x]);
        },
        i0, j0, i1, j1, ulo, vlo, uhi, vhi);
  }
  return sum / area;
}

double KvDepthMapSet::FilterHalfWidth(KvScene *scene, long channel) const {
  double adc = scene->GetADCValue(channel);
  if (radius == 0.0 || KvGetRadDepth(scene, channel) != 0 || !(adc > 0.001953125))
    return 0.0;
  double r = radius * static_cast<double>(resolution);
  if (adc < 0.5)
    r *= std::sqrt(2.0 * adc);
  return r;
}

double KvDepthMapSet::LitFraction(KvScene *scene, const KvDepthFaceGeometry &geometry,
                                  const KvVector3 &point, long channel) const {
  long face;
  double a, b, depth;
  if (!geometry.Locate(point, face, a, b, depth))
    return 1.0;
  // Maps that hold no depths (a load that failed) shadow nothing.
  if (face < 0 || face >= static_cast<long>(maps_.size()) || maps_[size_t(face)].size == 0)
    return 1.0;
  double h = static_cast<double>(resolution - 1) * 0.5;
  double top = static_cast<double>(resolution - 1);
  double u = a * h + h, v = b * h + h;
  // Written so that a coordinate that is not a number lands on 0.
  u = !(u >= 0.0) ? 0.0 : (u > top ? top : u);
  v = !(v >= 0.0) ? 0.0 : (v > top ? top : v);
  u += static_cast<double>(border_);
  v += static_cast<double>(border_);
  double r = FilterHalfWidth(scene, channel);
  if (r != 0.0)
    return Integrate(face, depth, u - r, v - r, u + r, v + r);
  return Bilinear(face, depth, u, v);
}

void KvCubeFaceDirection(long face, double a, double b, KvVector3 &d) {
  switch (face) {
    case 0:
      d = KvVector3(1.0, a, b);
      break;
    case 1:
      d = KvVector3(-1.0, a, b);
      break;
    case 2:
      d = KvVector3(a, 1.0, b);
      break;
    case 3:
      d = KvVector3(a, -1.0, b);
      break;
    case 4:
      d = KvVector3(a, b, 1.0);
      break;
    default:
      d = KvVector3(a, b, -1.0);
      break;
  }
}

long KvCubeFace(const KvVector3 &d) {
  double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  long face = d.x < 0.0 ? 1 : 0;
  double largest = ax;
  if (ay > ax) {
    face = d.y < 0.0 ? 3 : 2;
    largest = ay;
  }
  if (az > largest)
    face = d.z < 0.0 ? 5 : 4;
  return face;
}

void KvCubeFaceCoordinates(long face, const KvVector3 &d, double &a, double &b) {
  if (face == 0 || face == 1) {
    a = d.y / std::fabs(d.x);
    b = d.z / std::fabs(d.x);
  } else if (face == 2 || face == 3) {
    a = d.x / std::fabs(d.y);
    b = d.z / std::fabs(d.y);
  } else {
    a = d.x / std::fabs(d.z);
    b = d.y / std::fabs(d.z);
  }
}
