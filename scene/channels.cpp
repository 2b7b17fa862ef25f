// Channels: per-path depth, adaptive depth control (ADC) weights,
// transmission stacks of the materials crossed, and the TAG values every
// channel holds; the TAG registry; the growable material stack.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "foundation/error.h"
#include "scene/internal_scene.h"
#include "scene/material_stack.h"
#include "scene/scene.h"

namespace {

void Fault(const std::string &message, const char *location) {
  KvReportError(message.c_str(), location, 1);
}

// The reports of a bad TAG or channel, kept out of line so that the TAG and
// channel accessors stay small.
[[gnu::noinline, gnu::cold]] void BadTAG(long tag, const char *location) {
  Fault("bad TAG " + std::to_string(tag), location);
}

[[gnu::noinline, gnu::cold]] void BadChannel(long channel, const char *location) {
  Fault("bad channel " + std::to_string(channel), location);
}

// Largest absolute component: the ADC value of a weight.
double LargestComponent(const KvVector3 &v) {
  double m = std::fabs(v.x);
  if (std::fabs(v.y) > m)
    m = std::fabs(v.y);
  if (std::fabs(v.z) > m)
    m = std::fabs(v.z);
  return m;
}

// Makes the channel hold a value for every registered TAG; values it did not
// hold yet take the defaults.
void CoverTAGs(KvInternalScene *s, KvChannel &c) {
  long ni = s->intTAGDefaults.GetSize();
  if (c.intTAGCount < ni) {
    long *values = new long[ni];
    for (long i = 0; i < ni; i++)
      values[i] = i < c.intTAGCount ? c.intTAGs[i] : s->intTAGDefaults[i];
    delete[] c.intTAGs;
    c.intTAGs = values;
    c.intTAGCount = ni;
  }
  long nf = s->floatTAGDefaults.GetSize();
  if (c.floatTAGCount < nf) {
    double *values = new double[nf];
    for (long i = 0; i < nf; i++)
      values[i] = i < c.floatTAGCount ? c.floatTAGs[i] : s->floatTAGDefaults[i];
    delete[] c.floatTAGs;
    c.floatTAGs = values;
    c.floatTAGCount = nf;
  }
}

template <class T>
long RegisterTAG(KvInternalScene *s, const char *name, const char *suffix, T value,
                 unsigned char output, KvPrimitiveArray<T> &defaults,
                 KvPrimitiveArray<unsigned char> &flags, KvPointerArray<char *> &names) {
  std::string decorated = std::string(name ? name : "") + suffix;
  KvHashSymbol *symbol = s->tagNames.GetSymbol(decorated.c_str());
  // Channels holding the defaults hold them no longer.
  s->tagStamp++;
  if (symbol) {
    long i = symbol->GetValue();
    defaults[i] = value;
    flags[i] = output;
    return i;
  }
  long i = defaults.GetSize();
  s->tagNames.AddSymbol(decorated.c_str(), i);
  defaults.Add(value);
  flags.Add(output);
  names.Add(strdup(name ? name : ""));
  return i;
}

// Adds a channel record to the store and the table; returns its id.
[[gnu::noinline]] long NewChannelRecord(KvInternalScene *s) {
  long id = s->channels.GetSize();
  s->channels.SetSize(id + 1);
  s->channelTable.Append(&s->channels[id]);
  return id;
}

// Gives the channel the TAG defaults of the registry: a reused channel
// keeps its arrays when they already have the registry's size, so that it
// allocates nothing.
[[gnu::noinline]] void TakeTAGDefaults(KvInternalScene *s, KvChannel &c) {
  long ni = s->intTAGDefaults.GetSize();
  if (c.intTAGCount != ni) {
    delete[] c.intTAGs;
    c.intTAGs = ni > 0 ? new long[ni] : 0;
    c.intTAGCount = ni;
  }
  long nf = s->floatTAGDefaults.GetSize();
  if (c.floatTAGCount != nf) {
    delete[] c.floatTAGs;
    c.floatTAGs = nf > 0 ? new double[nf] : 0;
    c.floatTAGCount = nf;
  }
  std::copy(s->intTAGDefaults.GetData(), s->intTAGDefaults.GetData() + ni, c.intTAGs);
  std::copy(s->floatTAGDefaults.GetData(), s->floatTAGDefaults.GetData() + nf, c.floatTAGs);
  c.tagStamp = s->tagStamp;
}

// The most values CopyFewValues copies.
const long kFewValues = 16;

// n values (0 to kFewValues) of 8 bytes from `from` to `to` (separate
// arrays).  A channel holds a few TAGs: they are copied by moves of a size
// known here, not by a call that works the size out.
template <class T>
inline void CopyFewValues(T *to, const T *from, long n) {
  static_assert(sizeof(T) == 8, "8-byte values");
  switch (n) {
#define KV_COPY_VALUES(k)                \
  case k:                                \
    __builtin_memcpy(to, from, 8 * (k)); \
    return;
    KV_COPY_VALUES(1)
    KV_COPY_VALUES(2)
    KV_COPY_VALUES(3)
    KV_COPY_VALUES(4)
    KV_COPY_VALUES(5)
    KV_COPY_VALUES(6)
    KV_COPY_VALUES(7)
    KV_COPY_VALUES(8)
    KV_COPY_VALUES(9)
    KV_COPY_VALUES(10)
    KV_COPY_VALUES(11)
    KV_COPY_VALUES(12)
    KV_COPY_VALUES(13)
    KV_COPY_VALUES(14)
    KV_COPY_VALUES(15)
    KV_COPY_VALUES(16)
#undef KV_COPY_VALUES
    default:
      return;
  }
}

// n values of 8 bytes, any count.
template <class T>
inline void CopyValues(T *to, const T *from, long n) {
  if (n <= kFewValues)
    CopyFewValues(to, from, n);
  else
    std::memcpy(to, from, sizeof(T) * n);
}

// The values of ResetTAGs for a channel not holding the registry's current
// defaults: every registered TAG's default, the stamp of the registry.
inline void TakeDefaultValues(KvInternalScene *s, KvChannel &c) {
  // A channel holding a value for every registered TAG (the camera's, sample
  // after sample) needs no covering.
  if (c.intTAGCount < s->intTAGDefaults.GetSize() ||
      c.floatTAGCount < s->floatTAGDefaults.GetSize())
    CoverTAGs(s, c);
  // A channel never holds more TAGs than are registered.  The defaults and
  // the channel's values are separate arrays.
  CopyValues(c.intTAGs, s->intTAGDefaults.GetData(), c.intTAGCount);
  CopyValues(c.floatTAGs, s->floatTAGDefaults.GetData(), c.floatTAGCount);
  c.tagStamp = s->tagStamp;
}

}  // namespace

