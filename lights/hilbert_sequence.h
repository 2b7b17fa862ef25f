// KvHilbertSequence: a turtle walker that visits the cells of a 2^k by 2^k
// square along a Hilbert curve, reporting every cell it enters to Mark().
// The light subclasses record the cells that fall inside their grid.
#ifndef VADODURIV_LIGHTS_HILBERT_SEQUENCE_H
#define VADODURIV_LIGHTS_HILBERT_SEQUENCE_H

#include <cstdint>

class KvHilbertSequence {
 public:
  long x = 0;
  long y = 0;

  virtual ~KvHilbertSequence() {}
  virtual void Mark(long x, long y) = 0;

  // Moves the cursor one cell along the heading (degrees) and marks it; an
  // unknown heading marks the current cell again.
  void Step(long heading);
  // Curve of the given depth; turn is +1 or -1, heading is kept in [0, 360).
  void Run(long turn, long &heading, long depth);
};

// Smallest k >= 0 with 2^k >= n.
long KvHilbertLevel(long n);

// Cell recorder shared by the light walkers: cells inside width x height are
// appended to a caller-owned array of (x, y) pairs of width * height entries.
class KvHilbertCellList : public KvHilbertSequence {
 public:
  long width = 0;
  long height = 0;
  uint16_t (*cells)[2] = nullptr;
  long count = 0;

  ~KvHilbertCellList() override {}
  void Mark(long cx, long cy) override;
  // Walks the whole grid from (0, 0): resets the cursor and the count, marks
  // (0, 0) and runs the curve at the level that covers the grid.
  void Walk(long w, long h, uint16_t (*out)[2]);
};

class PLHilbertSequence : public KvHilbertCellList {};
class CLHilbertSequence : public KvHilbertCellList {};
class SLHilbertSequence : public KvHilbertCellList {};
class SCLHilbertSequence : public KvHilbertCellList {};
class SDLHilbertSequence : public KvHilbertCellList {};

#endif
