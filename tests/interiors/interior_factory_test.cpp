// The interior factories' parameter walk: defaults, every accepted form, the
// truncated sampling rates held at 1, the exact error texts with their
// resume rules, and the "volumetric-engine" interface factory that reads its
// list the same way.
#include "foundation/error.h"
#include "interiors/cloud.h"
#include "interiors/dust.h"
#include "interiors/emit.h"
#include "interiors/fog.h"
#include "interiors/glow.h"
#include "interiors/halo.h"
#include "interiors/hyper.h"
#include "interiors/interior_params.h"
#include "interiors/standard.h"
#include "interiors/volumetric_engine_interface.h"
#include "interiors_fixture.h"
#include "patterns/framework/pattern.h"
#include "scene/internal_scene.h"
#include "scene/scene_functions.h"

using namespace interiortest;

namespace {

struct RecordingScene {
  KvScene scene{1024};
  RecordingScene() {
    reports.clear();
    scene.SetErrorHandler(Record);
  }
  template <class T>
  T *Make(const char *type, const KvArgList &list) {
    long h = scene.NewInterior(type, list);
    EXPECT_EQ(h, scene.GetInteriorCount() - 1);
    EXPECT_STREQ(scene.GetInteriorType(h), type);
    T *interior = dynamic_cast<T *>(scene.GetInterior(h));
    EXPECT_NE(interior, nullptr);
    return interior;
  }
};

std::vector<std::string> Messages() {
  std::vector<std::string> m;
  for (const Report &r : reports)
    m.push_back(r.message);
  return m;
}

TEST(InteriorFactory, EmptyListsGiveConstructorDefaults) {
  RecordingScene s;
  KvStandardInterior *st = s.Make<KvStandardInterior>("standard", KvArgList());
  EXPECT_EQ(st->kaf, KvVector3(0.01, 0.01, 0.01));
  EXPECT_EQ(st->visibility, 0);
  EXPECT_EQ(st->shadowing, 1.0);
  KvFogInterior *fog = s.Make<KvFogInterior>("fog", KvArgList());
  EXPECT_EQ(fog->kc, KvVector3(0, 0, 0));
  EXPECT_EQ(fog->kaf, KvVector3(0.01, 0.01, 0.01));
  EXPECT_EQ(fog->density, 1.0);
  EXPECT_EQ(fog->kcPattern, nullptr);
  EXPECT_EQ(fog->densityPattern, nullptr);
  KvHaloInterior *halo = s.Make<KvHaloInterior>("halo", KvArgList());
  EXPECT_EQ(halo->kc, KvVector3(1, 1, 1));
  EXPECT_EQ(halo->ke, 2.0);
  EXPECT_EQ(halo->distance, 1.0);
  KvDustInterior *dust = s.Make<KvDustInterior>("dust", KvArgList());
  EXPECT_EQ(dust->ke, KvVector3(0, 0, 0));
  EXPECT_EQ(dust->kr, KvVector3(1, 1, 1));
  EXPECT_EQ(dust->kaf, 0.01);
  EXPECT_EQ(dust->density, 1.0);
  EXPECT_EQ(dust->samples, 5.0);
  EXPECT_EQ(dust->caching, 0);
  EXPECT_EQ(dust->cache, nullptr);
  KvGlowInterior *glow = s.Make<KvGlowInterior>("glow", KvArgList());
  EXPECT_EQ(glow->ke, KvVector3(0, 0, 0));
  EXPECT_EQ(glow->kr, KvVector3(1, 1, 1));
  EXPECT_EQ(glow->density, 1.0);
  EXPECT_EQ(glow->samples, 6);
  EXPECT_EQ(glow->caching, 0);
  KvEmitInterior *emit = s.Make<KvEmitInterior>("emit", KvArgList());
  EXPECT_EQ(emit->kc, KvVector3(1, 1, 1));
  EXPECT_EQ(emit->kaf, 0.01);
  EXPECT_EQ(emit->density, 1.0);
  EXPECT_EQ(emit->samples, 2);
  EXPECT_EQ(emit->kcPattern, nullptr);
  EXPECT_EQ(KvGetSubSamplingFlag(&s.scene), 0);
  EXPECT_TRUE(reports.empty());
  // Registered with the scene's current attribute state.
  EXPECT_EQ(halo->scene, &s.scene);
  EXPECT_EQ(halo->lcs, s.scene.GetTransform());
  EXPECT_EQ(halo->lightSet, s.scene.GetLightSet());
}

TEST(InteriorFactory, AcceptedFormsSetTheirFields) {
  RecordingScene s;
  KvStandardInterior *st = s.Make<KvStandardInterior>(
      "standard", List({"visibility", 2L, 3L, "kaf", KvVector3(1, 1, 1), "shadowing", 0.25}));
  EXPECT_EQ(st->visibility, 2);
  EXPECT_EQ(st->kaf, KvVector3(1, 1, 1));
  EXPECT_EQ(st->shadowing, 0.25);
  // A value that ends the list is taken without looking past it.
  st = s.Make<KvStandardInterior>("standard", List({"shadowing", 0.5, "visibility", 5L}));
  EXPECT_EQ(st->visibility, 5);

  KvFogInterior *fog =
      s.Make<KvFogInterior>("fog", List({"kaf", 0.05, "kc", KvVector3(1, 0.5, 0), "density", 0.5}));
  EXPECT_EQ(fog->kaf, KvVector3(0.05, 0.05, 0.05));
  EXPECT_EQ(fog->kc, KvVector3(1, 0.5, 0));
  EXPECT_EQ(fog->density, 0.5);
  fog = s.Make<KvFogInterior>("fog", List({"kaf", KvVector3(0.1, 0.2, 0.3)}));
  EXPECT_EQ(fog->kaf, KvVector3(0.1, 0.2, 0.3));

  KvHaloInterior *halo =
      s.Make<KvHaloInterior>("halo", List({"kc", KvVector3(0, 1, 0), "ke", 1.0, "distance", 10.0}));
  EXPECT_EQ(halo->kc, KvVector3(0, 1, 0));
  EXPECT_EQ(halo->ke, 1.0);
  EXPECT_EQ(halo->distance, 10.0);

  KvDustInterior *dust =
      s.Make<KvDustInterior>("dust", List({"kaf", 0.5, "ke", KvVector3(1, 0, 0), "kr",
                                           KvVector3(0, 1, 0), "density", 2.0, "sampling", 2.5}));
  EXPECT_EQ(dust->kaf, 0.5);
  EXPECT_EQ(dust->ke, KvVector3(1, 0, 0));
  EXPECT_EQ(dust->kr, KvVector3(0, 1, 0));
  EXPECT_EQ(dust->density, 2.0);
  EXPECT_EQ(dust->samples, 2.5);
  EXPECT_EQ(dust->caching, 0);
  EXPECT_EQ(KvGetSubSamplingFlag(&s.scene), 0);
  dust = s.Make<KvDustInterior>(
      "dust", List({"shadow-caching", KvVector3(-1, -2, -3), KvVector3(1, 2, 3), "kaf", 0.25}));
  EXPECT_EQ(dust->caching, 1);
  EXPECT_EQ(dust->cacheMin, KvVector3(-1, -2, -3));
  EXPECT_EQ(dust->cacheMax, KvVector3(1, 2, 3));
  EXPECT_EQ(dust->kaf, 0.25);
  EXPECT_EQ(dust->cache, nullptr);  // made by Init
  EXPECT_EQ(KvGetSubSamplingFlag(&s.scene), 1);

  // The glow and emit store "sampling" truncated toward zero.
  KvGlowInterior *glow = s.Make<KvGlowInterior>(
      "glow", List({"ke", KvVector3(0, 0, 1), "kr", KvVector3(0.5, 0.5, 0.5), "density", 3.0,
                    "sampling", 2.9, "caching", KvVector3(0, 0, 0), KvVector3(1, 1, 1)}));
  EXPECT_EQ(glow->ke, KvVector3(0, 0, 1));
  EXPECT_EQ(glow->kr, KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(glow->density, 3.0);
  EXPECT_EQ(glow->samples, 2);
  EXPECT_EQ(glow->caching, 1);
  EXPECT_EQ(glow->cacheMax, KvVector3(1, 1, 1));
  KvEmitInterior *emit = s.Make<KvEmitInterior>(
      "emit", List({"kaf", 0.0, "kc", KvVector3(0, 1, 0), "density", 4.0, "sampling", 2.7}));
  EXPECT_EQ(emit->kaf, 0.0);
  EXPECT_EQ(emit->kc, KvVector3(0, 1, 0));
  EXPECT_EQ(emit->density, 4.0);
  EXPECT_EQ(emit->samples, 2);
  emit = s.Make<KvEmitInterior>("emit", List({"sampling", 2147483647.5}));
  EXPECT_EQ(emit->samples, 2147483647);
  EXPECT_TRUE(reports.empty());
}

// A rate that a medium truncates to a count of steps a unit and that
// truncates below 1 (0.05 steps a unit, made for a scene in kilometres, or a
// negative rate) is held at 1 with a level-0 warning naming the value given
// and the 1 used: a crossing of 2000 units then takes 2002 steps, and a
// "hyper"'s surface that casts the shadow is also seen.
TEST(InteriorFactory, RatesBelowOneAreHeldAtOne) {
  struct Case {
    const char *type;
    KvArgList sampling;
    const char *given;  // null: no warning
  };
  const Case cases[] = {
      {"hyper", List({"sampling", 0.05}), "0.05"},
      {"hyper", List({"sampling", 0.999, 4L}), "0.999"},
      {"hyper", List({"sampling", -3.5}), "-3.5"},
      {"hyper", List({"sampling", 1.0}), nullptr},
      {"glow", List({"sampling", 0.05}), "0.05"},
      {"glow", List({"sampling", 0.999}), "0.999"},
      {"glow", List({"sampling", -2.9}), "-2.9"},
      {"glow", List({"sampling", 1.0}), nullptr},
      {"emit", List({"sampling", 0.05}), "0.05"},
      {"emit", List({"sampling", 0.999}), "0.999"},
      {"emit", List({"sampling", -3.5}), "-3.5"},
      {"emit", List({"sampling", 1.9}), nullptr},
  };
  const KvVector3 a(-1000, 0.1, 0.2), b(1000, 0.1, 0.2), in(0.3, 0.5, 0.7);
  for (const Case &c : cases) {
    std::string type = c.type;
    SCOPED_TRACE(type + " " + (c.given ? c.given : "1"));
    RecordingScene s;
    long channel = s.scene.ChannelOpen(-1, KvVector3(1, 1, 1));
    KvArgList list = type == "hyper"  ? List({"density", 500.0})
                     : type == "glow" ? List({"kr", KvVector3(0, 0, 0)})
                                      : List({"kaf", 0.0});
    for (long i = 0; i < c.sampling.GetSize(); i++)
      list.Add(c.sampling.Get(i));
    KvInterior *medium = s.scene.GetInterior(s.scene.NewInterior(c.type, list));
    std::vector<std::string> warned;
    if (c.given)
      warned.push_back(std::string("value ") + c.given + " of \"sampling\" parameter clamped to 1");
    EXPECT_EQ(Messages(), warned);
    for (const Report &r : reports) {
      EXPECT_EQ(r.level, 0);
      EXPECT_EQ(r.location, "Kv" + std::string(1, char(type[0] - 32)) + type.substr(1) +
                                "InteriorFactory::Create()");
    }
    KvVector3 out;
    if (auto *h = dynamic_cast<KvHyperInterior *>(medium)) {
      EXPECT_EQ(h->samplingRate, 1);
      // A ball of radius 500 crossed from outside: its surface is seen
      // (black without a material) where its shadow falls.
      h->SetDensity(new RadialPattern(&s.scene));  // the scene owns it
      EXPECT_EQ(h->Volume(a, b, in, out, channel), KvVector3(0, 0, 0));
      EXPECT_EQ(h->Shadow(a, b, in, out, channel), KvVector3(0, 0, 0));
      continue;
    }
    // Each step evaluates the emitted colour's pattern once.
    ProbePattern *probe = new ProbePattern(&s.scene);  // the scene owns it
    const long steps = 2002;
    KvVector3 added = probe->color * 2000.0;  // the glow's, over its steps
    if (auto *g = dynamic_cast<KvGlowInterior *>(medium)) {
      EXPECT_EQ(g->samples, 1);
      g->SetKe(probe);
    } else if (auto *e = dynamic_cast<KvEmitInterior *>(medium)) {
      EXPECT_EQ(e->samples, 1);
      e->SetKc(probe);
      added = added * double(steps);  // every step adds the whole crossing's
    } else {
      ADD_FAILURE() << "no " << type << " made";
      continue;
    }
    medium->Volume(a, b, in, out, channel);
    EXPECT_EQ(probe->colorCalls, steps);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(out[k], in[k] + added[k], 1e-9 * added[k]) << k;
  }
}

// The media whose rate stays a float: a rate that is not positive (which
// would march no step through the medium yet leave its shadow, and make a
// cache step of 1 / 0) is held at 1; a small positive one is kept.
TEST(InteriorFactory, FloatRatesThatAreNotPositiveAreHeldAtOne) {
  struct Case {
    const char *type;
    double rate;
    double kept;
  };
  const Case cases[] = {{"dust", -3.5, 1.0}, {"dust", 0.0, 1.0}, {"dust", 0.05, 0.05},
                        {"cloud", -3.5, 1.0}, {"cloud", 0.0, 1.0}, {"cloud", 0.05, 0.05}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.rate));
    RecordingScene s;
    long channel = s.scene.ChannelOpen(-1, KvVector3(1, 1, 1));
    KvInterior *medium = s.scene.GetInterior(
        s.scene.NewInterior(c.type, List({"kaf", 1.0, "sampling", c.rate})));
    std::vector<std::string> warned;
    if (c.kept != c.rate)
      warned.push_back(KvFormatMessage("value %g of \"sampling\" parameter clamped to 1", c.rate));
    EXPECT_EQ(Messages(), warned);
    if (auto *d = dynamic_cast<KvDustInterior *>(medium)) {
      EXPECT_EQ(d->samples, c.kept);
      // Ten units of dust at density 1 and "kaf" 1 dim what lies behind.
      KvVector3 in(1, 1, 1), out;
      d->Volume(KvVector3(0, 0, 0), KvVector3(10, 0, 0), in, out, channel);
      EXPECT_LT(out[0], 0.01);
    } else if (auto *cl = dynamic_cast<KvCloudInterior *>(medium)) {
      EXPECT_EQ(cl->samplingRate, c.kept);
    } else {
      ADD_FAILURE() << "no " << c.type << " made";
    }
  }
}