void KvChannelTable::Append(KvChannel *record) {
  if (count_ == capacity_) {
    long grown = capacity_ > 0 ? 2 * capacity_ : 8;
    KvChannel **records = new KvChannel *[grown];
    std::copy(records_, records_ + count_, records);
    delete[] records_;
    records_ = records;
    capacity_ = grown;
  }
  records_[count_++] = record;
}

// Reduced transmission stack over the first n entries: a material entered
// and left again cancels out.  Returns the innermost material or null.
KvMaterial *KvScene::Enclosing(const KvChannel &c, long n) {
  KvMaterial *stack[KV_STACK_LIMIT];
  long depth = 0;
  for (long i = 0; i < n; i++) {
    if (depth > 0 && stack[depth - 1] == c.transmission[i])
      depth--;
    else
      stack[depth++] = c.transmission[i];
  }
  return depth > 0 ? stack[depth - 1] : 0;
}

[[gnu::noinline]] void KvScene::StackExceeded(const char *location) {
  Fault("stack exceeded", location);
}

long KvScene::ChannelOpen(long pathDepth, const KvVector3 &weight) {
  long id;
  state->channelLock.Lock();
  if (state->closedChannels) {
    // The node is kept for the next close: shadow channels open and
    // close for every light sample.
    KvChannelQueue *node = state->closedChannels;
    id = node->id;
    state->closedChannels = node->next;
    node->next = state->spareChannelNodes;
    state->spareChannelNodes = node;
  } else {
    id = NewChannelRecord(state);
  }
  state->channelLock.UnLock();

  KvChannel &c = channelTable->At(id);
  c.pathDepth = pathDepth;
  c.transmissionCount = 0;
  c.adcDepth = 1;
  c.adcWeights[0] = weight;
  c.adcValues[0] = LargestComponent(weight);
  // TAG values sized by the current registry, holding the defaults.  A
  // channel opened again keeps values that nothing has changed since they
  // were the defaults (the shadow channel of every light sample).
  if (c.tagStamp != state->tagStamp || c.intTAGCount != state->intTAGDefaults.GetSize() ||
      c.floatTAGCount != state->floatTAGDefaults.GetSize())
    TakeTAGDefaults(state, c);
  return id;
}

