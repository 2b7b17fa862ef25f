// The "default" interface record: every setting at its default, and the
// registration of the path TAGs at each scene preparation.
#include "gi/default_interface.h"

#include <cstdlib>

#include "foundation/noise.h"
#include "scene/scene.h"

KvDefaultInterface::KvDefaultInterface(KvScene *scene_)
    : scene(scene_), processors(1), displacementOn(1), shadowsOn(1), volumesOn(1),
      traceDepth(4), cacheCount(0), cacheSize(0), cacheMinTolerance(0.0),
      cacheMaxTolerance(0.0), cacheKeyScale(0.0), rayCaches(0), lightingAccuracy(0.98),
      lightingCount(1), lightingDepth(4), lightingThreshold(0.02), lightingMaxPatchEdge(1.0),
      lightingMinPatchEdge(1.0), lightingMaxAngle(0.15707963267948966),
      lightingMinAngle(0.05235987755982988), lightingCells(27), lightGrid(0),
      radiosityDepth(0), radiosityTraceDepth(4), radiositySampling(0), radiositySamples(100),
      radiosityIncrement(3), radiosityThreshold(0.2), radiosityBrightness(1.0),
      radiosityMinPatchEdge(10.0), radiosityMaxPatchEdge(10.0), radiosityPreview(20),
      reuseDistance(0.25), minReuseDistance(0.05), maxReuseDistance(1e10), irradianceRoot(0),
      radiosityEvaluation(0), radiosityFileMode(0), radiosityFileName(0), radiosityMaps(0),
      subSampling(0), subSamplingEvaluation(0), photonCount(300000), photonMapCounts{1000, 50},
      minPhotonMapRadius(0.05), maxPhotonMapRadius(0.8), densityMapCounts{5000, 1000},
      photonMap(0), pixelXTag(0), pixelYTag(0), pixelUTag(0), pixelVTag(0), pixeldUTag(0),
      pixeldVTag(0), pixelRTag(0), pixelDTag(0), fovTag(0), radiosityDepthTag(0),
      beamDepthTag(0), glitterOutput(0), glitterRTag(0), glitterGTag(0), glitterBTag(0) {
    KvNoiseInit();
}

KvDefaultInterface::~KvDefaultInterface() { std::free(radiosityFileName); }

const char *KvDefaultInterface::GetName() const { return "default"; }

void KvDefaultInterface::Init() {
    pixelXTag = scene->NewTAG("Pixel-X", 0L, 0);
    pixelYTag = scene->NewTAG("Pixel-Y", 0L, 0);
    pixelUTag = scene->NewTAG("Pixel-U", 0.0, 0);
    pixelVTag = scene->NewTAG("Pixel-V", 0.0, 0);
    pixeldUTag = scene->NewTAG("Pixel-dU", 1.0, 0);
    pixeldVTag = scene->NewTAG("Pixel-dV", 1.0, 0);
    pixelRTag = scene->NewTAG("Pixel-R", 0.0, 0);
    pixelDTag = scene->NewTAG("Pixel-D", 1.0, 0);
    fovTag = scene->NewTAG("FOV", 1.0, 0);
    radiosityDepthTag = scene->NewTAG("Radiosity-Depth", 0L, 0);
    beamDepthTag = scene->NewTAG("Beam-Depth", 0L, 0);
    glitterRTag = scene->NewTAG("GlitterR", 0.0, glitterOutput);
    glitterGTag = scene->NewTAG("GlitterG", 0.0, glitterOutput);
    glitterBTag = scene->NewTAG("GlitterB", 0.0, glitterOutput);
}
