// The "default" interface: global settings, ray caches, irradiance cache and
// photon map ownership, path TAGs, and its factory's parameter list.
#include "gi/default_interface.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/error.h"
#include "foundation/noise.h"
#include "foundation/parameter_name.h"
#include "gi/cache.h"
#include "gi/rad_tree.h"
#include "gi/radiosity_reuse.h"
#include "gi/wcs_photon_tree.h"
#include "lights/light_grid.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_path.h"

namespace {

long latestPhotonPass = 0;

void Warn(KvScene *scene, const std::string &message, const char *location) {
  KvError error(message.c_str(), location, 0);
  if (scene)
    scene->GetErrorHandler()(error);
  else
    KvDefaultErrorHandler(error);
}

}  // namespace

KvDefaultInterface::KvDefaultInterface(KvScene *scene_)
    : scene(scene_),
      processors(1),
      displacementOn(1),
      shadowsOn(1),
      volumesOn(1),
      traceDepth(4),
      cacheCount(0),
      cacheSize(0),
      cacheMinTolerance(0.0),
      cacheMaxTolerance(0.0),
      cacheKeyScale(0.0),
      rayCaches(nullptr),
      lightingAccuracy(0.98),
      lightingCount(1),
      lightingDepth(4),
      lightingThreshold(0.02),
      lightingMaxPatchEdge(1.0),
      lightingMinPatchEdge(1.0),
      lightingMaxAngle(0.15707963267948966),
      lightingMinAngle(0.05235987755982988),
      lightingCells(27),
      lightGrid(nullptr),
      radiosityDepth(0),
      radiosityTraceDepth(4),
      radiositySampling(0),
      radiositySamples(100),
      radiosityIncrement(3),
      radiosityThreshold(0.2),
      radiosityBrightness(1.0),
      radiosityMinPatchEdge(10.0),
      radiosityMaxPatchEdge(10.0),
      radiosityPreview(20),
      reuseDistance(0.25),
      minReuseDistance(0.05),
      maxReuseDistance(1e10),
      irradianceRoot(nullptr),
      radiosityEvaluation(0),
      radiosityFileMode(0),
      radiosityFileName(nullptr),
      radiosityMaps(0),
      subSampling(0),
      subSamplingEvaluation(0),
      photonCount(300000),
      photonMapCounts{1000, 50},
      minPhotonMapRadius(0.05),
      maxPhotonMapRadius(0.8),
      densityMapCounts{5000, 1000},
      photonMap(nullptr),
      pixelXTag(0),
      pixelYTag(0),
      pixelUTag(0),
      pixelVTag(0),
      pixeldUTag(0),
      pixeldVTag(0),
      pixelRTag(0),
      pixelDTag(0),
      fovTag(0),
      radiosityDepthTag(0),
      beamDepthTag(0),
      glitterOutput(0),
      glitterRTag(0),
      glitterGTag(0),
      glitterBTag(0),
      photonPass(0) {
  // A newer "default" interface carries on the scene's photon pass and its
  // photon map: new settings before a render keep the caustics.
  if (KvDefaultInterface *old = KvGetDefaultInterface(scene)) {
    photonPass = old->photonPass;
    photonMap = old->photonMap;
    old->photonMap = nullptr;
  }
  KvNoiseInit();
}

KvDefaultInterface::~KvDefaultInterface() {
  DestroyCaches();
  DropIrradianceTree("KvDefaultInterface::~KvDefaultInterface()");
  std::free(radiosityFileName);
  delete photonMap;
  delete lightGrid;
}

const char *KvDefaultInterface::GetName() const { return "default"; }

void KvDefaultInterface::DestroyCaches() {
  delete[] rayCaches;
  rayCaches = nullptr;
}

