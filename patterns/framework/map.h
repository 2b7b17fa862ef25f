// "map": lays an image texture onto surfaces.  Mapping coordinates (s, t)
// come from the hit's surface coordinates, a plane or a sphere in pattern
// space (or a cylinder around the pattern-space z axis); an inverted frame
// matrix places the unit frame in (s, t), and inside the frame an inverted
// texture matrix gives the texture coordinates read with a smoothing filter.
// Parameters (factory at the end of map.cpp):
//   "texture"         int (texture handle)        none
//   "type"            int, or "surface" "plane" "sphere" "cylinder"   surface
//   "frame-color"     vector3                     (1, 1, 1)
//   "frame-value"     float                       1.0
//   "frame-depth"     float                       0.0
//   "frame"           matrix3                     identity
//   "matrix"          matrix3                     identity
//   "depth"           float                       0.1
//   "frame-offset"    float or vector2            (0, 0)
//   "frame-rotation"  float (radians)             0
//   "frame-scale"     float or vector2            (1, 1)
//   "offset"          float or vector2            (0, 0)
//   "rotation"        float (radians)             0
//   "scale"           float or vector2            (1, 1)
//   "orientation"     two ints (mirror u, mirror v)   0 0
#ifndef VADODURIV_PATTERNS_FRAMEWORK_MAP_H
#define VADODURIV_PATTERNS_FRAMEWORK_MAP_H

#include "foundation/matrix.h"
#include "patterns/framework/pattern.h"

class KvTexture;

// The smooth step (3 - 2t) t^2, the default weight shaping of the lookup.
double KvMapFilter(double t);

class KvMapPattern : public KvPattern {
 public:
  enum { SURFACE = 0, PLANE = 1, SPHERE = 2, CYLINDER = 3 };

  explicit KvMapPattern(KvScene *scene);
  ~KvMapPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;

  void SetTexture(KvTexture *t) { texture = t; }
  void SetType(long t) { type = t; }
  void SetDepth(double d) { depth = d; }
  void SetFrameColor(KvVector3 c) { frameColor = c; }
  void SetFrameValue(double v) { frameValue = v; }
  void SetFrameDepth(double d) { frameDepth = d; }
  void SetFilter(double (*f)(double)) { filter = f; }
  void SetOrientation(unsigned char mu, unsigned char mv) {
    mirrorU = mu;
    mirrorV = mv;
  }
  // Take the forward matrix and keep its inverse.
  void SetFrame(KvMatrix3 frame);
  void SetMatrix(KvMatrix3 matrix);

  // Mapping coordinates of a hit; NaN where the type defines none.
  void Coordinates(const KvNode &node, double &s, double &t) const;

  KvTexture *texture;
  long type;
  double depth;
  KvMatrix3 iframe;
  KvVector3 frameColor;
  double frameValue;
  double frameDepth;
  KvMatrix3 imatrix;
  double (*filter)(double);
  unsigned char mirrorU, mirrorV;

 private:
  enum Lookup { OUTSIDE, INSIDE, NO_TEXTURE };
  // The texel at a hit: outside the frame, inside it, or inside it
  // without a texture to read.
  Lookup Texel(const KvNode &node, KvVector3 &texel) const;
};

class KvMapPatternFactory : public KvPatternFactory {
 public:
  explicit KvMapPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvMapPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