TEST(InteriorFactory, PatternsComeByHandleAndKeepTheConstants) {
  RecordingScene s;
  KvPattern *pattern = new KvPattern(&s.scene);
  s.scene.GetInternal()->patterns.Add(pattern);
  s.scene.GetInternal()->patternTypes.Add("test");
  KvFogInterior *fog = s.Make<KvFogInterior>("fog", List({"kc", 0L, "density", 0L}));
  EXPECT_EQ(fog->kcPattern, pattern);
  EXPECT_EQ(fog->densityPattern, pattern);
  EXPECT_EQ(fog->kc, KvVector3(0, 0, 0));
  EXPECT_EQ(fog->density, 1.0);
  KvDustInterior *dust = s.Make<KvDustInterior>("dust", List({"ke", 0L, "kr", 0L}));
  EXPECT_EQ(dust->kePattern, pattern);
  EXPECT_EQ(dust->krPattern, pattern);
  EXPECT_EQ(dust->kr, KvVector3(1, 1, 1));
  KvGlowInterior *glow = s.Make<KvGlowInterior>("glow", List({"ke", 0L, "kr", 0L}));
  EXPECT_EQ(glow->kePattern, pattern);
  EXPECT_EQ(glow->krPattern, pattern);
  KvEmitInterior *emit = s.Make<KvEmitInterior>("emit", List({"kc", 0L}));
  EXPECT_EQ(emit->kcPattern, pattern);
  EXPECT_EQ(emit->kc, KvVector3(1, 1, 1));
  EXPECT_TRUE(reports.empty());
}

