// "identity": the pass-through pattern.  Its factory reads nothing of its
// parameter list and reports nothing.
#include "patterns/framework/identity.h"

#include "scene/node.h"
#include "scene/registry.h"

KvIdentityPattern::KvIdentityPattern(KvScene *scene) : KvPattern(scene) {}
KvIdentityPattern::~KvIdentityPattern() {}

double &KvIdentityPattern::Evaluate(const KvNode &, double in, double &out) {
    out = in;
    return out;
}

KvVector3 &KvIdentityPattern::Evaluate(const KvNode &, KvVector3 in, KvVector3 &out) {
    out = in;
    return out;
}

KvVector3 &KvIdentityPattern::Displace(const KvNode &node, KvVector3 &point) {
    point = node.point;
    return point;
}

KvVector3 &KvIdentityPattern::Bump(const KvNode &node, KvVector3 &normal) {
    normal = node.normal;
    return normal;
}

KvIdentityPatternFactory::~KvIdentityPatternFactory() {}

KvPattern *KvIdentityPatternFactory::Create(const KvArgList &) {
    return new KvIdentityPattern(scene);
}

KV_FACTORY_MAKER(KvIdentityPatternFactory, KvPatternFactory)