void KvScene::ChannelClose(long channel) {
  if (channel < 0 || channel >= state->channels.GetSize()) {
    BadChannel(channel, "KvScene::ChannelClose()");
    return;
  }
  state->channelLock.Lock();
  KvChannelQueue *node = state->spareChannelNodes;
  if (node) {
    state->spareChannelNodes = node->next;
    node->id = channel;
    node->next = state->closedChannels;
  } else {
    node = new KvChannelQueue(channel, state->closedChannels);
  }
  state->closedChannels = node;
  state->channelLock.UnLock();
}

void KvScene::ADCBegin(long channel, const KvVector3 &color) {
  KvChannel &c = state->Channel(channel);
  long k = c.adcDepth;
  if (k >= KV_STACK_LIMIT) {
    StackExceeded("KvScene::ADCBegin()");
    return;
  }
  const KvVector3 &top = c.adcWeights[k - 1];
  c.adcWeights[k] = KvVector3(top.x * color.x, top.y * color.y, top.z * color.z);
  c.adcValues[k] = LargestComponent(c.adcWeights[k]);
  c.adcDepth = k + 1;
}

void KvScene::ADCEnd(long channel) {
  KvChannel &c = state->Channel(channel);
  // The start weight stays: the ADC value needs a top entry.
  if (c.adcDepth <= 1) {
    StackExceeded("KvScene::ADCEnd()");
    return;
  }
  c.adcDepth--;
}

KvMaterial *KvScene::GetOuterMaterial(const KvVector3 &) { return 0; }

long KvScene::NewTAG(const char *name, long defaultValue, unsigned char output) {
  return RegisterTAG(state, name, "_#int", defaultValue, output, state->intTAGDefaults,
                     state->intTAGOutput, state->intTAGNames);
}

long KvScene::NewTAG(const char *name, double defaultValue, unsigned char output) {
  return RegisterTAG(state, name, "_#float", defaultValue, output, state->floatTAGDefaults,
                     state->floatTAGOutput, state->floatTAGNames);
}

long KvScene::GetIntTAGCount() const { return state->intTAGDefaults.GetSize(); }

long KvScene::GetFloatTAGCount() const { return state->floatTAGDefaults.GetSize(); }

const char *KvScene::GetIntTAGName(long tag) const {
  if (tag < 0 || tag >= state->intTAGNames.GetSize()) {
    Fault("bad TAG " + std::to_string(tag), "KvScene::GetIntTAGName()");
    return 0;
  }
  return state->intTAGNames[tag];
}

const char *KvScene::GetFloatTAGName(long tag) const {
  if (tag < 0 || tag >= state->floatTAGNames.GetSize()) {
    Fault("bad TAG " + std::to_string(tag), "KvScene::GetFloatTAGName()");
    return 0;
  }
  return state->floatTAGNames[tag];
}

void KvScene::GetIntRenderFields(KvPrimitiveArray<long> &fields) {
  Initialize();
  for (long i = 0; i < state->intTAGOutput.GetSize(); i++)
    if (state->intTAGOutput[i])
      fields.Add(i);
}

void KvScene::GetFloatRenderFields(KvPrimitiveArray<long> &fields) {
  Initialize();
  for (long i = 0; i < state->floatTAGOutput.GetSize(); i++)
    if (state->floatTAGOutput[i])
      fields.Add(i);
}

void KvScene::ResetTAGs(long channel) {
  KvChannel &c = channelTable->At(channel);
  // Values still at the defaults of the registry as it stands.
  if (c.tagStamp == state->tagStamp)
    return;
  TakeDefaultValues(state, c);
}

void KvScene::ResetTAGsSetting(long channel, long tagA, double a, long tagB, double b) {
  KvChannel &c = channelTable->At(channel);
  const long stamp = state->tagStamp;
  // Marked below, and every SetTAG since of a TAG but these two would have
  // set the stamp to 0, a change of the registry changed its stamp, and a
  // reopening took the defaults: every value but the two is at the
  // defaults, and both TAGs are held (the registry has not changed, so
  // neither has the channel's count).
  if (c.tagStamp != -stamp || c.keptA != tagA || c.keptB != tagB) {
    const unsigned long held = static_cast<unsigned long>(c.floatTAGCount);
    if (c.intTAGCount != state->intTAGDefaults.GetSize() ||
        c.floatTAGCount != state->floatTAGDefaults.GetSize() ||
        static_cast<unsigned long>(tagA) >= held || static_cast<unsigned long>(tagB) >= held ||
        c.intTAGCount > kFewValues || c.floatTAGCount > kFewValues) {
      // A channel short of registered TAGs or a TAG it does not hold: the
      // steps themselves, with the covering and the reports they make (the
      // channel stays unmarked); and many TAGs, copied by a call.
      ResetAndSetTAGs(channel, tagA, a, tagB, b);
      return;
    }
    // ResetTAGs: the channel holds a value for every registered TAG.
    if (c.tagStamp != stamp) {
      CopyFewValues(c.intTAGs, state->intTAGDefaults.GetData(), c.intTAGCount);
      CopyFewValues(c.floatTAGs, state->floatTAGDefaults.GetData(), c.floatTAGCount);
    }
    c.tagStamp = -stamp;
    c.keptA = tagA;
    c.keptB = tagB;
  }
  c.floatTAGs[tagA] = a;
  c.floatTAGs[tagB] = b;
}

