// Irradiance octree: placement, lazy split, ordered search, file round trip
// and refusal of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

#include "gi/loose_octree.h"
#include "gi/rad_tree.h"
#include "gi_fixture.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_files.h"

using gitest::TempPath;

namespace {

KvRadSample Sample(double x, double y, double z, float radius, long depth = 0,
                   float weight = 1.0f) {
  KvRadSample s;
  s.position = KvVector3(x, y, z);
  s.normal = KvVector3(0, 0, 1);
  s.irradiance = KvVector3(x, y, z);
  s.radius = radius;
  s.invRadius = 1.0f / radius;
  s.depth = depth;
  s.weight = weight;
  return s;
}

KvRadTree *Root() { return new KvRadTree(KvVector3(0, 0, 0), KvVector3(8, 8, 8), 20); }

long ListLength(const KvRadSample *s) {
  long n = 0;
  for (; s; s = s->next)
    n++;
  return n;
}

TEST(RadTree, SplitsOnlyWhenCapacityMoversAccumulate) {
  KvRadTree *tree = Root();
  // A cube larger than an eighth of the root's cell never moves.
  tree->Insert(Sample(4, 4, 4, 3.0f));
  for (int i = 0; i < 19; i++)
    tree->Insert(Sample(1 + 0.01 * i, 1, 1, 0.1f));
  EXPECT_EQ(tree->children, nullptr);
  EXPECT_EQ(tree->keptCount, 1);
  EXPECT_EQ(tree->sampleCount, 20);
  tree->Insert(Sample(6, 6, 6, 0.1f));  // the twentieth mover
  ASSERT_NE(tree->children, nullptr);
  EXPECT_EQ(tree->sampleCount, 1);
  EXPECT_EQ(tree->samples->radius, 3.0f);
  EXPECT_EQ(ListLength(tree->children[7].samples), 1);  // (6, 6, 6): upper on every axis
  // A point on the centre plane belongs to the upper half.
  long before = ListLength(tree->children[4].samples);
  tree->Insert(Sample(4, 1, 1, 0.1f));
  EXPECT_EQ(ListLength(tree->children[4].samples), before + 1);
  delete tree;
}

TEST(RadTree, SearchFiltersByCoverageDepthAndWeight) {
  KvRadTree tree(KvVector3(0, 0, 0), KvVector3(8, 8, 8), 20);
  tree.Insert(Sample(1, 1, 1, 0.5f, 0, 1.0f));
  tree.Insert(Sample(1.8, 1, 1, 0.5f, 0, 1.0f));  // within r but its radius misses p
  tree.Insert(Sample(1.1, 1, 1, 0.5f, 1, 1.0f));  // deeper bounce
  tree.Insert(Sample(1.2, 1, 1, 0.5f, 0, 0.5f));  // lighter path
  KvVector3 p(1, 1, 1);
  KvPointerArray<KvRadSample *> out;
  tree.Search(p, 1.0, 0, 1.0, out, 0);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_EQ(out[0]->position.x, 1.0);
  out.SetSize(0);
  tree.Search(p, 1.0, 0, 1.0, out, 1);
  EXPECT_EQ(out.GetSize(), 2);
  out.SetSize(0);
  tree.Search(p, 1.0, 1, 0.5, out, 1);
  EXPECT_EQ(out.GetSize(), 4);
  // The list is (d0 w1), (d0 w1), (d1 w1), (d0 w0.5): a depth-0 search stops
  // at the deeper sample and never sees the last one.
  out.SetSize(0);
  tree.Search(p, 1.0, 0, 0.5, out, 1);
  EXPECT_EQ(out.GetSize(), 2);
  // Weights down to weight - 1e-8 qualify.
  out.SetSize(0);
  tree.Search(p, 1.0, 1, 0.5 + 5e-9, out, 1);
  EXPECT_EQ(out.GetSize(), 4);
  out.SetSize(0);
  tree.Search(p, 1.0, 1, 0.5 + 2e-8, out, 1);
  EXPECT_EQ(out.GetSize(), 3);
}

std::string Slurp(const char *path) {
  std::string s;
  FILE *f = std::fopen(path, "r");
  if (!f)
    return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    s.append(buf, n);
  std::fclose(f);
  return s;
}

std::string TempPath(const char *name) {
  return kvtest::RemovedAtExit(std::string(VADODURIV_TEST_BINARY_DIR) + "/test-tmp/" + name);
}

TEST(RadTree, FileRoundTripKeepsStructureAndOrder) {
  std::string path = TempPath("radtree_roundtrip.txt");
  KvRadTree empty(KvVector3(0, 0, 0), KvVector3(1, 2, 3), 20);
  ASSERT_TRUE(empty.Save(path.c_str()));
  EXPECT_EQ(Slurp(path.c_str()), "20\n0\n0\n0 0 0\n1 2 3\n0\n0\n");

  KvRadTree *tree = Root();
  tree->Insert(Sample(4, 4, 4, 3.0f));
  for (int i = 0; i < 40; i++)
    tree->Insert(Sample(1 + 0.1 * i, 1 + 0.05 * i, 2, 0.1f, i % 3, 1.0f - 0.01f * i));
  ASSERT_TRUE(tree->Save(path.c_str()));
  KvRadTree loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  ASSERT_TRUE(loaded.Save(TempPath("radtree_roundtrip2.txt").c_str()));
  EXPECT_EQ(Slurp(path.c_str()), Slurp(TempPath("radtree_roundtrip2.txt").c_str()));
  EXPECT_EQ(loaded.capacity, 20);
  ASSERT_NE(loaded.children, nullptr);
  EXPECT_FLOAT_EQ(loaded.samples->invRadius, 1.0f / 3.0f);
  delete tree;
  EXPECT_FALSE(loaded.Load(TempPath("no/such/file").c_str()));
}

// A cache file that cannot be written whole (past the file size limit) is
// removed, a new one or one from before alike, and the save fails.
TEST(RadTree, FileThatCannotBeWrittenWholeIsRemoved) {
  std::string path = TempPath("radtree_limited.txt");
  KvRadTree *tree = Root();
  for (int i = 0; i < 400; i++)
    tree->Insert(Sample(1 + 0.01 * i, 1 + 0.005 * i, 2, 0.1f, i % 3, 1.0f - 0.001f * i));
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier);
    if (earlier)
      std::fclose(std::fopen(path.c_str(), "w"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(tree->Save(path.c_str()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
  }
  ASSERT_TRUE(tree->Save(path.c_str()));
  EXPECT_GT(Slurp(path.c_str()).size(), 4096u);
  delete tree;
}

// A cache written by a program in a comma-decimal locale loads in one in
// the C locale, and the reverse, with the C locale's bytes and values.
TEST(RadTree, FilesReadBackInTheOtherLocale) {
  KV_NEED_COMMA_LOCALE(comma);
  KvRadTree *tree = Root();
  for (int i = 0; i < 30; i++)
    tree->Insert(Sample(1 + 0.1 * i, 1.5, 2.25 + 0.125 * i, 0.3f, i % 2, 0.75f));
  const std::string reference = TempPath("radtree_locale_reference.txt");
  ASSERT_TRUE(tree->Save(reference.c_str()));
  const std::string text = Slurp(reference.c_str());
  ASSERT_NE(text.find("\n0.3\n"), std::string::npos);
  const std::string path = TempPath("radtree_locale.txt");
  const std::string again = TempPath("radtree_locale_again.txt");
  const struct {
    std::string writer, reader;
  } directions[] = {{comma, "C"}, {"C", comma}};
  for (const auto &d : directions) {
    SCOPED_TRACE("written in " + d.writer + ", read in " + d.reader);
    {
      kvtest::ProcessLocale locale(d.writer);
      ASSERT_TRUE(tree->Save(path.c_str()));
    }
    EXPECT_EQ(Slurp(path.c_str()), text);
    KvRadTree loaded;
    {
      kvtest::ProcessLocale locale(d.reader);
      ASSERT_TRUE(loaded.Load(path.c_str()));
    }
    ASSERT_TRUE(loaded.Save(again.c_str()));
    EXPECT_EQ(Slurp(again.c_str()), text);
  }
  delete tree;
}

long TreeDepth(const KvRadTree &n) {
  long d = 0;
  if (n.children)
    for (int i = 0; i < 8; i++)
      d = std::max(d, 1 + TreeDepth(n.children[i]));
  return d;
}

// Coincident samples whose cubes are points, or nearly so, fit every child
// down to any depth: the cutting ends at a cell one ulp wide or at the
// deepest level, every sample is found, and the tree is one a file can
// hold.
TEST(RadTree, CoincidentSamplesEndTheCuttingAndRoundTrip) {
  for (float radius : {0.0f, 1e-30f}) {
    KvRadTree *tree = Root();
    for (int i = 0; i < 30; i++)
      tree->Insert(Sample(3.3, 1.7, 5.1, radius));
    EXPECT_GT(TreeDepth(*tree), 0);
    EXPECT_LE(TreeDepth(*tree), KvLooseOctreeMaxDepth);
    KvPointerArray<KvRadSample *> out;
    tree->Search(KvVector3(3.3, 1.7, 5.1), 0.01, 0, 1.0, out, 1);
    EXPECT_EQ(out.GetSize(), 30) << radius;
    if (radius > 0.0f) {
      std::string path = TempPath("radtree_coincident.txt");
      ASSERT_TRUE(tree->Save(path.c_str()));
      KvRadTree loaded;
      ASSERT_TRUE(loaded.Load(path.c_str()));
      EXPECT_EQ(TreeDepth(loaded), TreeDepth(*tree));
      // A loaded tree takes further samples the same way.
      loaded.Insert(Sample(3.3, 1.7, 5.1, radius));
      out.SetSize(0);
      loaded.Search(KvVector3(3.3, 1.7, 5.1), 0.01, 0, 1.0, out, 1);
      EXPECT_EQ(out.GetSize(), 31);
    }
    delete tree;
  }
}

TEST(RadTree, DamagedFilesFailAndLeaveTheNodeEmpty) {
  std::string deep;
  for (int i = 0; i < 200; i++)
    deep += "1 0 0 0 0 0 1 1 1 0 1\n";
  const char *cases[] = {
      "",                                       // nothing at all
      "20\n0\n0\n0 0 0\n1 1 1\n1\n1\n0 0 0\n",  // truncated inside a sample
      "20\n0\n0\n0 0 0\n1 1 1\n1\n1\n",         // stale list flag at the end
      "20\n0\n0\n0 0 0\n1 1 1\n1\n1\n0 0 0\n0 0 1\n1 1 1\n0\n0\n1\n0\n0\n",    // zero radius
      "20\n0\n0\n0 0 0\n1 1 1\n1\n1\n0 0 0\n0 0 1\n1 1 1\n-2\n0\n1\n0\n0\n",   // negative radius
      "20\n0\n0\n0 0 0\n1 1 1\n1\n1\n0 0 0\n0 0 1\nnan 1 1\n1\n0\n1\n0\n0\n",  // not a number
      "20\n-5\n0\n0 0 0\n1 1 1\n0\n0\n",                                       // negative count
      "20\n9223372036854775807\n0\n0 0 0\n1 1 1\n0\n0\n",  // count that overflows on the next
                                                           // sample
      "20\n2147483648\n0\n0 0 0\n1 1 1\n0\n0\n",           // count beyond 4 bytes
      "20\n0\n2147483648\n0 0 0\n1 1 1\n0\n0\n",
      "2147483648\n0\n0\n0 0 0\n1 1 1\n0\n0\n",
      "20\n0\n0\n0 0 0\n1 1 1\n0\n1\n",  // children announced, none there
      "x\n",
  };
  std::string path = TempPath("radtree_bad.txt");
  auto check = [&](const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    KvRadTree node(KvVector3(), KvVector3(), 0);
    EXPECT_FALSE(node.Load(path.c_str())) << text;
    EXPECT_EQ(node.samples, nullptr);
    EXPECT_EQ(node.children, nullptr);
    EXPECT_EQ(node.capacity, 0);
  };
  for (const char *c : cases)
    check(c);
  // Nesting beyond the bound is refused instead of recursing on.
  std::string nested;
  for (int i = 0; i < 200; i++)
    nested += "20\n0\n0\n0 0 0\n1 1 1\n0\n1\n";
  check(nested);
}

TEST(RadTree, FailedLoadRootStillCachesWithoutPruning) {
  KvRadTree root(KvVector3(), KvVector3(), 0);
  root.Insert(Sample(1, 1, 1, 0.5f));
  ASSERT_NE(root.children, nullptr);
  root.Insert(Sample(2, 2, 2, 0.5f));
  EXPECT_EQ(root.sampleCount, 2);
  KvPointerArray<KvRadSample *> out;
  root.Search(KvVector3(2, 2, 2), 1.0, 0, 1.0, out, 0);
  EXPECT_EQ(out.GetSize(), 1);
}

}  // namespace
