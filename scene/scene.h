// KvScene: the scene database.  Creates every element by kind and type name
// through the registered factories, hands out long handles, keeps the
// attribute state new elements pick up, the per-path channels and TAGs, and
// is the entry for preparation, tracing and rendering.
#ifndef VADODURIV_SCENE_SCENE_H
#define VADODURIV_SCENE_SCENE_H

#include "foundation/arrays.h"
#include "foundation/error.h"
#include "foundation/transform.h"
#include "foundation/vector.h"
#include "scene/channel.h"
#include "scene/material_stack.h"

class KvArgList;
class KvCSEADS;
class KvCamera;
class KvImager;
class KvDefaultInterface;
class KvInterface;
class KvInterior;
class KvLight;
class KvMaterial;
class KvObject;
class KvPattern;
class KvTrimmer;
class KvTexture;
class KvTextureServer;
class KvRay;
class KvNode;
class KvInternalScene;

class KvScene {
 public:
  explicit KvScene(long textureCacheKiB);
  virtual ~KvScene();

  // Creation by type name; each returns the new element's handle.
  long NewCamera(const char *type, const KvArgList &args);
  long NewImager(const char *type, const KvArgList &args);
  long NewInterface(const char *type, const KvArgList &args);
  long NewInterior(const char *type, const KvArgList &args);
  long NewLight(const char *type, const KvArgList &args);
  long NewMaterial(const char *type, const KvArgList &args);
  long NewObject(const char *type, const KvArgList &args);
  long NewPattern(const char *type, const KvArgList &args);
  long NewTrimmer(const char *type, const KvArgList &args);
  long NewTexture(const char *fileName);

  // Accessors by handle (range-checked: a bad handle is a fault).
  KvCamera *GetCamera(long handle) const;
  KvImager *GetImager(long handle) const;
  KvInterior *GetInterior(long handle) const;
  KvLight *GetLight(long handle) const;
  KvMaterial *GetMaterial(long handle) const;
  KvObject *GetObject(long handle) const;
  KvPattern *GetPattern(long handle) const;
  KvTrimmer *GetTrimmer(long handle) const;
  const char *GetCameraType(long handle) const;
  const char *GetImagerType(long handle) const;
  const char *GetInteriorType(long handle) const;
  const char *GetLightType(long handle) const;
  const char *GetMaterialType(long handle) const;
  const char *GetObjectType(long handle) const;
  const char *GetPatternType(long handle) const;
  const char *GetTrimmerType(long handle) const;
  KvInterface *GetInterface(long index) const;
  KvInterface *GetInterface(const char *name) const;
  long GetInterfaceCount() const;
  // Slot 0 (the "default" interface) as GetInterface(0L) gives it, read
  // without a call: the shading paths ask for it at every step.
  KvInterface *GetDefaultSlot() const { return defaultSlot ? defaultSlot : GetInterface(0L); }
  // Slot 0 when it holds a KvDefaultInterface, else null.
  KvDefaultInterface *GetDefaultInterface() const { return defaultInterface; }
  long GetCameraCount() const;
  long GetImagerCount() const;
  long GetInteriorCount() const;
  long GetLightCount() const;
  long GetMaterialCount() const;
  long GetObjectCount() const;
  long GetPatternCount() const;
  long GetTrimmerCount() const;
  KvObject *GetSceneObject(long index) const;
  long GetSceneObjectCount() const;
  KvTexture *GetTexture(long handle) const;
  long GetTextureCount() const;
  KvTextureServer *GetTextureServer() const;

  // Registration, called by the element base constructors only.
  void CreateCamera(KvCamera *camera);
  void CreateImager(KvImager *imager);
  void CreateInterior(KvInterior *interior);
  void CreateLight(KvLight *light);
  void CreateMaterial(KvMaterial *material);
  void CreateObject(KvObject *object);
  void CreatePattern(KvPattern *pattern);
  void CreateTrimmer(KvTrimmer *trimmer);
  void CreateTexture(KvTexture *texture);

  KvErrorHandler GetErrorHandler() const;
  void SetErrorHandler(KvErrorHandler handler);

  // Attribute state.
  void TransformBegin(KvTransform transform);
  void TransformEnd();
  const KvTransform *GetTransform() const;
  const KvTransform *GetITransform() const;
  long GetTransformDepth() const;
  void ViewBegin(KvTransform view);
  void ViewEnd();
  void ImagerBegin(long handle);
  void ImagerEnd();
  void InteriorBegin(long handle);
  void InteriorEnd();
  void MaterialBegin(long handle);
  void MaterialEnd();
  void LightOn(long handle);
  void LightOff(long handle);
  void LightBegin();
  void LightEnd();
  const KvPointerArray<KvLight *> *GetLightSet() const;
  void AddObject(long handle);
  long IsChanged() const;

