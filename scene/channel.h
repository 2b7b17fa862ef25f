// KvChannel: the state of one ray path (depth, ADC weights, transmission
// stack, TAG values), and the flat table that finds a channel record by id.
// Here rather than with the rest of the scene state so that KvScene's path
// and TAG accessors, asked at every shading step, can be read inline.
#ifndef VADODURIV_SCENE_CHANNEL_H
#define VADODURIV_SCENE_CHANNEL_H

#include "foundation/vector.h"

class KvMaterial;

// Capacity of the transform, ADC and transmission stacks.
const long KV_STACK_LIMIT = 256;

// The state of one ray path.
struct KvChannel {
  KvChannel();
  ~KvChannel();

  long pathDepth;
  long transmissionCount;
  KvMaterial *transmission[KV_STACK_LIMIT];
  long adcDepth;
  KvVector3 adcWeights[KV_STACK_LIMIT];
  double adcValues[KV_STACK_LIMIT];
  long intTAGCount;
  long floatTAGCount;
  long *intTAGs;
  double *floatTAGs;
  // The TAG registry's stamp when the values were last set to its defaults;
  // 0 once a value may differ from them.  A channel opened again with its
  // values still at the defaults needs no copy.  Minus the stamp after
  // KvScene::ResetTAGsSetting: every value but the float TAGs keptA and
  // keptB (which that call wrote) is at the defaults.
  long tagStamp;
  long keptA = -1, keptB = -1;

 private:
  KvChannel(const KvChannel &) = delete;
  KvChannel &operator=(const KvChannel &) = delete;
};

// Record of every channel id, in id order.  The records live in the
// channel store, which never moves them.
class KvChannelTable {
 public:
  KvChannelTable() = default;
  ~KvChannelTable() { delete[] records_; }
  KvChannelTable(const KvChannelTable &) = delete;
  KvChannelTable &operator=(const KvChannelTable &) = delete;

  long GetSize() const { return count_; }
  // The record of an id; an id outside the table resolves to record 0.
  KvChannel &At(long id) const {
    return *records_[static_cast<unsigned long>(id) < static_cast<unsigned long>(count_) ? id : 0];
  }
  // Appends the record of the next id.
  void Append(KvChannel *record);

 private:
  KvChannel **records_ = nullptr;
  long count_ = 0;
  long capacity_ = 0;
};

#endif
