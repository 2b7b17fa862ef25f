// KvVolumetricEngineInterface ("volumetric-engine"): the scene interface of
// the volumetric engine.  Its swap file and cache come with the engine itself.
#ifndef VADODURIV_INTERIORS_VOLUMETRIC_ENGINE_INTERFACE_H
#define VADODURIV_INTERIORS_VOLUMETRIC_ENGINE_INTERFACE_H

#include "gi/interface.h"

class KvVolumetricEngineInterface : public KvInterface {
public:
    KvVolumetricEngineInterface() {}
    const char *GetName() const override { return "volumetric-engine"; }
    void Init() override {}
};

#endif
