// Helpers of the turbulence pattern tests: the pattern framework fixture
// with the scene prepared (its "default" interface registers the pixel
// footprint TAG and loads the noise tables), a channel whose pixel footprint
// a test sets, and hits on that channel.
#pragma once

#include "../framework/pattern_fixture.h"
#include "scene/scene_functions.h"

namespace kvturb {

struct TurbulenceTest : kvpat::PatternTest {
  long channel = 0;
  void SetUp() override {
    kvpat::PatternTest::SetUp();
    scene.Initialize();
    channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  }
  void Footprint(double r) { KvSetPixelR(&scene, channel, r); }
  KvNode At(KvVector3 point, KvVector3 normal = {0, 0, 1}) {
    KvNode node = kvpat::Hit(point, normal);
    node.channel = channel;
    return node;
  }
  // The scalar result for an incoming 1.
  double Value(KvPattern *p, const KvNode &node) {
    double out;
    return p->Evaluate(node, 1.0, out);
  }
};

}  // namespace kvturb
