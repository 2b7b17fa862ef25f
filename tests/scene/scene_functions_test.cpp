// Scene functions: the recursive trace with "Pixel-D" and the ray-colour
// caches, glitter, settings, run-time flags, pixel TAGs and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gi/cache.h"
#include "gi/default_interface.h"
#include "scene/scene_functions.h"
#include "trace_fixtures.h"

namespace {

class FunctionsTest : public ::testing::Test {
 protected:
  FunctionsTest() : scene(1024) {
    di = static_cast<KvDefaultInterface *>(scene.GetInterface(0L));
    material = new TestMaterial(&scene);
    sphere = new TestSphere(&scene, KvVector3(1, 2, 6), 1);
    sphere->material = material;
    AddToScene(scene, sphere);
    scene.Initialize();
  }
  // Switches the ray-colour caches on and prepares the scene again.
  void Caching(long count, long size, double tmin, double tmax) {
    di->cacheCount = count;
    di->cacheSize = size;
    di->cacheMinTolerance = tmin;
    di->cacheMaxTolerance = tmax;
    di->cacheKeyScale = tmax != 0 ? 2 / tmax : 0;
    scene.GetInternal()->changed = 1;
    scene.Initialize();
  }
  // Entry of cache b filed under a ray from `origin` with id `id`, or -1.
  long Entry(long b, const KvVector3 &origin, long id) {
    KvCache &c = di->rayCaches[b];
    for (long i = 0; i < c.size; ++i)
      if (c.stamps[i] != 0 && c.rays[i].origin == origin && c.ids[i] == id)
        return i;
    return -1;
  }
  double PixelD(long ch) {
    double d = 0;
    scene.GetTAG(ch, di->pixelDTag, d);
    return d;
  }

  KvScene scene;
  KvDefaultInterface *di;
  TestMaterial *material;
  TestSphere *sphere;
};

KvScene *shadingScene;
double pixelDWhileShading;
long nestedOnce;

void RecordPixelD(const KvNode &, long ch) {
  auto *di = static_cast<KvDefaultInterface *>(shadingScene->GetInterface(0L));
  shadingScene->GetTAG(ch, di->pixelDTag, pixelDWhileShading);
}

// Traces one further ray into the same cache while the outer hit is shaded.
void TraceNested(const KvNode &, long ch) {
  if (nestedOnce++)
    return;
  KvRay inner(KvVector3(1, 2, 2.1), KvVector3(0, 0, 1));
  KvVector3 c;
  KvTrace(shadingScene, inner, c, ch);
}

}  // namespace

