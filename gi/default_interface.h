// KvDefaultInterface ("default"): the home of every global render and
// lighting setting and of the path TAGs registered at each preparation.
// This is the record with its defaults; the settings' parameter list, the
// ray caches, the irradiance cache and the photon map come with the global
// illumination code.
#ifndef VADODURIV_GI_DEFAULT_INTERFACE_H
#define VADODURIV_GI_DEFAULT_INTERFACE_H

#include "gi/interface.h"

class KvScene;
class KvCache;
class KvRadTree;
class KvWCSPhotonTree;
class KvLightGrid;

class KvDefaultInterface : public KvInterface {
public:
    explicit KvDefaultInterface(KvScene *scene);
    ~KvDefaultInterface() override;
    const char *GetName() const override;
    // Registers the path TAGs with the scene and keeps their indices.
    void Init() override;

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
    KvCache *rayCaches;
    double lightingAccuracy;
    long lightingCount;
    long lightingDepth;
    double lightingThreshold;
    double lightingMaxPatchEdge;
    double lightingMinPatchEdge;
    double lightingMaxAngle;
    double lightingMinAngle;
    long lightingCells;
    KvLightGrid *lightGrid;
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
    unsigned char radiosityFileMode;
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
};

#endif