struct ErrorCase {
  const char *type;
  KvArgList list;
  std::vector<std::string> messages;
};

TEST(InteriorFactory, BadListsReportExactTextsAndGoOn) {
  const std::string id = "wrong type for parameter id";
  auto wrong = [](const char *name) {
    return std::string("wrong type for \"") + name + "\" parameter";
  };
  auto bad = [](long handle, const char *name) {
    return "bad pattern handle " + std::to_string(handle) + " for \"" + name + "\" parameter";
  };
  auto badValue = [](const char *name) {
    return std::string("bad value for \"") + name + "\" parameter";
  };
  std::vector<ErrorCase> cases = {
      {"standard", List({4L, "kaf", KvVector3(1, 1, 1)}), {id}},
      {"standard", List({"KAF", KvVector3(1, 1, 1)}), {"unknown parameter KAF\n", id}},
      {"standard", List({"kaf ", KvVector3(1, 1, 1)}), {"unknown parameter kaf \n", id}},
      {"standard", List({"kaf", 0.5}), {wrong("kaf"), id}},
      {"standard", List({"shadowing", 1L}), {wrong("shadowing"), id}},
      {"standard", List({"visibility", 1.0}), {wrong("visibility"), id}},
      // Only an int after the value belongs to "visibility".
      {"standard", List({"visibility", 2L, 0.5}), {id}},
      // A name that ends the list has no value.
      {"standard", List({"shadowing", 0.5, "visibility"}), {wrong("visibility")}},
      {"fog", List({"kc", 1.0}), {wrong("kc"), id}},
      {"fog", List({"kaf", 1L}), {wrong("kaf"), id}},
      // An int that is no pattern's handle is rejected and passed over.
      {"fog", List({"kc", 7L, "kaf", 0.5}), {bad(7, "kc")}},
      {"fog", List({"density", -1L}), {bad(-1, "density")}},
      {"fog", List({"density", "kc", KvVector3(1, 1, 1)}), {wrong("density")}},
      {"halo", List({"kc", 1.0}), {wrong("kc"), id}},
      {"halo", List({"ke", 2L}), {wrong("ke"), id}},
      {"halo", List({"distance", 1L}), {wrong("distance"), id}},
      {"halo", List({"kc"}), {wrong("kc")}},
      {"dust", List({"density", 1L}), {wrong("density"), id}},
      {"dust", List({"kaf", KvVector3(1, 1, 1)}), {wrong("kaf"), id}},
      {"dust", List({"sampling", 5L}), {wrong("sampling"), id}},
      {"dust", List({"ke", 0.5}), {wrong("ke"), id}},
      {"dust", List({"ke", 3L, "kr", -2L}), {bad(3, "ke"), bad(-2, "kr")}},
      // Both corners must be vectors; the rest is read as parameter ids.
      {"dust",
       List({"shadow-caching", KvVector3(0, 0, 0), 1.0}),
       {wrong("shadow-caching"), id, id}},
      {"dust", List({"shadow-caching", KvVector3(0, 0, 0)}), {wrong("shadow-caching"), id}},
      {"glow", List({"sampling", 6L}), {wrong("sampling"), id}},
      {"glow", List({"sampling", 1e10}), {badValue("sampling")}},
      {"glow", List({"density", 1L}), {wrong("density"), id}},
      {"glow", List({"kr", 9L}), {bad(9, "kr")}},
      {"glow",
       List({"caching", KvVector3(0, 0, 0), "x"}),
       {wrong("caching"), id, "unknown parameter x\n"}},
      {"emit", List({"sampling", 3L}), {wrong("sampling"), id}},
      {"emit", List({"sampling", -2147483649.0}), {badValue("sampling")}},
      {"emit", List({"sampling", 2147483648.0, "kaf", 0.5}), {badValue("sampling")}},
      {"emit", List({"sampling", 1e30}), {badValue("sampling")}},
      {"hyper", List({"sampling", -1e30}), {badValue("sampling")}},
      {"hyper", List({"sampling", 1e30, 4L, "density", 0.5}), {badValue("sampling")}},
      {"emit", List({"kc", 1L}), {bad(1, "kc")}},
      {"emit", List({"kaf", 1L}), {wrong("kaf"), id}},
      {"emit", List({"kc"}), {wrong("kc")}},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.type);
    RecordingScene s;
    long h = s.scene.NewInterior(c.type, c.list);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Messages(), c.messages);
    std::string type = c.type;
    std::string location =
        "Kv" + std::string(1, char(type[0] - 32)) + type.substr(1) + "InteriorFactory::Create()";
    for (const Report &r : reports)
      EXPECT_EQ(r.location, location);
  }
  // The values around the faults are still taken.
  RecordingScene s;
  KvFogInterior *fog = s.Make<KvFogInterior>("fog", List({"kc", 7L, "kaf", 0.5}));
  EXPECT_EQ(fog->kaf, KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(fog->kcPattern, nullptr);
  fog = s.Make<KvFogInterior>("fog", List({"density", "kc", KvVector3(1, 1, 1)}));
  EXPECT_EQ(fog->kc, KvVector3(1, 1, 1));
  KvDustInterior *dust =
      s.Make<KvDustInterior>("dust", List({"shadow-caching", KvVector3(0, 0, 0), 1.0}));
  EXPECT_EQ(dust->caching, 0);
  EXPECT_EQ(KvGetSubSamplingFlag(&s.scene), 0);
  KvEmitInterior *emit =
      s.Make<KvEmitInterior>("emit", List({"sampling", 2147483648.0, "kaf", 0.5}));
  EXPECT_EQ(emit->samples, 2);
  EXPECT_EQ(emit->kaf, 0.5);
}

