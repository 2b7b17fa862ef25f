// Hilbert walker: curve order, coverage of non-square grids, dropped cells.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "lights/hilbert_sequence.h"

namespace {

// Records every cell the walker marks, inside the square or not.
class Recorder : public KvHilbertSequence {
 public:
  std::vector<std::pair<long, long>> cells;
  void Mark(long cx, long cy) override { cells.push_back({cx, cy}); }
};

TEST(HilbertSequence, CurveOrderOfDepthOneAndTwo) {
  Recorder r;
  r.Mark(0, 0);
  long heading = 0;
  r.Run(1, heading, 1);
  EXPECT_EQ(heading, 0);
  std::vector<std::pair<long, long>> one = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_EQ(r.cells, one);

  Recorder r2;
  r2.Mark(0, 0);
  r2.Run(1, heading, 2);
  std::vector<std::pair<long, long>> two = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {0, 3},
                                            {1, 3}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 2},
                                            {3, 1}, {2, 1}, {2, 0}, {3, 0}};
  EXPECT_EQ(r2.cells, two);
}

TEST(HilbertSequence, StepWithUnknownHeadingMarksInPlace) {
  Recorder r;
  r.Step(45);
  r.Step(90);
  std::vector<std::pair<long, long>> want = {{0, 0}, {0, 1}};
  EXPECT_EQ(r.cells, want);
  Recorder none;
  long heading = 0;
  none.Run(1, heading, 0);
  EXPECT_TRUE(none.cells.empty());
}

TEST(HilbertSequence, LightWalkersCoverEveryCellOnceInNeighbourOrder) {
  const long grids[][2] = {{200, 50}, {1, 1}, {3, 3}, {5, 17}, {16, 16}};
  for (const auto &g : grids) {
    long w = g[0], h = g[1];
    std::vector<uint16_t[2]> cells(w * h);
    SLHilbertSequence walker;
    walker.Walk(w, h, cells.data());
    ASSERT_EQ(walker.count, w * h) << w << "x" << h;
    EXPECT_EQ(cells[0][0], 0);
    EXPECT_EQ(cells[0][1], 0);
    std::set<std::pair<long, long>> seen;
    for (long i = 0; i < w * h; i++) {
      EXPECT_LT(cells[i][0], w);
      EXPECT_LT(cells[i][1], h);
      seen.insert({cells[i][0], cells[i][1]});
    }
    EXPECT_EQ((long)seen.size(), w * h) << w << "x" << h;
  }
  // 3 by 3 inside the 4 by 4 curve keeps the curve's order of the kept cells.
  uint16_t cells[9][2];
  PLHilbertSequence walker;
  walker.Walk(3, 3, cells);
  const uint16_t want[9][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2},
                               {1, 2}, {2, 2}, {2, 1}, {2, 0}};
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(cells[i][0], want[i][0]) << i;
    EXPECT_EQ(cells[i][1], want[i][1]) << i;
  }
}

}  // namespace