void KvScene::ResetAndSetTAGs(long channel, long tagA, double a, long tagB, double b) {
  ResetTAGs(channel);
  SetTAG(channel, tagA, a);
  SetTAG(channel, tagB, b);
  // Many TAGs, all held: marked as ResetTAGsSetting marks.
  KvChannel &c = channelTable->At(channel);
  const unsigned long held = static_cast<unsigned long>(c.floatTAGCount);
  if (static_cast<unsigned long>(tagA) < held && static_cast<unsigned long>(tagB) < held) {
    c.tagStamp = -state->tagStamp;
    c.keptA = tagA;
    c.keptB = tagB;
  }
}

long &KvScene::GetTAGChecked(long channel, long tag, long &value) const {
  if (tag < 0 || tag >= state->intTAGDefaults.GetSize()) {
    BadTAG(tag, "KvScene::GetTAG()");
    return value;
  }
  KvChannel &c = state->Channel(channel);
  if (tag >= c.intTAGCount)
    CoverTAGs(state, c);
  value = c.intTAGs[tag];
  return value;
}

double &KvScene::GetTAGChecked(long channel, long tag, double &value) const {
  if (tag < 0 || tag >= state->floatTAGDefaults.GetSize()) {
    BadTAG(tag, "KvScene::GetTAG()");
    return value;
  }
  KvChannel &c = state->Channel(channel);
  if (tag >= c.floatTAGCount)
    CoverTAGs(state, c);
  value = c.floatTAGs[tag];
  return value;
}

void KvScene::SetTAGChecked(long channel, long tag, long value) {
  if (tag < 0 || tag >= state->intTAGDefaults.GetSize()) {
    BadTAG(tag, "KvScene::SetTAG()");
    return;
  }
  KvChannel &c = state->Channel(channel);
  if (tag >= c.intTAGCount)
    CoverTAGs(state, c);
  c.intTAGs[tag] = value;
  c.tagStamp = 0;
}

void KvScene::SetTAGChecked(long channel, long tag, double value) {
  if (tag < 0 || tag >= state->floatTAGDefaults.GetSize()) {
    BadTAG(tag, "KvScene::SetTAG()");
    return;
  }
  KvChannel &c = state->Channel(channel);
  if (tag >= c.floatTAGCount)
    CoverTAGs(state, c);
  c.floatTAGs[tag] = value;
  c.tagStamp = 0;
}

KvMaterialStack::KvMaterialStack() : data(0), count(0), capacity(0) {}

KvMaterialStack::~KvMaterialStack() { std::free(data); }

void KvMaterialStack::SetSize(long n) {
  if (n < 0)
    n = 0;
  if (count > 0) {
    if (n >= capacity) {
      long grown = 16 * (n / 16) + 16;
      KvMaterial **block = static_cast<KvMaterial **>(std::malloc(sizeof(KvMaterial *) * grown));
      if (!block) {
        KvReportError("out of memory", "KvMaterialStack::SetSize()", 1);
        return;
      }
      std::memcpy(block, data, sizeof(KvMaterial *) * count);
      std::free(data);
      data = block;
      capacity = grown;
    }
    count = n;
    return;
  }
  std::free(data);
  data = 0;
  capacity = 0;
  count = 0;
  if (n == 0)
    return;
  data = static_cast<KvMaterial **>(std::malloc(sizeof(KvMaterial *) * n));
  if (!data) {
    KvReportError("out of memory", "KvMaterialStack::SetSize()", 1);
    return;
  }
  capacity = n;
  count = n;
}

void KvMaterialStack::Add(KvMaterial *material) {
  long n = count;
  SetSize(n + 1);
  if (count == n + 1)
    data[n] = material;
}