TEST(InteriorFactory, VolumetricEngineFactoryReadsCaching) {
  RecordingScene s;
  EXPECT_EQ(s.scene.NewInterface("volumetric-engine", List({"caching", 1.5, "cache", 1L})), 2);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "wrong type for \"caching\" parameter", "wrong type for parameter id",
                            "unknown parameter cache\n", "wrong type for parameter id"}));
  for (const Report &r : reports)
    EXPECT_EQ(r.location, "KvVolumetricEngineInterfaceFactory::Create()");
}

TEST(InteriorFactory, DefaultHandlerEndsTheProcessWithTheMessage) {
  EXPECT_EXIT(
      {
        KvScene scene(1024);
        scene.NewInterior("standard", List({"kaf", 0.5}));
      },
      testing::ExitedWithCode(1),
      "Error \\(KvFault\\):\nKvStandardInteriorFactory::Create\\(\\)\n"
      "wrong type for \"kaf\" parameter");
}

TEST(InteriorBase, WithoutSceneNothingIsRegistered) {
  KvHaloInterior halo(nullptr);
  EXPECT_EQ(halo.scene, nullptr);
  EXPECT_EQ(halo.lcs, nullptr);
  EXPECT_EQ(halo.ilcs, nullptr);
  EXPECT_EQ(halo.lightSet, nullptr);
}

}  // namespace
