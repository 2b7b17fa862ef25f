// The depth maps of the soft lights: a set of square float32 maps traced
// once per preparation from the light (or read from a depth-map file), and
// the filtered lookup that turns the depths around a shaded point's texel
// into a lit fraction.  What differs between the lights (how many faces,
// the ray of a texel, the depth measure of a hit, the bias factor, where a
// shaded point falls) is the light's face geometry.
//
// Texels: a map has side N = resolution + 2 B with the border B =
// min(ceil(radius x resolution), KV_DEPTH_MAX_WINDOW / 2) + 1; inner
// columns and rows B .. B + resolution - 1 cover face coordinates -1 .. +1,
// the border continues the spacing.
// Depth-map file: int32 resolution, float64 radius, float64 bias, then the
// N x N float32 depths of every face, row by row, all little-endian;
// 20 + 4 F N^2 bytes.  A file whose border is the unbounded one,
// ceil(radius x resolution) + 1, loads too.
#ifndef VADODURIV_LIGHTS_DEPTH_MAPS_H
#define VADODURIV_LIGHTS_DEPTH_MAPS_H

#include <string>
#include <vector>

#include "foundation/vector.h"
#include "lights/light_params.h"

class KvScene;
class KvRay;
class KvNode;
class KvHilbertCellList;

// Depth stored for a texel that sees no opaque surface.
const float KV_DEPTH_NONE = 1e10f;
// Largest resolution a light builds: six maps of 1024 x 1024 texels take
// a second or two to render, larger ones far longer.
const long KV_DEPTH_MAX_RESOLUTION = 1024;
// Largest resolution a depth-map file may hold (files made with a larger
// ceiling stay readable).
const long KV_DEPTH_MAX_FILE_RESOLUTION = 8192;
// Widest filter window, in texels along an axis, read texel by texel.  A
// wider window is read on a coarser lattice along that axis, every s-th
// texel with s the least stride that leaves at most this many cells plus
// one, so a lookup reads at most 66 x 66 texels whatever the radius.  The
// border holds half of it: a window up to this width never reaches past
// the map, a wider one is cut at the map's edge.
const long KV_DEPTH_MAX_WINDOW = 64;

// One square map; size 0 and no depths until built or loaded.
struct KvDepthMap {
  long size = 0;
  std::vector<float> depths;  // texel (i, j) at j * size + i
};

// The faces of one light's maps.
class KvDepthFaceGeometry {
 public:
  virtual ~KvDepthFaceGeometry() {}
  virtual long FaceCount() const = 0;
  // The ray of the texel at face coordinates (a, b) of `face`: its origin
  // and its direction (of length 1 unless 0).
  virtual void TexelRay(long face, double a, double b, KvRay &ray) const = 0;
  // The depth measure of an opaque hit of a texel ray.
  virtual double HitDepth(const KvRay &ray, const KvNode &hit) const = 0;
  // Where a shaded point falls: its face, face coordinates and depth
  // measure.  False when the point is on no face (it is then lit).
  virtual bool Locate(const KvVector3 &point, long &face, double &a, double &b,
                      double &depth) const = 0;
  // The depths are scaled by 1 + BiasFactor() x bias / resolution.
  virtual double BiasFactor() const { return 3.0; }
};

class KvDepthMapSet {
 public:
  // `owner` is the light's class name: the location of the warnings and the
  // start of the build's header line ("<owner>::Init()").
  explicit KvDepthMapSet(const char *owner) : owner_(owner) {}

  // Settings, as the factory gives them (a load replaces the first three).
  long resolution = 256;
  double radius = 0.01;
  double bias = 0.2;
  unsigned char midDistance = 1;

  void SetFile(const char *name, unsigned char mode);
  const std::string &FileName() const { return fileName_; }
  bool HasFileName() const { return hasFile_; }
  unsigned char FileMode() const { return fileMode_; }

  long Border() const { return border_; }
  long Side() const { return resolution + 2 * border_; }
  const std::vector<KvDepthMap> &Maps() const { return maps_; }

  // Brings the settings into range, then loads the maps (file mode 1) or
  // traces them, saving them afterwards in file mode 2.  `walker` lists the
  // texels of a face in Hilbert order.
  void Init(KvScene *scene, const KvDepthFaceGeometry &geometry, KvHilbertCellList &walker);

