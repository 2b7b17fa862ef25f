// The order of an imager chain in a real render: each stage hands a call to
// its inner stage first, so a file stage shows only the work of the stages
// inside it.  The chain of the example under "Imagers" in docs/reference.md,
// built call for call as that script reads, writes a blurred file; built the
// other way round (the savers inside "dof") it writes the file of a render
// without "dof", and the render says so once.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/transform.h"
#include "foundation/vector.h"
#include "image_test_util.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/reports.h"

namespace {

using kvtest::List;

const std::string kWarningEnd =
    "\" works after the files are written: pass it as \"imager\" to the \"saver\" or "
    "\"tga-saver\" instead";

// The scene of the reference's example: a lamp, a sky and three red balls,
// the middle one at the image centre.
void BuildBalls(KvScene &s) {
  long lamp = s.NewLight("point", List({"position", KvVector3(-4.0, -6.0, 8.0), "color",
                                        KvVector3(500.0, 500.0, 500.0)}));
  s.LightOn(lamp);
  long red =
      s.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.1, 0.1), "kd", 0.7, "km", 0.03}));
  long sky = s.NewMaterial("diffuse", List({"ka", KvVector3(0.5, 0.5, 0.55), "empty"}));
  s.MaterialBegin(sky);
  s.AddObject(s.NewObject("sphere", List({"radius", 50.0})));
  s.MaterialEnd();
  s.MaterialBegin(red);
  const double places[][2] = {{-1.5, -2.5}, {0.0, 0.0}, {1.5, 4.0}};
  for (const auto &p : places) {
    KvTransform at;
    at.Translation(KvVector3(p[0], p[1], 1.0));
    s.TransformBegin(at);
    s.AddObject(s.NewObject("sphere", List({"radius", 1.0})));
    s.TransformEnd();
  }
  s.MaterialEnd();
}

struct Render {
  std::vector<unsigned char> kvt;
  std::string err;
};

// Renders the balls at 64 x 48 through the chain that `chain` builds from
// the two file names and returns (it gives the handle for imagerBegin).
Render RenderBalls(const std::function<long(KvScene &, const char *, const char *)> &chain) {
  ScratchFile kvt("chain_order.kvt"), tga("chain_order.tga");
  Render r;
  {
    KvScene s(1024);
    BuildBalls(s);
    s.ImagerBegin(chain(s, kvt.name.c_str(), tga.name.c_str()));
    long cam = s.NewCamera(
        "pinhole", List({"eye", KvVector3(0.0, -8.0, 2.0), "aim", KvVector3(0.0, 0.0, 1.0)}));
    s.ImagerEnd();
    testing::internal::CaptureStderr();
    s.Render(cam, 64, 48, 0, 0, 1, 1);
    r.err = testing::internal::GetCapturedStderr();
    KvDeleteCameras(&s);
  }
  r.kvt = ReadBytes(kvt.name);
  return r;
}

long Count(const std::string &text, const std::string &part) {
  long n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

// The two file stages of every chain here: the KVT saver inside the TGA
// saver; returns the TGA saver.
long Savers(KvScene &s, const char *kvt, const char *tga, long inner) {
  KvArgList k = List({"file", kvt});
  if (inner >= 0)
    k = List({"file", kvt, "imager", inner});
  long saver = s.NewImager("saver", k);
  return s.NewImager("tga-saver", List({"file", tga, "alpha", 0L, "imager", saver}));
}

}  // namespace

TEST(ImagerChainOrder, TheReferenceExampleBlursTheFileAndTheReversedChainDoesNot) {
  const Render plain = RenderBalls(
      [](KvScene &s, const char *kvt, const char *tga) { return Savers(s, kvt, tga, -1); });
  ASSERT_FALSE(plain.kvt.empty());
  EXPECT_EQ(0, Count(plain.err, kWarningEnd));
  // Focus: the ball at the centre (the example's default), nearer, further.
  for (double focus : {-1.0, 4.0, 12.0}) {
    SCOPED_TRACE(focus);
    // As the reference's script reads: dof, then the saver with "imager"
    // dof, then the TGA saver with "imager" the saver, given to imagerBegin.
    const Render example = RenderBalls([focus](KvScene &s, const char *kvt, const char *tga) {
      long dof = s.NewImager("dof", List({"radius", 0.02, "depth", focus}));
      long saver = s.NewImager("saver", List({"file", kvt, "imager", dof}));
      return s.NewImager("tga-saver", List({"file", tga, "alpha", 0L, "imager", saver}));
    });
    ASSERT_EQ(plain.kvt.size(), example.kvt.size());
    EXPECT_NE(plain.kvt, example.kvt) << "the dof inside the savers changes the file";
    EXPECT_EQ(0, Count(example.err, kWarningEnd));

    // The savers passed as "imager" to the dof, imagerBegin(dof).
    const Render reversed = RenderBalls([focus](KvScene &s, const char *kvt, const char *tga) {
      return s.NewImager("dof",
                         List({"radius", 0.02, "depth", focus, "imager", Savers(s, kvt, tga, -1)}));
    });
    EXPECT_EQ(plain.kvt, reversed.kvt) << "the dof outside the savers works after they wrote";
    EXPECT_EQ(1, Count(reversed.err, "\"dof" + kWarningEnd)) << reversed.err;
  }
}

TEST(ImagerChainOrder, OneWarningOnlyForFinishingWorkOutsideEveryFileStage) {
  struct Case {
    const char *what;
    std::function<long(KvScene &, const char *, const char *)> chain;
    const char *warned;  // the stage named, or null
  };
  auto around = [](const char *type) {
    return [type](KvScene &s, const char *kvt, const char *tga) {
      return s.NewImager(type, List({"imager", Savers(s, kvt, tga, -1)}));
    };
  };
  const Case cases[] = {
      {"glitter outside", around("glitter"), "glitter"},
      {"smooth outside", around("smooth"), "smooth"},
      // The exposure and the grain reach the samples before the files are
      // written whole; "pipe" does nothing.
      {"film outside", around("film"), nullptr},
      {"pipe outside", around("pipe"), nullptr},
      // The outermost of two such stages is named, once.
      {"smooth round dof round the savers",
       [](KvScene &s, const char *kvt, const char *tga) {
         long dof = s.NewImager("dof", List({"imager", Savers(s, kvt, tga, -1)}));
         return s.NewImager("smooth", List({"imager", dof}));
       },
       "smooth"},
      // Behind a pipe the dof is still outside every file stage.
      {"pipe round dof round the savers",
       [](KvScene &s, const char *kvt, const char *tga) {
         long dof = s.NewImager("dof", List({"imager", Savers(s, kvt, tga, -1)}));
         return s.NewImager("pipe", List({"imager", dof}));
       },
       "dof"},
      // Between the two savers the dof shows in the TGA file.
      {"dof between the savers",
       [](KvScene &s, const char *kvt, const char *tga) {
         long saver = s.NewImager("saver", List({"file", kvt}));
         long dof = s.NewImager("dof", List({"imager", saver}));
         return s.NewImager("tga-saver", List({"file", tga, "alpha", 0L, "imager", dof}));
       },
       nullptr},
      // No file stage at all: nothing is written, and nothing is said.
      {"dof alone",
       [](KvScene &s, const char *, const char *) { return s.NewImager("dof", KvArgList()); },
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Render r = RenderBalls(c.chain);
    EXPECT_EQ(c.warned ? 1 : 0, Count(r.err, kWarningEnd)) << r.err;
    if (c.warned)
      EXPECT_EQ(1, Count(r.err, "\"" + std::string(c.warned) + kWarningEnd)) << r.err;
  }
}
