// KvDefaultInterface ("default"): the home of every global render and
// lighting setting, of the ray-colour caches, the irradiance cache and the
// scene's world-space photon map, and of the path TAGs registered at each
// preparation.  KvDefaultInterfaceFactory applies a parameter list:
//   "processors" int, "caching" int int float float, "displacement" int,
//   "shadows" int, "volumes" int, "trace-depth" int (at most 64),
//   "radiosity-depth" int [int] (at most 8 and 64), "radiosity-sampling" int | "default" |
//   "stratified", "radiosity-samples" int, "radiosity-increment" int,
//   "radiosity-threshold" float, "radiosity-brightness" float,
//   "radiosity-reuse-distance" float [float [float]],
//   "radiosity-patch-edge" float float, "radiosity-file" name (int | "save" |
//   "load"), "radiosity-maps" int, "lighting-accuracy" float,
//   "lighting-count" int, "lighting-depth" int, "lighting-threshold" float,
//   "lighting-patch-edge" float float, "lighting-angle" float float,
//   "lighting-cells" int, "photon-count" int (at most 10^7), "photon-clustering-count" int
//   [int] (the second at most 10^4), "photon-clustering-radius" float float,
//   "photon-clustering" int int float float, "density-map" int int.
#ifndef VADODURIV_GI_DEFAULT_INTERFACE_H
#define VADODURIV_GI_DEFAULT_INTERFACE_H

#include "gi/interface.h"

class KvScene;
class KvCache;
class KvRadTree;
class KvWCSPhotonTree;
class KvLightGrid;

// The most photons one caustic estimate gathers: the second
// "photon-clustering-count" is clamped to it with a warning.  An estimate's
// cost grows a little faster than its photons (about 2 ms at this ceiling,
// 35 ms at 100000 and 0.7 s at a million), and a larger count mostly
// widens the caustic's rim.
const long KV_MAX_PHOTON_ESTIMATE = 10000;

class KvDefaultInterface : public KvInterface {
 public:
  explicit KvDefaultInterface(KvScene *scene);
  ~KvDefaultInterface() override;
  const char *GetName() const override;
  // Rebuilds the ray caches empty, saves (in save mode) and drops the
  // irradiance tree and registers the path TAGs.
  void Init() override;
  // Starts a photon pass: the photons of earlier passes (scene-wide map and
  // the objects' own lists and grids) are discarded.
  void BeginPhotonPass();

  KvScene *scene;
  long processors;
  unsigned char displacementOn;
  unsigned char shadowsOn;
  unsigned char volumesOn;
  long traceDepth;
  long cacheCount;
  long cacheSize;
  double cacheMinTolerance;
  double cacheMaxTolerance;
  double cacheKeyScale;
  KvCache *rayCaches;  // cacheCount caches, built by Init
  double lightingAccuracy;
  long lightingCount;
  long lightingDepth;
  double lightingThreshold;
  double lightingMaxPatchEdge;
  double lightingMinPatchEdge;
  double lightingMaxAngle;
  double lightingMinAngle;
  long lightingCells;
  KvLightGrid *lightGrid;  // built by the light loop, released at each preparation; owned
  long radiosityDepth;
  long radiosityTraceDepth;
  long radiositySampling;
  long radiositySamples;
  long radiosityIncrement;
  double radiosityThreshold;
  double radiosityBrightness;
  double radiosityMinPatchEdge;
  double radiosityMaxPatchEdge;
  long radiosityPreview;
  double reuseDistance;
  double minReuseDistance;
  double maxReuseDistance;
  KvRadTree *irradianceRoot;
  unsigned char radiosityEvaluation;
  unsigned char radiosityFileMode;  // 0 none, 1 load, 2 save
  char *radiosityFileName;
  unsigned char radiosityMaps;
  unsigned char subSampling;
  unsigned char subSamplingEvaluation;
  long photonCount;
  long photonMapCounts[2];
  double minPhotonMapRadius;
  double maxPhotonMapRadius;
  long densityMapCounts[2];
  KvWCSPhotonTree *photonMap;
  long pixelXTag;
  long pixelYTag;
  long pixelUTag;
  long pixelVTag;
  long pixeldUTag;
  long pixeldVTag;
  long pixelRTag;
  long pixelDTag;
  long fovTag;
  long radiosityDepthTag;
  long beamDepthTag;
  unsigned char glitterOutput;
  long glitterRTag;
  long glitterGTag;
  long glitterBTag;
  // Photon pass the scene's objects' photon data must belong to.
  long photonPass;

 private:
  void DestroyCaches();
  void DropIrradianceTree(const char *location);
};

class KvDefaultInterfaceFactory : public KvInterfaceFactory {
 public:
  explicit KvDefaultInterfaceFactory(KvScene *scene) : KvInterfaceFactory(scene) {}
  KvInterface *Create(const KvArgList &args) override;
};

// The scene's default interface (interface 0), or null.
KvDefaultInterface *KvGetDefaultInterface(KvScene *scene);
// Starts a photon pass of the scene (called by the photon pass before the
// lights shoot).
void KvBeginPhotonPass(KvScene *scene);
// Number of the latest photon pass of any scene; photon data of objects that
// belong to no scene is kept for this pass only.
long KvGetLatestPhotonPass();

#endif