  // Lit fraction at a shaded point: the filtered window around its texel,
  // or the bilinear test on irradiance-gathering paths, for paths of low
  // weight and with radius 0.  1 when the point's face holds no depths.
  double LitFraction(KvScene *scene, const KvDepthFaceGeometry &geometry, const KvVector3 &point,
                     long channel) const;
  // Half-width in texels of the filter window on `channel`: radius x
  // resolution, narrowed by sqrt(2 adc) below an ADC value of 0.5; 0 when
  // the lookup is bilinear (radius 0, irradiance gathering, ADC value of
  // 1/512 or less).
  double FilterHalfWidth(KvScene *scene, long channel) const;
  // Mean over the window [ulo, uhi] x [vlo, vhi] (texel coordinates), cut
  // to the map, of the bilinear interpolation of the depth tests of
  // `face`: of the tests at every texel for a window up to
  // KV_DEPTH_MAX_WINDOW texels wide, else at the nodes of the coarser
  // lattice along the wider axes.
  double Integrate(long face, double depth, double ulo, double vlo, double uhi, double vhi) const;
  // Bilinear interpolation of the depth tests of `face` at (u, v).
  double Bilinear(long face, double depth, double u, double v) const;
  // Texels read by the lookups (Bilinear, Integrate) since the set was
  // made: the work of the filter, which traces no rays.
  long long TexelReads() const { return texelReads_; }

  // File forms, on an already resolved path.  Load checks the header and
  // the size before it reads; on failure every map is left empty.
  bool Load(const std::string &path, long faces);
  // Writes a temporary file beside `path` and renames it over `path` when
  // complete, so that a failed save leaves the old file as it was.
  bool Save(const std::string &path) const;

 private:
  void Clamp();
  void Build(KvScene *scene, const KvDepthFaceGeometry &geometry, KvHilbertCellList &walker);
  float TexelDepth(KvScene *scene, const KvDepthFaceGeometry &geometry, long face, double a,
                   double b) const;
  void Warn(const std::string &message) const;

  const char *owner_;
  std::string fileName_;
  bool hasFile_ = false;
  unsigned char fileMode_ = 0;
  long border_ = 0;
  std::vector<KvDepthMap> maps_;
  mutable long long texelReads_ = 0;
};

// Border of a map set: min(ceil(radius x resolution), KV_DEPTH_MAX_WINDOW
// / 2) + 1.
long KvDepthBorder(double radius, long resolution);

// The cube of faces around a light, f = 2 axis + (1 on the negative side):
// the direction of the texel at face coordinates (a, b) of face f; the face
// a direction leaves through (ties go to the earlier axis, a zero component
// to the positive side); and the direction's coordinates on that face.
void KvCubeFaceDirection(long face, double a, double b, KvVector3 &d);
long KvCubeFace(const KvVector3 &d);
void KvCubeFaceCoordinates(long face, const KvVector3 &d, double &a, double &b);

// Reads the current name of a soft light factory's walk when it is one of
// the depth-map settings ("zbuffer", "mid-distance-maps", "samples",
// "radius", "bias", "file"), through the light's setters; false, with
// nothing read, for any other name.
template <class Light>
bool KvReadDepthMapParameter(KvLightParameterWalk &walk, Light *light) {
  if (walk.Is("zbuffer")) {
    long n;
    if (walk.Int(n))
      light->SetZBuffer(n);
  } else if (walk.Is("mid-distance-maps")) {
    unsigned char on;
    if (walk.Switch(on))
      light->SetMidDistance(on);
  } else if (walk.Is("samples")) {
    long n;
    if (walk.Int(n))
      light->SetSamples(n);
  } else if (walk.Is("radius")) {
    double r;
    if (walk.Float(r))
      light->SetRadius(r);
  } else if (walk.Is("bias")) {
    double b;
    if (walk.Float(b))
      light->SetBias(b);
  } else if (walk.Is("file")) {
    std::string name;
    unsigned char mode;
    if (walk.File(name, mode))
      light->SetFile(name.c_str(), mode);
  } else {
    return false;
  }
  return true;
}

#endif
