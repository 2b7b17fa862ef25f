// The layout of a cell grid over a box.
#include "interiors/grid_walk.h"

bool KvGrid::Layout(const KvVector3 &min_, const KvVector3 &max_, const double counts[3]) {
  min = min_;
  max = max_;
  const double extent[3] = {max.x - min.x, max.y - min.y, max.z - min.z};
  double total = 1.0;
  for (int a = 0; a < 3; a++) {
    if (!(extent[a] > 0.0) || !std::isfinite(extent[a]))
      return false;
    double c = std::trunc(counts[a]);
    if (!(c >= 2.0))
      c = 2.0;
    if (c > double(KvGridMaxCells))
      return false;
    total *= c;
    n[a] = static_cast<long>(c);
  }
  if (total > double(KvGridMaxCells))
    return false;
  for (int a = 0; a < 3; a++) {
    size[a] = extent[a] / double(n[a]);
    inverseSize[a] = 1.0 / size[a];
  }
  return true;
}