  // Channels, paths, adaptive depth control, transmission stacks.  An id
  // outside the channel store addresses channel 0.  The accessors asked at
  // every shading step are inline.
  long ChannelOpen(long pathDepth, const KvVector3 &weight);
  void ChannelClose(long channel);
  void PathBegin(long channel) { channelTable->At(channel).pathDepth++; }
  void PathEnd(long channel) { channelTable->At(channel).pathDepth--; }
  long PathDepth(long channel) const { return channelTable->At(channel).pathDepth; }
  void ADCBegin(long channel, const KvVector3 &color);
  void ADCEnd(long channel);
  KvVector3 &GetADCValue(long channel, KvVector3 &weight) const {
    const KvChannel &c = channelTable->At(channel);
    weight = c.adcWeights[c.adcDepth - 1];
    return weight;
  }
  double GetADCValue(long channel) const {
    const KvChannel &c = channelTable->At(channel);
    return c.adcValues[c.adcDepth - 1];
  }
  unsigned char GetADC(long channel) const {
    const KvChannel &c = channelTable->At(channel);
    return adcThreshold <= c.adcValues[c.adcDepth - 1] ? 1 : 0;
  }
  void SetADC(double threshold) { adcThreshold = threshold; }
  double GetADCThreshold() const { return adcThreshold; }
  void TransmissionBegin(long channel, KvMaterial *material) {
    KvChannel &c = channelTable->At(channel);
    if (c.transmissionCount >= KV_STACK_LIMIT) {
      StackExceeded("KvScene::TransmissionBegin()");
      return;
    }
    c.transmission[c.transmissionCount++] = material;
  }
  void TransmissionEnd(long channel) {
    KvChannel &c = channelTable->At(channel);
    if (c.transmissionCount == 0) {
      StackExceeded("KvScene::TransmissionEnd()");
      return;
    }
    c.transmissionCount--;
    c.transmission[c.transmissionCount] = nullptr;
  }
  // The material the path is in before its last crossing, and the one it is
  // in now: the innermost of the transmission stack with every material
  // entered and left again taken out.  Null for none.
  KvMaterial *GetTransmissionIn(long channel) const {
    const KvChannel &c = channelTable->At(channel);
    long n = c.transmissionCount - 1;
    if (n < 2)
      return n == 1 ? c.transmission[0] : nullptr;
    return Enclosing(c, n);
  }
  KvMaterial *GetTransmissionOut(long channel) const {
    const KvChannel &c = channelTable->At(channel);
    long n = c.transmissionCount;
    if (n < 2)
      return n == 1 ? c.transmission[0] : nullptr;
    return Enclosing(c, n);
  }
  void GetOuterMaterialStack(const KvVector3 &point, KvMaterialStack &stack);
  KvMaterial *GetOuterMaterial(const KvVector3 &point);

  // TAGs: named int and float values held by every channel.  A value the
  // channel holds already is read and written inline; the rest (a TAG
  // registered since the channel took its values, a bad TAG) goes through
  // the checked path.
  long NewTAG(const char *name, long defaultValue, unsigned char output);
  long NewTAG(const char *name, double defaultValue, unsigned char output);
  long GetIntTAGCount() const;
  long GetFloatTAGCount() const;
  const char *GetIntTAGName(long tag) const;
  const char *GetFloatTAGName(long tag) const;
  void GetIntRenderFields(KvPrimitiveArray<long> &fields);
  void GetFloatRenderFields(KvPrimitiveArray<long> &fields);
  void ResetTAGs(long channel);
  // ResetTAGs, then SetTAG(channel, tagA, a) and SetTAG(channel, tagB, b)
  // (float TAGs): the camera's step ahead of shading each sample.  When
  // no TAG of the channel but these two has been written since the same
  // call with the same two TAGs, the other values are still at the
  // defaults and only the two are written.
  void ResetTAGsSetting(long channel, long tagA, double a, long tagB, double b);
  long &GetTAG(long channel, long tag, long &value) const {
    const KvChannel &c = channelTable->At(channel);
    if (static_cast<unsigned long>(tag) >= static_cast<unsigned long>(c.intTAGCount))
      return GetTAGChecked(channel, tag, value);
    value = c.intTAGs[tag];
    return value;
  }
  double &GetTAG(long channel, long tag, double &value) const {
    const KvChannel &c = channelTable->At(channel);
    if (static_cast<unsigned long>(tag) >= static_cast<unsigned long>(c.floatTAGCount))
      return GetTAGChecked(channel, tag, value);
    value = c.floatTAGs[tag];
    return value;
  }
  void SetTAG(long channel, long tag, long value) {
    KvChannel &c = channelTable->At(channel);
    if (static_cast<unsigned long>(tag) >= static_cast<unsigned long>(c.intTAGCount)) {
      SetTAGChecked(channel, tag, value);
      return;
    }
    c.intTAGs[tag] = value;
    c.tagStamp = 0;
  }
  void SetTAG(long channel, long tag, double value) {
    KvChannel &c = channelTable->At(channel);
    if (static_cast<unsigned long>(tag) >= static_cast<unsigned long>(c.floatTAGCount)) {
      SetTAGChecked(channel, tag, value);
      return;
    }
    c.floatTAGs[tag] = value;
    // A channel marked by ResetTAGsSetting stays marked when one of the two
    // TAGs the mark leaves out is written: every other value is still at
    // the defaults.
    if (!(c.tagStamp < 0 && (tag == c.keptA || tag == c.keptB)))
      c.tagStamp = 0;
  }