TEST_F(FunctionsTest, TraceShadesHitsAndKeepsPixelDOnlyDuringShading) {
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  scene.SetTAG(ch, di->pixelDTag, 2.0);
  shadingScene = &scene;
  material->onLight = RecordPixelD;
  KvRay ray(KvVector3(1, 2, 2), KvVector3(0, 0, 1));
  KvVector3 c;
  KvTrace(&scene, ray, c, ch);
  EXPECT_EQ(c, material->color);
  EXPECT_DOUBLE_EQ(pixelDWhileShading, 5.0);
  EXPECT_EQ(PixelD(ch), 2.0);
  // A miss shades the background and leaves "Pixel-D" alone.
  KvRay away(KvVector3(1, 2, 2), KvVector3(0, 0, -1));
  KvTrace(&scene, away, c, ch);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
  EXPECT_EQ(material->lights, 1);
  EXPECT_EQ(PixelD(ch), 2.0);
  // A channel below the ADC threshold is not traced.
  long dim = scene.ChannelOpen(-1, KvVector3(0.001, 0, 0));
  c = KvVector3(1, 1, 1);
  KvTrace(&scene, ray, c, dim);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
  EXPECT_EQ(material->lights, 1);
  // Diffuse trace and the bare query.
  EXPECT_EQ(KvTraceDiffuse(&scene, ray, c, ch), material->color * 0.5);
  KvNode node;
  EXPECT_TRUE(KvTrace(&scene, ray, node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(node.distance, 3.0);
}

TEST_F(FunctionsTest, CacheKeyPicksBucketAndNeighbour) {
  // Key of origin (1, 2, 2), direction (0, 0, 1) with t_max 0.5 and 5 caches:
  // 12.649, bucket 2, neighbour 3 at 0.35089.
  Caching(5, 4, 0.35, 0.5);
  long ch = scene.ChannelOpen(1, KvVector3(1, 1, 1));
  KvRay ray(KvVector3(1, 2, 2), KvVector3(0, 0, 1));
  KvVector3 c;
  KvTrace(&scene, ray, c, ch);
  EXPECT_EQ(di->rayCaches[2].clock, 1);
  EXPECT_EQ(di->rayCaches[3].clock, 0);
  EXPECT_GE(Entry(2, ray.origin, 1), 0);
  // The same ray again takes the stored colour without shading.
  KvTrace(&scene, ray, c, ch);
  EXPECT_EQ(c, material->color);
  EXPECT_EQ(material->lights, 1);

  Caching(5, 4, 0.36, 0.5);
  KvTrace(&scene, ray, c, ch);
  EXPECT_EQ(di->rayCaches[3].clock, 1);
  // Rays traced at path depth 0 go past the caches.
  long first = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  KvTrace(&scene, ray, c, first);
  EXPECT_EQ(di->rayCaches[2].clock, 1);
}

TEST_F(FunctionsTest, StoreUsesTheOuterLookupAfterNestedTraces) {
  Caching(5, 4, 0.3, 0.5);
  shadingScene = &scene;
  nestedOnce = 0;
  material->onLight = TraceNested;
  long ch = scene.ChannelOpen(1, KvVector3(1, 1, 1));
  KvRay ray(KvVector3(1, 2, 2), KvVector3(0, 0, 1));
  KvVector3 c;
  KvTrace(&scene, ray, c, ch);
  ASSERT_EQ(nestedOnce, 2);
  long outer = Entry(2, ray.origin, 1);
  ASSERT_GE(outer, 0);
  EXPECT_EQ(di->rayCaches[2].colors[outer], material->color);
}

TEST_F(FunctionsTest, NoStoreWithoutLookup) {
  Caching(5, 4, 0.0, 0.0);
  long ch = scene.ChannelOpen(1, KvVector3(1, 1, 1));
  KvRay ray(KvVector3(1, 2, 2), KvVector3(0, 0, 1));
  KvVector3 c;
  KvTrace(&scene, ray, c, ch);
  EXPECT_EQ(c, material->color);
  for (long b = 0; b < 5; ++b)
    for (long i = 0; i < 4; ++i)
      EXPECT_EQ(di->rayCaches[b].stamps[i], 0);
}

// Keys that name no cache (a negative maximum tolerance gives a negative
// key, a ray with an infinite origin an infinite one): the ray is traced
// and shaded without touching any cache.
TEST_F(FunctionsTest, KeysOutsideTheCachesTraceDirectly) {
  Caching(3, 4, 0.5, -0.5);
  long ch = scene.ChannelOpen(1, KvVector3(1, 1, 1));
  KvRay ray(KvVector3(1, 2, 2), KvVector3(0, 0, 1));
  KvVector3 c;
  KvTrace(&scene, ray, c, ch);
  EXPECT_EQ(c, material->color);

  Caching(3, 4, 0.3, 0.5);
  KvRay far(KvVector3(1, 2, -HUGE_VAL), KvVector3(0, 0, 1));
  c = KvVector3(1, 1, 1);
  KvTrace(&scene, far, c, ch);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
  for (long b = 0; b < 3; ++b)
    EXPECT_EQ(di->rayCaches[b].clock, 0);
}

TEST_F(FunctionsTest, GlitterAddsWeightedColour) {
  long ch = scene.ChannelOpen(-1, KvVector3(0.5, 0.25, 1));
  KvGlitter(&scene, ch, KvVector3(2, 2, 2));
  KvGlitter(&scene, ch, KvVector3(2, 2, 2));
  double r, g, b;
  scene.GetTAG(ch, di->glitterRTag, r);
  scene.GetTAG(ch, di->glitterGTag, g);
  scene.GetTAG(ch, di->glitterBTag, b);
  EXPECT_EQ(r, 2.0);
  EXPECT_EQ(g, 1.0);
  EXPECT_EQ(b, 4.0);
}

TEST_F(FunctionsTest, SettingsReadTheirOwnFields) {
  EXPECT_EQ(KvGetTraceDepth(&scene), 4);
  EXPECT_EQ(KvIsDisplacementOn(&scene), 1);
  EXPECT_EQ(KvIsDisplacementOff(&scene), 0);
  di->shadowsOn = 0;
  EXPECT_EQ(KvAreShadowsOn(&scene), 0);
  EXPECT_EQ(KvAreShadowsOff(&scene), 1);
  EXPECT_EQ(KvAreVolumesOff(&scene), 0);
  EXPECT_DOUBLE_EQ(KvGetLightingMaxAngle(&scene), M_PI / 20);
  EXPECT_DOUBLE_EQ(KvGetLightingMinAngle(&scene), M_PI / 60);
  EXPECT_EQ(KvGetRadMaxReuseDistance(&scene), 1e10);
  EXPECT_EQ(KvGetRadMinReuseDistance(&scene), 0.05);
  EXPECT_EQ(KvGetRadPreview(&scene), 20.0);
  EXPECT_EQ(KvGetPhotonMapCount(&scene, 0), 1000);
  EXPECT_EQ(KvGetPhotonMapCount(&scene, 7), 50);
  EXPECT_EQ(KvGetMaxPhotonMapRadius(&scene), 0.8);
  EXPECT_EQ(KvGetMinPhotonMapRadius(&scene), 0.05);
  EXPECT_EQ(KvGetLightingCells(&scene), 27);
  EXPECT_EQ(KvGetRadTraceDepth(&scene), 4);
  EXPECT_EQ(KvGetPhotonCount(&scene), 300000);
  KvSetSubSamplingOn(&scene);
  KvSetSubSamplingOn(&scene);
  EXPECT_EQ(KvGetSubSamplingFlag(&scene), 1);
  KvSetRadEvaluation(&scene, 1);
  EXPECT_EQ(KvGetRadEvaluation(&scene), 1);
  EXPECT_EQ(KvGetSubSamplingEvaluation(&scene), 0);
  KvVector3 c(1, 2, 3);
  KvRay ray;
  EXPECT_EQ(KvGetCache(&scene, ray, 0, c), 0);
  KvSetCache(&scene, c);
  EXPECT_EQ(c, KvVector3(1, 2, 3));
  EXPECT_EQ(KvGetOuterMaterial(&scene, c), nullptr);
}

TEST_F(FunctionsTest, PixelTags) {
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  double u, v, du, dv;
  KvGetPixelUV(&scene, ch, u, v, du, dv);
  EXPECT_EQ(u, 0.0);
  EXPECT_EQ(du, 1.0);
  EXPECT_EQ(dv, 1.0);
  EXPECT_EQ(KvGetFOV(&scene, ch), 1.0);
  KvSetPixelXY(&scene, ch, 3, 4);
  KvSetPixelUV(&scene, ch, 0.1, 0.2, 0.3, 0.4);
  KvSetPixelR(&scene, ch, 0.5);
  KvSetFOV(&scene, ch, 0.6);
  KvSetRadDepth(&scene, ch, 7);
  KvSetBeamDepth(&scene, ch, 8);
  EXPECT_EQ(KvGetPixelX(&scene, ch), 3);
  EXPECT_EQ(KvGetPixelY(&scene, ch), 4);
  EXPECT_EQ(KvGetPixelU(&scene, ch), 0.1);
  EXPECT_EQ(KvGetPixelV(&scene, ch), 0.2);
  EXPECT_EQ(KvGetPixeldU(&scene, ch), 0.3);
  EXPECT_EQ(KvGetPixeldV(&scene, ch), 0.4);
  EXPECT_EQ(KvGetPixelR(&scene, ch), 0.5);
  EXPECT_EQ(KvGetFOV(&scene, ch), 0.6);
  EXPECT_EQ(KvGetRadDepth(&scene, ch), 7);
  EXPECT_EQ(KvGetBeamDepth(&scene, ch), 8);
}

TEST(LibraryTextsTest, VersionAuthorInfoBanner) {
  EXPECT_STREQ(KvGetVersion(), "2.0");
  EXPECT_STREQ(KvGetAuthor(), "Rud Ridedoruzad");
  EXPECT_EQ(std::strncmp(KvGetInfo(), "email: ", 7), 0);
  EXPECT_NE(std::strstr(KvGetInfo(), ", web site: "), nullptr);
  EXPECT_NE(std::strstr(KvGetCopyright(), "2.0"), nullptr);
}
