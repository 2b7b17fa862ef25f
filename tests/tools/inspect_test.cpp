// kvtinfo and kvtpick: header and pixel values of KVT files.
#include <cstdio>

#include <gtest/gtest.h>

#include "tool_test_util.h"

namespace {

std::string Format(const char *format, double a, double b = 0, double c = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

TEST(KvtInfo, PrintsSizeAndChannelsButNoNamedChannels) {
  std::string name = Scratch("info.kvt");
  SaveKvt(name, MakeImage(7, 3, 1, 1, 0), 1);
  ToolRun r = RunTool("kvtinfo", {"-i" + name});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Intro("KVT Infoer") +
                       "width  = 7\nheight = 3\nchannels:\ncolor  = yes\nalpha  = yes\n"
                       "depth  = no\n");
  EXPECT_EQ(r.out, "");

  SaveKvt(name, MakeImage(60, 1, 0, 0, 1));
  r = RunTool("kvtinfo", {"-i" + name});
  EXPECT_EQ(r.err, Intro("KVT Infoer") +
                       "width  = 60\nheight = 1\nchannels:\ncolor  = no\nalpha  = no\n"
                       "depth  = yes\n");
  unlink(name.c_str());
}

// The answer goes to stdout, where a pipe gets it; stderr keeps the banner.
TEST(KvtPick, PrintsThePlanesOfOnePixelInOrderOnStdout) {
  // 60 x 55 spans four tiles; the picked pixel lies in the last one.
  std::string name = Scratch("pick.kvt");
  Image im = MakeImage(60, 55, 1, 0, 1);
  im.At(57, 52).color = KvVector3(0.5, 0.25, 2.0);
  im.At(57, 52).depth = 12.75;
  SaveKvt(name, im, 1);
  const Image back = LoadKvt(name);
  const KvVector3 c = back.At(57, 52).color;
  ToolRun r = RunTool("kvtpick", {"-i" + name, "-x57", "-y52"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Format("color = (%g, %g, %g)\n", c.x, c.y, c.z) + "depth = 12.75\n");
  EXPECT_EQ(r.err, Intro("KVT Picker"));

  // All three planes.
  Image full = MakeImage(1, 1, 1, 1, 1);
  full.pixels[0] = {KvVector3(), 0.5, -3.0};
  SaveKvt(name, full);
  r = RunTool("kvtpick", {"-i" + name});
  EXPECT_EQ(r.out, "color = (0, 0, 0)\nalpha = 0.5\ndepth = -3\n");
  EXPECT_EQ(r.err, Intro("KVT Picker"));
  unlink(name.c_str());
}

// A point outside the image is said to be so, with the image's size; the
// file itself is not called unreadable.
TEST(KvtPick, PointOutsideTheImageIsNamedWithTheImageSize) {
  std::string name = Scratch("pick_outside.kvt");
  SaveKvt(name, MakeImage(4, 3, 0, 1, 0));
  const struct {
    std::vector<std::string> args;
    const char *point;
  } cases[] = {{{"-x4"}, "(4, 0)"},
               {{"-y3"}, "(0, 3)"},
               {{"-x-1", "-y2"}, "(-1, 2)"},
               {{"-x3", "-y-5"}, "(3, -5)"},
               {{"-x9223372036854775807"}, "(9223372036854775807, 0)"}};
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-i" + name};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun r = RunTool("kvtpick", args);
    EXPECT_EQ(r.status, 1) << c.point;
    EXPECT_EQ(r.err, Intro("KVT Picker") + "unable to load \"" + name + "\" at point " + c.point +
                         ": outside the image of 4 x 3 pixels\n");
    EXPECT_EQ(r.out, "");
  }
  // The last pixel is inside.
  ToolRun r = RunTool("kvtpick", {"-i" + name, "-x3", "-y2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "alpha = 0\n");
  unlink(name.c_str());
}

}  // namespace
