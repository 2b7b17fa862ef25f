// Point samples of a cloud filed in the buckets of a uniform grid over a
// box, found again by the 3 x 3 x 3 cells around a point.
#ifndef VADODURIV_INTERIORS_CLOUD_TREE_H
#define VADODURIV_INTERIORS_CLOUD_TREE_H

#include "foundation/arrays.h"
#include "foundation/lock.h"
#include "foundation/vector.h"

class KvCloudSample {
 public:
  // Deletes the list behind it too (in a loop, however long it is).
  ~KvCloudSample();

  KvCloudSample *next = nullptr;  // next sample of the same bucket
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float values[3] = {0.0f, 0.0f, 0.0f};  // carried unchanged
};

// Most buckets a tree holds; a finer request gets coarser cells.
const long KvCloudTreeMaxCells = 1L << 22;

class KvCloudTree {
 public:
  // Box minimum, maximum and the requested cell size.
  KvCloudTree(KvVector3 min, KvVector3 max, double size);
  ~KvCloudTree();

  // Files a copy of the sample; a sample outside the grid is ignored.
  void Insert(const KvCloudSample &sample);
  // Appends the samples of the cells around the point's cell.
  void Search(KvVector3 const &point, KvPointerArray<KvCloudSample *> &found);

  double requestedSize;
  KvCloudSample **buckets;  // owned, nx ny nz heads
  KvVector3 min, max;
  long nx, ny, nz;
  double cell[3];
  double inverseCell[3];
  KvMutex lock;

 private:
  KvCloudTree(const KvCloudTree &) = delete;
  KvCloudTree &operator=(const KvCloudTree &) = delete;
  // The cell index of a coordinate on an axis, truncated toward zero;
  // false when it lies beyond -1 .. n (tested before the conversion).
  bool Index(int axis, double coordinate, long &index) const;
};

#endif
