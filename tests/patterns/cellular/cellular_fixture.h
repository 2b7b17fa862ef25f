// Helpers of the cellular pattern tests: the prepared scene of the
// turbulence tests (footprint-reading patterns need the scene's TAGs), hits
// whose geometric point is the hit point, and hits by surface coordinates.
#pragma once

#include "../turbulence/turbulence_fixture.h"

namespace kvcell {

struct CellularTest : kvturb::TurbulenceTest {
  KvNode Point(KvVector3 p, KvVector3 normal = {0, 0, 1}) {
    KvNode node = At(p, normal);
    node.geometricPoint = p;
    return node;
  }
  KvNode UV(double u, double v, KvVector3 point = {0, 0, 0}) {
    KvNode node = At(point);
    node.u = u;
    node.v = v;
    return node;
  }
  KvVector3 Color(KvPattern *p, const KvNode &node, KvVector3 in = {1, 1, 1}) {
    KvVector3 out;
    return p->Evaluate(node, in, out);
  }
  KvVector3 Moved(KvPattern *p, const KvNode &node) {
    KvVector3 out;
    return p->Displace(node, out);
  }
};

}  // namespace kvcell
