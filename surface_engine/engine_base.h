// KvSurfaceEngineBase: what both surface engines hold alike: the list of
// parametric surfaces they tessellate (not owned), each with its own-init
// flag, and the split settings with their setters.
#pragma once

#include "foundation/arrays.h"
#include "scene/object.h"
#include "surface_engine/surface_split.h"

class KvSurfaceEngineBase : public KvObject {
 public:
  // Appends a parametric surface and its own-init flag (1: the engine calls
  // the surface's Init and Xform from its own).  Anything that is not a
  // surface is refused with a fault.
  void AddSurface(KvObject *surface, unsigned char ownInit);
  void SetTolerance(double fine, double coarse, double slack) {
    settings.SetTolerance(fine, coarse, slack);
  }
  void SetCurvature(double c) { settings.SetCurvature(c); }
  void SetSubdivision(long minimum, long maximum) { settings.SetSubdivision(minimum, maximum); }
  void SetUniform(unsigned char flag) { settings.uniform = flag; }

  long GetSurfaceCount() const { return surfaces.GetSize(); }
  KvObject *GetSurface(long i) const { return surfaces[i]; }
  const KvSurfaceSplitSettings &GetSettings() const { return settings; }

 protected:
  // `addWhere` is the location of the fault AddSurface reports.
  KvSurfaceEngineBase(KvScene *scene, const char *addWhere) : KvObject(scene), addWhere(addWhere) {}

  KvPointerArray<KvObject *> surfaces;
  KvInstanceArray<unsigned char> ownInit;
  KvSurfaceSplitSettings settings;

 private:
  const char *addWhere;
};
