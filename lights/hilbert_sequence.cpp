// Hilbert-curve cell walker and the cell recorder of the lights.
#include "lights/hilbert_sequence.h"

#include "foundation/poll.h"

static long NormalizeHeading(long h) {
  if (h < 0)
    h += 360;
  else if (h >= 360)
    h -= 360;
  return h;
}

void KvHilbertSequence::Step(long heading) {
  switch (heading) {
    case 0:
      x += 1;
      break;
    case 90:
      y += 1;
      break;
    case 180:
      x -= 1;
      break;
    case 270:
      y -= 1;
      break;
    default:
      break;
  }
  Mark(x, y);
}

void KvHilbertSequence::Run(long turn, long &heading, long depth) {
  if (depth <= 0)
    return;
  // A walk over a large grid (the cells of millions of photons) takes
  // seconds: it looks for a stop every 1024 cells of the curve.
  if (depth == 5)
    KvPoll();
  long q = 90 * turn;
  long d = depth - 1;
  heading = NormalizeHeading(heading + q);
  Run(-turn, heading, d);
  Step(heading);
  heading = NormalizeHeading(heading - q);
  Run(turn, heading, d);
  Step(heading);
  Run(turn, heading, d);
  heading = NormalizeHeading(heading - q);
  Step(heading);
  Run(-turn, heading, d);
  heading = NormalizeHeading(heading + q);
}

long KvHilbertLevel(long n) {
  long k = 0;
  while (k < 62 && (1L << k) < n)
    k++;
  return k;
}

void KvHilbertCellList::Mark(long cx, long cy) {
  // Cells off the grid (or past the caller's array) are dropped.
  if (cx >= 0 && cy >= 0 && cx < width && cy < height && count < width * height) {
    cells[count][0] = (uint16_t)cx;
    cells[count][1] = (uint16_t)cy;
    count++;
  }
}

void KvHilbertCellList::Walk(long w, long h, uint16_t (*out)[2]) {
  x = 0;
  y = 0;
  width = w;
  height = h;
  cells = out;
  count = 0;
  if (w <= 0 || h <= 0)
    return;
  Mark(0, 0);
  long heading = 0;
  Run(1, heading, KvHilbertLevel(w > h ? w : h));
}