  // Preparation, tracing, rendering and the photon pass.
  void Initialize();
  unsigned char Trace(KvRay &ray, KvNode &node, double tmin, double tmax);
  // Trace for a caller that reads the record only after a hit: a miss
  // leaves the record unspecified instead of made up as a surface 1e10
  // away.
  unsigned char TraceForHit(KvRay &ray, KvNode &node, double tmin, double tmax);
  // TraceForHit for a ray and bounds already through KvNormalizeRay, as
  // TraceNormalized is Trace's.
  unsigned char TraceForHitNormalized(KvRay &ray, KvNode &node, double tmin, double tmax);
  // TraceForHitNormalized for a ray whose origin is a point that many rays
  // leave from, such as a point light's position: the same answer and
  // record, with misses told sooner.
  unsigned char TraceFromPointNormalized(KvRay &ray, KvNode &node, double tmin, double tmax);
  // Trace for a ray and bounds that KvNormalizeRay has already taken through
  // Trace's normalisation: the query, count and record of Trace with the
  // ray and bounds as they were before it.  A caller that works out a ray
  // well ahead of its query leaves its normalisation off the query's path.
  unsigned char TraceNormalized(KvRay &ray, KvNode &node, double tmin, double tmax);
  // For a caller that works out ahead which rays the accelerator answers as
  // a miss without asking any element: the accelerator of the scene as
  // prepared (null when the next trace would prepare it again first), and
  // a count of the preparations of every scene so far.
  const KvCSEADS *PreparedAccelerator() const;
  static unsigned long long Preparations();
  // TraceNormalized of a ray that the caller has shown the accelerator
  // made by preparation number `preparation` answers without asking any
  // element, up to the miss record: the count, and true.  After another
  // preparation (or with one due) nothing is counted and the answer is
  // false: the ray must be traced.  The query of such a ray sets the
  // record's distance to 1e10 and leaves the rest to RecordMiss.
  bool CountKnownMiss(unsigned long long preparation);
  // The record Trace makes of a miss: a surface facing the ray 1e10 away.
  static void RecordMiss(const KvRay &ray, KvNode &node);
  void Render(long camera, long width, long height, double x0, double y0, double x1, double y1);
  void Radiosity();

  // The state record, for the scene's own sources and the preparation code.
  KvInternalScene *GetInternal() const { return state; }

 private:
  KvScene(const KvScene &) = delete;
  KvScene &operator=(const KvScene &) = delete;
  // Puts an interface into a slot; keeps the two copies of slot 0 below in
  // step (every write of a slot goes through here).
  void FillInterfaceSlot(long index, KvInterface *created);
  // The nearest-hit query shared by Trace and TraceForHit.
  unsigned char Nearest(KvRay &ray, KvNode &node, double tmin, double tmax);
  // The counted query of a normalised ray, from the preset distance on.
  unsigned char Query(KvRay &ray, KvNode &node, double tmin, double tmax, bool fromPoint);
  // The out-of-line parts of the channel and TAG accessors.
  static KvMaterial *Enclosing(const KvChannel &c, long n);
  [[gnu::cold]] static void StackExceeded(const char *location);
  long &GetTAGChecked(long channel, long tag, long &value) const;
  double &GetTAGChecked(long channel, long tag, double &value) const;
  void SetTAGChecked(long channel, long tag, long value);
  void SetTAGChecked(long channel, long tag, double value);
  // The general case of ResetTAGsSetting: its three steps one after another,
  // marking the channel as it does when both TAGs are held.
  [[gnu::noinline, gnu::cold]] void ResetAndSetTAGs(long channel, long tagA, double a, long tagB,
                                                    double b);

  KvInternalScene *state;
  // The state's channel table, and the ADC threshold.
  KvChannelTable *channelTable = nullptr;
  double adcThreshold = 0.0078125;
  KvInterface *defaultSlot = nullptr;
  KvDefaultInterface *defaultInterface = nullptr;
};

#endif