// Saves the tree in save mode (a failure is reported and skipped) and drops it.
void KvDefaultInterface::DropIrradianceTree(const char *location) {
  if (!irradianceRoot)
    return;
  if (radiosityFileMode == 2 && radiosityFileName && !irradianceRoot->Save(radiosityFileName))
    Warn(scene, std::string("unable to save radiosity file \"") + radiosityFileName + "\"",
         location);
  delete irradianceRoot;
  irradianceRoot = nullptr;
}

void KvDefaultInterface::Init() {
  DestroyCaches();
  if (cacheCount > 0) {
    rayCaches = KvTryNewArray<KvCache>(cacheCount);
    bool built = rayCaches != nullptr;
    for (long i = 0; built && i < cacheCount; i++)
      built = rayCaches[i].Setup(cacheSize);
    if (!built) {
      DestroyCaches();
      KvReportError("out of memory", "KvDefaultInterface::Init()", 1);
    }
  }
  DropIrradianceTree("KvDefaultInterface::Init()");
  // The photon map survives preparations: a photon pass made before a
  // render keeps its caustics.  BeginPhotonPass clears it.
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

void KvDefaultInterface::BeginPhotonPass() {
  delete photonMap;
  photonMap = nullptr;
  photonPass = ++latestPhotonPass;
}

KvDefaultInterface *KvGetDefaultInterface(KvScene *scene) {
  // The scene keeps slot 0's cast from when the slot was filled (null while
  // it is empty).
  return scene ? scene->GetDefaultInterface() : nullptr;
}

void KvBeginPhotonPass(KvScene *scene) {
  if (KvDefaultInterface *d = KvGetDefaultInterface(scene))
    d->BeginPhotonPass();
}

long KvGetLatestPhotonPass() { return latestPhotonPass; }

namespace {

const char *kLocation = "KvDefaultInterfaceFactory::Create()";

// Ceilings of the depths, clamped with a warning: a traced path takes a
// level of the stack (and of the path's weight stack) per bounce, and
// every diffuse bounce gathers the scene again.
const long KV_MAX_TRACE_DEPTH = 64;
const long KV_MAX_RADIOSITY_DEPTH = 8;
// Ceiling of the entries of one ray cache.
const long KV_MAX_RAY_CACHE_SIZE = 65536;
// Ceiling of the photons the lights send out at a preparation.
const long KV_MAX_PHOTON_COUNT = 10000000;

// Reads the list of one Create call; every report goes to the scene's
// handler, and the walk never reads past the list nor a value of the wrong
// kind.
class ParameterWalk {
 public:
  ParameterWalk(const KvArgList &list, KvErrorHandler h)
      : args(list), n(list.GetSize()), handler(h) {}

  const KvArgList &args;
  long n;
  KvErrorHandler handler;

  bool Is(long i, long kind) const { return i >= 0 && i < n && args.Get(i).type == kind; }
  bool Ints(long i, long count) const {
    for (long k = 0; k < count; k++)
      if (!Is(i + k, KV_ARG_INT))
        return false;
    return true;
  }
  bool Floats(long i, long count) const {
    for (long k = 0; k < count; k++)
      if (!Is(i + k, KV_ARG_FLOAT))
        return false;
    return true;
  }
  long Int(long i) const { return args.Get(i).GetInt(); }
  double Float(long i) const { return args.Get(i).GetFloat(); }
  const char *String(long i) const {
    const char *s = args.Get(i).GetString();
    return s ? s : "";
  }
  void Report(const std::string &message) const { handler(KvError(message.c_str(), kLocation, 1)); }
  void Warn(const std::string &message) const { handler(KvError(message.c_str(), kLocation, 0)); }
  // True when the count floats from i are finite; otherwise the parameter's
  // non-finite value is reported.
  bool Finite(long i, long count, const char *name) const {
    for (long k = 0; k < count; k++)
      if (!std::isfinite(Float(i + k))) {
        Report(std::string("non-finite value for \"") + name + "\" parameter");
        return false;
      }
    return true;
  }
  void WrongType(const char *name) const {
    Report(std::string("wrong type for \"") + name + "\" parameter");
  }
};

// Parameters of one int or one float value; exactly one member is set.
struct SingleParam {
  const char *name;
  long KvDefaultInterface::*intField;
  double KvDefaultInterface::*floatField;
  unsigned char KvDefaultInterface::*flagField;  // low 8 bits of an int
};

using D = KvDefaultInterface;

const SingleParam kSingleParams[] = {
    {"processors", &D::processors, nullptr, nullptr},
    {"displacement", nullptr, nullptr, &D::displacementOn},
    {"shadows", nullptr, nullptr, &D::shadowsOn},
    {"volumes", nullptr, nullptr, &D::volumesOn},
    {"trace-depth", &D::traceDepth, nullptr, nullptr},
    {"radiosity-samples", &D::radiositySamples, nullptr, nullptr},
    {"radiosity-increment", &D::radiosityIncrement, nullptr, nullptr},
    {"radiosity-threshold", nullptr, &D::radiosityThreshold, nullptr},
    {"radiosity-brightness", nullptr, &D::radiosityBrightness, nullptr},
    {"lighting-accuracy", nullptr, &D::lightingAccuracy, nullptr},
    {"lighting-count", &D::lightingCount, nullptr, nullptr},
    {"lighting-depth", &D::lightingDepth, nullptr, nullptr},
    {"lighting-threshold", nullptr, &D::lightingThreshold, nullptr},
    {"lighting-cells", &D::lightingCells, nullptr, nullptr},
    {"photon-count", &D::photonCount, nullptr, nullptr},
};

// Parameters of two floats, stored in the order given.
struct PairParam {
  const char *name;
  double KvDefaultInterface::*first;
  double KvDefaultInterface::*second;
};

const PairParam kPairParams[] = {
    {"radiosity-patch-edge", &D::radiosityMaxPatchEdge, &D::radiosityMinPatchEdge},
    {"lighting-patch-edge", &D::lightingMaxPatchEdge, &D::lightingMinPatchEdge},
    {"lighting-angle", &D::lightingMaxAngle, &D::lightingMinAngle},
    {"photon-clustering-radius", &D::maxPhotonMapRadius, &D::minPhotonMapRadius},
};

// Counts that size the work of every render, and the most each may be: a
// larger value is clamped with a warning.  The render's workers take their
// turns on one thread, each with buffers of its own.
struct Ceiling {
  long KvDefaultInterface::*field;
  long most;
};
const Ceiling kCeilings[] = {
    {&D::processors, 64},
    {&D::radiositySamples, kKvMaxRadiosityPassRays},
    // Each level of a traced path is a level of the stack.
    {&D::traceDepth, KV_MAX_TRACE_DEPTH},
    // The lights share this many photons out at every preparation.
    {&D::photonCount, KV_MAX_PHOTON_COUNT},
};

// The photons of one caustic estimate, kept within their ceiling.
long EstimateCount(const ParameterWalk &w, const char *name, long v) {
  return KvClampCount(w.handler, kLocation, name, v, LONG_MIN, KV_MAX_PHOTON_ESTIMATE);
}

// Applies the parameter at index i (a name); returns the index to go on at.
long Apply(KvDefaultInterface *d, const ParameterWalk &w, long i) {
  const char *name = w.String(i);
  for (const SingleParam &p : kSingleParams) {
    if (!KvParameterIs(name, p.name))
      continue;
    long kind = p.floatField ? KV_ARG_FLOAT : KV_ARG_INT;
    if (!w.Is(i + 1, kind)) {
      w.WrongType(p.name);
      return i + 2;
    }
    if (p.floatField) {
      if (w.Finite(i + 1, 1, p.name))
        d->*p.floatField = w.Float(i + 1);
    } else if (p.flagField) {
      d->*p.flagField = (unsigned char)(w.Int(i + 1) & 0xFF);
    } else {
      long v = w.Int(i + 1);
      if (v < 0 && p.intField == &D::radiositySamples) {
        w.Report("negative value for \"radiosity-samples\" parameter");
        return i + 2;
      }
      for (const Ceiling &c : kCeilings)
        if (c.field == p.intField)
          v = KvClampCount(w.handler, kLocation, p.name, v, LONG_MIN, c.most);
      d->*p.intField = v;
    }
    return i + 2;
  }
  for (const PairParam &p : kPairParams) {
    if (!KvParameterIs(name, p.name))
      continue;
    if (!w.Floats(i + 1, 2)) {
      w.WrongType(p.name);
      return i + 3;
    }
    if (w.Finite(i + 1, 2, p.name)) {
      d->*p.first = w.Float(i + 1);
      d->*p.second = w.Float(i + 2);
    }
    return i + 3;
  }
  if (KvParameterIs(name, "caching")) {
    if (i + 4 >= w.n || !w.Ints(i + 1, 2) || !w.Floats(i + 3, 2)) {
      w.Report("wrong parameter list for \"caching\" parameter");
      return i + 5;
    }
    long count = w.Int(i + 1), size = w.Int(i + 2);
    if (count < 0 || size < 0) {
      w.Report("negative count or size for \"caching\" parameter");
      return i + 5;
    }
    // One cache per level of a path, each searched entry by entry.
    d->cacheCount = KvClampCount(w.handler, kLocation, name, count, 0, KV_MAX_TRACE_DEPTH);
    d->cacheSize = KvClampCount(w.handler, kLocation, name, size, 0, KV_MAX_RAY_CACHE_SIZE);
    d->cacheMinTolerance = w.Float(i + 3);
    d->cacheMaxTolerance = w.Float(i + 4);
    d->cacheKeyScale = d->cacheMaxTolerance != 0.0 ? 2.0 / d->cacheMaxTolerance : 0.0;
    return i + 5;
  }
  if (KvParameterIs(name, "radiosity-depth")) {
    if (!w.Is(i + 1, KV_ARG_INT)) {
      w.WrongType("radiosity-depth");
      return i + 2;
    }
    // Each diffuse bounce gathers the scene again: the work grows as the
    // power of the depth.
    d->radiosityDepth =
        KvClampCount(w.handler, kLocation, name, w.Int(i + 1), LONG_MIN, KV_MAX_RADIOSITY_DEPTH);
    if (w.Is(i + 2, KV_ARG_INT)) {
      d->radiosityTraceDepth =
          KvClampCount(w.handler, kLocation, name, w.Int(i + 2), LONG_MIN, KV_MAX_TRACE_DEPTH);
      return i + 3;
    }
    return i + 2;
  }
  if (KvParameterIs(name, "radiosity-sampling")) {
    if (w.Is(i + 1, KV_ARG_INT)) {
      d->radiositySampling = w.Int(i + 1);
      return i + 2;
    }
    if (!w.Is(i + 1, KV_ARG_STRING)) {
      w.WrongType("radiosity-sampling");
      return i + 1;
    }
    const char *mode = w.String(i + 1);
    if (std::strcmp(mode, "default") == 0)
      d->radiositySampling = 0;
    else if (std::strcmp(mode, "stratified") == 0)
      d->radiositySampling = 1;
    else
      w.Report("wrong string for \"radiosity-sampling\" parameter");
    return i + 2;
  }
  if (KvParameterIs(name, "radiosity-reuse-distance")) {
    if (w.Floats(i + 1, 3)) {
      d->reuseDistance = w.Float(i + 1);
      d->maxReuseDistance = w.Float(i + 2);
      d->minReuseDistance = w.Float(i + 3);
      return i + 4;
    }
    if (w.Floats(i + 1, 2)) {
      d->maxReuseDistance = w.Float(i + 1);
      d->minReuseDistance = w.Float(i + 2);
      return i + 3;
    }
    if (w.Floats(i + 1, 1)) {
      d->reuseDistance = w.Float(i + 1);
      return i + 2;
    }
    w.WrongType("radiosity-reuse-distance");
    return i + 2;
  }
  if (KvParameterIs(name, "radiosity-file")) {
    if (w.Is(i + 1, KV_ARG_STRING) && w.args.Get(i + 1).GetString()) {
      long mode = -1;
      if (w.Is(i + 2, KV_ARG_INT)) {
        mode = w.Int(i + 2) & 0xFF;
      } else if (w.Is(i + 2, KV_ARG_STRING)) {
        const char *m = w.String(i + 2);
        if (std::strcmp(m, "save") == 0)
          mode = 2;
        else if (std::strcmp(m, "load") == 0)
          mode = 1;
      }
      std::string path;
      // Mode bit 2 saves the file: an output.
      if (mode >= 0 && !KvResolveScenePath(d->scene, w.String(i + 1), path,
                                           "KvDefaultInterfaceFactory::Create()", (mode & 2) != 0))
        return i + 3;
      if (mode >= 0) {
        std::free(d->radiosityFileName);
        d->radiosityFileName = strdup(path.c_str());
        d->radiosityFileMode = (unsigned char)mode;
        return i + 3;
      }
    }
    w.WrongType("radiosity-file");
    return i + 3;
  }
  if (KvParameterIs(name, "radiosity-maps")) {
    if (!w.Is(i + 1, KV_ARG_INT)) {
      w.WrongType("radiosity-maps");
      return i + 1;
    }
    d->radiosityMaps = w.Int(i + 1) != 0;
    return i + 2;
  }
  if (KvParameterIs(name, "photon-clustering-count")) {
    if (w.Ints(i + 1, 2)) {
      d->photonMapCounts[0] = w.Int(i + 1);
      d->photonMapCounts[1] = EstimateCount(w, "photon-clustering-count", w.Int(i + 2));
      return i + 3;
    }
    if (w.Ints(i + 1, 1)) {
      d->photonMapCounts[0] = w.Int(i + 1);
      d->photonMapCounts[1] = EstimateCount(w, "photon-clustering-count", w.Int(i + 1));
      return i + 2;
    }
    w.WrongType("photon-clustering-count");
    return i + 1;
  }
  if (KvParameterIs(name, "photon-clustering")) {
    if (!w.Ints(i + 1, 2) || !w.Floats(i + 3, 2)) {
      w.WrongType("photon-clustering");
      return i + 5;
    }
    d->photonMapCounts[0] = w.Int(i + 1);
    d->photonMapCounts[1] = EstimateCount(w, "photon-clustering", w.Int(i + 2));
    d->maxPhotonMapRadius = w.Float(i + 3);
    d->minPhotonMapRadius = w.Float(i + 4);
    return i + 5;
  }
  if (KvParameterIs(name, "density-map")) {
    if (!w.Ints(i + 1, 2)) {
      w.WrongType("density-map");
      return i + 3;
    }
    d->densityMapCounts[0] = w.Int(i + 1);
    d->densityMapCounts[1] = w.Int(i + 2);
    return i + 3;
  }
  w.Report(std::string("unknown parameter ") + name + "\n");
  return i + 1;
}

}  // namespace

KvInterface *KvDefaultInterfaceFactory::Create(const KvArgList &args) {
  ParameterWalk walk(args, scene->GetErrorHandler());
  KvDefaultInterface *d = new KvDefaultInterface(scene);
  long i = 0;
  while (i < walk.n) {
    if (!walk.Is(i, KV_ARG_STRING)) {
      // A name must be a string; the entry is skipped.
      walk.Report("wrong type for parameter id");
      i++;
      continue;
    }
    i = Apply(d, walk, i);
  }
  return d;
}

KV_FACTORY_MAKER(KvDefaultInterfaceFactory, KvInterfaceFactory)
