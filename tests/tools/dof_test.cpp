// kvtdof: depth of field by the depth channel.
#include <cstdio>
#include <ctime>

#include <gtest/gtest.h>

#include "tool_test_util.h"

namespace {

struct DofFiles {
  std::string in = Scratch("dof_in.kvt"), out = Scratch("dof_out.kvt");
  ~DofFiles() {
    unlink(in.c_str());
    unlink(out.c_str());
  }
};

// A 4 x 2 image in focus at depth 1 with alpha i / 8 at pixel i; with
// -r1 the aperture is 4 pixels, so a depth z gives c = 4 |z - 1|.
Image FocusedImage() {
  Image im = MakeImage(4, 2, 1, 1, 1);
  for (long i = 0; i < 8; i++)
    im.pixels[i] = {KvVector3(i / 8.0, 0.5, 0.25), i / 8.0, 1.0};
  return im;
}

TEST(KvtDof, PairsExchangeOnlyWithinBothReaches) {
  DofFiles f;
  struct Case {
    double z;  // depth of pixels (0, 0) and (3, 1), distance 3.16
    std::vector<std::string> extra;
    bool exchange;
  } cases[] = {
      {1.625, {}, true},        // c = 2.5: reach 3.5
      {1.75, {}, false},        // c = 3: reach 3 exactly
      {1.625, {"-m2"}, false},  // the mask limits c to 2
      {0.375, {}, true},        // in front of the focus alike
  };
  for (const Case &c : cases) {
    Image im = FocusedImage();
    im.At(0, 0).depth = c.z;
    im.At(3, 1).depth = c.z;
    SaveKvt(f.in, im);
    std::vector<std::string> args = {"-i" + f.in, "-o" + f.out, "-d1", "-r1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ToolRun r = RunTool("kvtdof", args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Image res = LoadKvt(f.out);
    EXPECT_EQ(res.depth, 0);
    const double a = 0.0, b = 7 / 8.0;
    // An exchanging pixel counts itself twice and its partner once.
    EXPECT_FLOAT_EQ(res.At(0, 0).alpha, c.exchange ? (2 * a + b) / 3 : a) << c.z;
    EXPECT_FLOAT_EQ(res.At(3, 1).alpha, c.exchange ? (2 * b + a) / 3 : b) << c.z;
    EXPECT_NEAR(res.At(0, 0).color.x, c.exchange ? (2 * a + b) / 3 : a, 0.004) << c.z;
    // In-focus pixels keep their own values even next to blurred ones.
    for (long i = 1; i < 7; i++)
      EXPECT_FLOAT_EQ(res.pixels[i].alpha, i / 8.0) << c.z;
  }
}

TEST(KvtDof, NeighboursOutOfFocusAreAveraged) {
  DofFiles f;
  Image im = MakeImage(3, 1, 0, 1, 1);
  im.pixels[0] = {KvVector3(), 0.0, 2.0};  // c = 3 |2 - 1| = 3
  im.pixels[1] = {KvVector3(), 0.3, 2.0};
  im.pixels[2] = {KvVector3(), 0.9, 1.0};  // in focus
  SaveKvt(f.in, im);
  ASSERT_EQ(RunTool("kvtdof", {"-i" + f.in, "-o" + f.out, "-r1"}).status, 0);
  const Image res = LoadKvt(f.out);
  EXPECT_EQ(res.color, 0);
  EXPECT_FLOAT_EQ(res.pixels[0].alpha, (0.0 + 0.0 + 0.3) / 3);
  EXPECT_FLOAT_EQ(res.pixels[1].alpha, (0.3 + 0.3 + 0.0) / 3);
  EXPECT_FLOAT_EQ(res.pixels[2].alpha, 0.9);
}

TEST(KvtDof, ZeroRadiusAndDefaults) {
  DofFiles f;
  Image im = MakeImage(100, 2, 1, 1, 1);
  for (long i = 0; i < 200; i++)
    im.pixels[i] = {KvVector3((i % 10) / 10.0, 0.2, 0.3), (i % 5) / 5.0, 1.0 + (i % 4)};
  SaveKvt(f.in, im);
  const Image src = LoadKvt(f.in);
  ASSERT_EQ(RunTool("kvtdof", {"-i" + f.in, "-o" + f.out, "-r0", "-d3"}).status, 0);
  const Image same = LoadKvt(f.out);
  for (long i = 0; i < 200; i++) {
    EXPECT_NEAR(same.pixels[i].color.x, src.pixels[i].color.x, 1e-6) << i;
    EXPECT_FLOAT_EQ(same.pixels[i].alpha, src.pixels[i].alpha) << i;
  }
  // Only input and output given: depth 1, radius 0.01 (1 pixel here), mask 20.
  ASSERT_EQ(RunTool("kvtdof", {"-i" + f.in, "-o" + f.out}).status, 0);
  const std::string byDefault = ReadText(f.out);
  ASSERT_EQ(RunTool("kvtdof", {"-i" + f.in, "-o" + f.out, "-d1", "-r0.01", "-m20"}).status, 0);
  EXPECT_EQ(ReadText(f.out), byDefault);
  EXPECT_NE(LoadKvt(f.out).pixels[1].alpha, src.pixels[1].alpha);
}

TEST(KvtDof, PassTexts) {
  DofFiles f;
  Image im = MakeImage(2, 3, 1, 0, 1);
  SaveKvt(f.in, im);
  ToolRun r = RunTool("kvtdof", {"-i" + f.in, "-o" + f.out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(WithoutRowProgress(r.err),
            Intro("KVT Depth of Field Filter") + "Color pass:\n\rrow 3 / 3\n\n");
  EXPECT_EQ(LoadKvt(f.out).alpha, 0);

  SaveKvt(f.in, MakeImage(2, 3, 1, 1, 1));
  r = RunTool("kvtdof", {"-i" + f.in, "-o" + f.out});
  EXPECT_EQ(WithoutRowProgress(r.err),
            Intro("KVT Depth of Field Filter") +
                "Color pass:\n\rrow 3 / 3\n\nAlpha pass:\n\rrow 3 / 3\n\n");
}

TEST(KvtDof, RefusedInputs) {
  DofFiles f;
  SaveKvt(f.in, MakeImage(2, 2, 1, 1, 0));
  ToolRun r = RunTool("kvtdof", {"-i" + f.in, "-o" + f.out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Intro("KVT Depth of Field Filter") + "\"" + f.in +
                       "\" does not contain a depth channel\n");
  EXPECT_FALSE(Exists(f.out));

  SaveKvt(f.in, MakeImage(2, 2, 1, 1, 1));
  const std::vector<std::vector<std::string>> bad = {{"-d0"},   {"-d-2"},   {"-dnan"},
                                                     {"-dinf"}, {"-r-0.5"}, {"-rinf"},
                                                     {"-m-1"},  {"-m65536"}};
  for (const auto &extra : bad) {
    r = RunTool("kvtdof", {"-i" + f.in, "-o" + f.out, extra[0]});
    EXPECT_EQ(r.status, 1) << extra[0];
    EXPECT_NE(r.err.find("is not valid"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(f.out)) << extra[0];
  }
}

}  // namespace

namespace {

TEST(KvtDof, ProgressLinesCountRowsOfTheHeight) {
  // Every pixel far out of focus: each window is the full mask, which
  // keeps the run long enough for progress lines.
  DofFiles f;
  Image im = MakeImage(300, 200, 1, 0, 1);
  for (Pixel &p : im.pixels)
    p.depth = 5.0;
  SaveKvt(f.in, im);
  const time_t start = time(nullptr);
  ToolRun r = RunTool("kvtdof", {"-i" + f.in, "-o" + f.out, "-r1"});
  const double seconds = difftime(time(nullptr), start);
  ASSERT_EQ(r.status, 0);
  const std::string head = Intro("KVT Depth of Field Filter") + "Color pass:\n";
  const std::string tail = "\rrow 200 / 200\n\n";
  ASSERT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
  ASSERT_EQ(r.err.compare(r.err.size() - tail.size(), tail.size(), tail), 0);
  std::string middle = r.err.substr(head.size(), r.err.size() - head.size() - tail.size());
  long lines = 0, lastRow = 0;
  const std::string clear = "\r                \r\rrow ";
  while (!middle.empty()) {
    ASSERT_EQ(middle.compare(0, clear.size(), clear), 0) << middle;
    long row = 0, height = 0;
    int used = 0;
    ASSERT_EQ(sscanf(middle.c_str() + clear.size(), "%ld / %ld%n", &row, &height, &used), 2);
    EXPECT_EQ(height, 200);
    EXPECT_GT(row, lastRow);
    EXPECT_LE(row, 200);
    lastRow = row;
    lines++;
    middle.erase(0, clear.size() + used);
  }
  // At most one line a second (the run's whole seconds bound the count).
  EXPECT_LE(lines, seconds + 1);
  if (seconds >= 2) {
    EXPECT_GE(lines, 1);
  }
  std::printf("kvtdof took about %.0f s, %ld progress lines\n", seconds, lines);
}

}  // namespace
