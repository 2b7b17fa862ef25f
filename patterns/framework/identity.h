// "identity": passes the incoming value and colour, the hit point and the
// shading normal through unchanged.  No parameters.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_IDENTITY_H
#define VADODURIV_PATTERNS_FRAMEWORK_IDENTITY_H

#include "patterns/framework/pattern.h"

class KvIdentityPattern : public KvPattern {
public:
    explicit KvIdentityPattern(KvScene *scene);
    ~KvIdentityPattern() override;
    double &Evaluate(const KvNode &node, double in, double &out) override;
    KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
    KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;
    KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;
};

class KvIdentityPatternFactory : public KvPatternFactory {
public:
    explicit KvIdentityPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
    ~KvIdentityPatternFactory() override;
    KvPattern *Create(const KvArgList &args) override;
};

#endif
