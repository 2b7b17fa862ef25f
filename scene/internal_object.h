// KvInternalObject: the photon data of one object: a photon list per side of
// the surface and the irradiance grids computed from them.
#ifndef VADODURIV_SCENE_INTERNAL_OBJECT_H
#define VADODURIV_SCENE_INTERNAL_OBJECT_H

#include "foundation/arrays.h"
#include "lights/photon.h"

class KvScene;
class KvObject;

struct KvInternalObject {
  KvInternalObject()
      : front(0),
        back(0),
        frontResolution(0),
        backResolution(0),
        frontGrid(0),
        backGrid(0),
        frontCausticRadius(0.0),
        backCausticRadius(0.0),
        photonPass(0) {}
  // Releases both lists with their records and both grids.
  ~KvInternalObject() {
    delete front;
    delete back;
    delete[] frontGrid;
    delete[] backGrid;
  }

  KvInstanceArray<KvPhoton> *front;
  KvInstanceArray<KvPhoton> *back;
  unsigned short frontResolution;
  unsigned short backResolution;
  // resolution x resolution packed colours of four bytes each.
  unsigned char (*frontGrid)[4];
  unsigned char (*backGrid)[4];
  double frontCausticRadius;
  double backCausticRadius;
  // Photon pass the data was stored in; data of an earlier pass is dropped.
  long photonPass;

  // Turn one side's photon list into its irradiance grid and caustic radius.
  void FwdIrradiance(KvScene *scene, KvObject *object);
  void BwdIrradiance(KvScene *scene, KvObject *object);

 private:
  KvInternalObject(const KvInternalObject &) = delete;
  KvInternalObject &operator=(const KvInternalObject &) = delete;
};

#endif
