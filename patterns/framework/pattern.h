// KvPattern: a procedural texture evaluated at a hit (scalar value, colour,
// displaced point, perturbed normal); KvPatternFactory, the base of the
// pattern factories.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_PATTERN_H
#define VADODURIV_PATTERNS_FRAMEWORK_PATTERN_H

#include "foundation/nesting.h"
#include "foundation/transform.h"
#include "foundation/vector.h"

class KvArgList;
class KvScene;
class KvNode;

class KvPattern {
 public:
  explicit KvPattern(KvScene *scene);
  virtual ~KvPattern();

  virtual void Init();
  // The base forms return the incoming value, the hit point and the
  // shading normal.
  virtual double &Evaluate(const KvNode &node, double in, double &out);
  virtual KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out);
  virtual KvVector3 &Displace(const KvNode &node, KvVector3 &point);
  virtual KvVector3 &Bump(const KvNode &node, KvVector3 &normal);

  const KvTransform *GetLCS() const { return lcs; }
  const KvTransform *GetILCS() const { return ilcs; }
  // A world-space point carried into pattern space (unchanged without a
  // transform, for a pattern made without a scene).
  KvVector3 PatternPoint(const KvVector3 &point) const { return ilcs ? ilcs->Point(point) : point; }
  // A world-space direction carried into pattern space (upper 3x3 only), and
  // a pattern-space point and direction carried out to world space.
  KvVector3 PatternDirection(const KvVector3 &d) const { return ilcs ? ilcs->Direction(d) : d; }
  KvVector3 ScenePoint(const KvVector3 &point) const { return lcs ? lcs->Point(point) : point; }
  KvVector3 SceneDirection(const KvVector3 &d) const { return lcs ? lcs->Direction(d) : d; }

  // Registration fields, filled by KvScene::CreatePattern.
  KvScene *scene;
  const KvTransform *lcs;
  const KvTransform *ilcs;
  // Its operands' nesting, recorded by KvScene::NewPattern.
  KvNesting nesting;

 private:
  KvPattern(const KvPattern &) = delete;
  KvPattern &operator=(const KvPattern &) = delete;
};

class KvPatternFactory {
 public:
  explicit KvPatternFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvPatternFactory();
  virtual KvPattern *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

#endif
