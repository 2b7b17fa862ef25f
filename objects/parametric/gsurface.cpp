// "gsurface": the old parameter set mapped onto a caching surface engine.
#include "objects/parametric/gsurface.h"

#include <cstring>

#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "surface_engine/surface_engine.h"

KvObject *KvGSurfaceFactory::Create(const KvArgList &list) {
  const char *where = "KvGSurfaceFactory::Create()";
  KvErrorHandler handler = scene ? scene->GetErrorHandler() : KvDefaultErrorHandler;
  KvError warning("old \"gsurface\" object type: remapping to \"surface-engine\"", where, 0);
  (handler ? handler : KvDefaultErrorHandler)(warning);
  KvObjectArgs args(scene, list, where);
  if (args.Refused())
    return nullptr;
  KvSurfaceEngine *engine = new KvSurfaceEngine(scene);
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "tolerance")) {
      if (!args.AllOfKind(i + 1, 2, KV_ARG_FLOAT)) {
        args.ReportType(name);
        return i + 1;
      }
      const double fine = args.Get(i + 1).GetFloat();
      engine->SetTolerance(fine, 4.0 * fine, args.Get(i + 2).GetFloat());
      return i + 3;
    }
    if (KvParameterIs(name, "curvature")) {
      if (!args.AllOfKind(i + 1, 1, KV_ARG_FLOAT)) {
        args.ReportType(name);
        return i + 1;
      }
      engine->SetCurvature(args.Get(i + 1).GetFloat());
      return i + 2;
    }
    const bool subdivision = KvParameterIs(name, "subdivision");
    if (subdivision || KvParameterIs(name, "sampling")) {
      if (!args.AllOfKind(i + 1, 2, KV_ARG_INT)) {
        args.ReportType(name);
        return i + 1;
      }
      // "sampling" has no effect any more: its two ints are dropped.
      long minimum = args.Get(i + 1).GetInt(), maximum = args.Get(i + 2).GetInt();
      if (subdivision && !KvSubdivisionInRange(minimum, maximum))
        args.ReportValue(name);
      else if (subdivision)
        engine->SetSubdivision(minimum, maximum);
      return i + 3;
    }
    if (KvParameterIs(name, "surface")) {
      if (!args.AllOfKind(i + 1, 1, KV_ARG_INT)) {
        args.ReportType(name);
        return i + 1;
      }
      // A handle that names no object, or an object that is no surface, is
      // reported through the scene's handler and skipped, so a script's
      // wrong handle does not end the process.
      KvObject *surface = args.Object(args.Get(i + 1).GetInt(), name);
      if (surface && !surface->IsSurface())
        args.Report("object is not a surface");
      else if (surface)
        engine->AddSurface(surface, 1);
      return i + 2;
    }
    return -1;
  });
  return engine;
}

KV_FACTORY_MAKER(KvGSurfaceFactory, KvObjectFactory)
