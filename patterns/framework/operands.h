// What the patterns that evaluate other patterns share: the call of a
// sub-pattern that may be missing (it then acts as the base pattern and
// passes the incoming value or colour, the hit point and the shading normal
// through), the two-operand base of "add" .. "less-than", the one-operand
// base of "not" and "intensity", and the readers of their handles.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_OPERANDS_H
#define VADODURIV_PATTERNS_FRAMEWORK_OPERANDS_H

#include "patterns/framework/pattern.h"
#include "patterns/framework/pattern_params.h"
#include "scene/node.h"

inline double &KvSubEvaluate(KvPattern *pattern, const KvNode &node, double in, double &out) {
  if (pattern)
    return pattern->Evaluate(node, in, out);
  out = in;
  return out;
}

inline KvVector3 &KvSubEvaluate(KvPattern *pattern, const KvNode &node, const KvVector3 &in,
                                KvVector3 &out) {
  if (pattern)
    return pattern->Evaluate(node, in, out);
  out = in;
  return out;
}

inline KvVector3 &KvSubDisplace(KvPattern *pattern, const KvNode &node, KvVector3 &point) {
  if (pattern)
    return pattern->Displace(node, point);
  point = node.point;
  return point;
}

inline KvVector3 &KvSubBump(KvPattern *pattern, const KvNode &node, KvVector3 &normal) {
  if (pattern)
    return pattern->Bump(node, normal);
  normal = node.normal;
  return normal;
}

// Two operands evaluated in the form of the call, the first before the
// second, each with the same node and incoming value; Rule::Scalar combines
// scalar results and Rule::Channel each channel of colour results.
class KvOperandPairPattern : public KvPattern {
 public:
  explicit KvOperandPairPattern(KvScene *scene) : KvPattern(scene), first(0), second(0) {}
  void SetPatterns(KvPattern *a, KvPattern *b) {
    first = a;
    second = b;
  }

  KvPattern *first;
  KvPattern *second;

 protected:
  template <class Rule>
  double &Combine(const KvNode &node, double in, double &out) {
    double a, b;
    KvSubEvaluate(first, node, in, a);
    KvSubEvaluate(second, node, in, b);
    out = Rule::Scalar(a, b);
    return out;
  }
  template <class Rule>
  KvVector3 &Combine(const KvNode &node, const KvVector3 &in, KvVector3 &out) {
    KvVector3 a, b;
    KvSubEvaluate(first, node, in, a);
    KvSubEvaluate(second, node, in, b);
    out = KvVector3(Rule::Channel(a.x, b.x), Rule::Channel(a.y, b.y), Rule::Channel(a.z, b.z));
    return out;
  }
};

// One operand, "pattern".
class KvOperandPattern : public KvPattern {
 public:
  explicit KvOperandPattern(KvScene *scene) : KvPattern(scene), operand(0) {}
  void SetPattern(KvPattern *pattern) { operand = pattern; }

  KvPattern *operand;
};

// "patterns" followed by two ints: both operands set together.  A bad
// handle is reported and leaves both operands as they were.
bool KvReadOperandPair(KvPatternParams &params, KvOperandPairPattern &pattern);

// Hands a level-0 warning to the scene's installed handler (the default
// handler without a scene).
void KvPatternWarning(KvScene *scene, const char *message, const char *location);

// The Create of a two-operand or one-operand factory.
template <class P>
P *KvCreateOperandPair(KvScene *scene, const KvArgList &args, const char *location) {
  static const KvPatternParam<P> table[] = {
      {"patterns", [](KvPatternParams &p, P &t) { return KvReadOperandPair(p, t); }}};
  return KvCreatePattern(scene, args, location, table);
}

template <class P>
P *KvCreateOperand(KvScene *scene, const KvArgList &args, const char *location) {
  static const KvPatternParam<P> table[] = {
      {"pattern", [](KvPatternParams &p, P &t) { return p.Pattern(t.operand); }}};
  return KvCreatePattern(scene, args, location, table);
}

#endif
