// The direct-light loop: lights without shadows are evaluated exactly; the
// shadow-casting ones are estimated without shadow rays, sorted brightest
// first and shadow-tested until the estimated rest cannot matter for the
// path's weight, the rest being added scaled by the light that survived.
#include "scene/light_integrator.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/hash_table.h"
#include "gi/default_interface.h"
#include "lights/light.h"
#include "lights/light_grid.h"
#include "scene/scene.h"

namespace {

// Working arrays of one loop.  Shading nests (a shadow query may shade
// through a transparent surface that lights itself), so there is one set per
// nesting level, kept for reuse; the arrays are resized, never emptied, so
// that a loop allocates nothing once the set has grown.
struct Workspace {
  KvPointerArray<KvLight *> shadowLights{100};
  KvContiguousArray<KvVector3> estimates{100};
  KvPrimitiveArray<double> suffix{100};
};

std::vector<std::unique_ptr<Workspace>> workspaces;
size_t workspaceDepth = 0;

class WorkspaceLease {
 public:
  WorkspaceLease() {
    if (workspaceDepth == workspaces.size())
      workspaces.emplace_back(new Workspace);
    ws_ = workspaces[workspaceDepth++].get();
  }
  ~WorkspaceLease() { --workspaceDepth; }
  Workspace &operator*() const { return *ws_; }

 private:
  Workspace *ws_;
};

// Marks the integrator as running a light loop (see
// KvLightIntegrator::inLightLoop) from construction to destruction.
class LightLoop {
 public:
  explicit LightLoop(KvLightIntegrator &in) : in_(in), was_(in.inLightLoop) {
    in.inLightLoop = true;
    in.lightsKept = 0;
  }
  ~LightLoop() {
    in_.inLightLoop = was_;
    in_.lightsKept = 0;
  }
  LightLoop(const LightLoop &) = delete;
  LightLoop &operator=(const LightLoop &) = delete;

 private:
  KvLightIntegrator &in_;
  bool was_;
};

// Evaluates one light with shadow flag f into r.  Inline: the loop calls it
// for every light twice.
[[gnu::always_inline]] inline void Evaluate(KvLight *light, KvLightIntegrator &integrator, KvVector3 &r, long channel,
              unsigned char f) {
  static const double kUnit1[2] = {0, 1};
  static const double kUnit2[4] = {0, 0, 1, 1};
  static const double kUnit3[6] = {0, 0, 0, 1, 1, 1};
  double domain[6];
  switch (light->GetDimensions()) {
    case 0:
      integrator.Illumination(light, nullptr, r, channel, f);
      return;
    case 1:
      std::copy(kUnit1, kUnit1 + 2, domain);
      break;
    case 2:
      std::copy(kUnit2, kUnit2 + 4, domain);
      break;
    case 3:
      std::copy(kUnit3, kUnit3 + 6, domain);
      break;
    default:
      // No light samples a domain of more than three parameters.
      r = KvVector3(0.0, 0.0, 0.0);
      return;
  }
  light->Emit(domain, &integrator, r, channel, f);
}

// KvColorComparator::Compare without the virtual call.
inline long BrightnessOrder(const KvVector3 &a, const KvVector3 &b) {
  double la = a.SqLength();
  double lb = b.SqLength();
  if (la > lb)
    return -1;
  if (la == lb)
    return 0;
  return 1;
}

// Whether a light grid cell holds the light.  The cell's set holds exactly
// the lights of its list, so a short list is searched directly.
bool CellHolds(const KvPointerArray<KvLight *> &lights, const KvTHashTable<long> &set,
               KvLight *light) {
  const long n = lights.GetSize();
  if (n <= 8) {
    for (long i = 0; i < n; ++i)
      if (lights[i] == light)
        return true;
    return false;
  }
  long value;
  return set.GetSymbol((long)light, value);
}

// What the sort's partitioning does with two: it exchanges them unless the
// second is strictly dimmer or either is NaN.
inline void SortTwo(KvVector3 *e, KvLight **lights) {
  if (e[1].SqLength() >= e[0].SqLength()) {
    std::swap(e[0], e[1]);
    std::swap(lights[0], lights[1]);
  }
}

}  // namespace

// KvInstanceArray::Sort's quicksort on the plain arrays: the same
// partitions, comparisons and exchanges, hence the same order for ties.
void KvSortBrightestFirst(KvVector3 *e, KvLight **lights, long size, long first, long last) {
  if (size == 2 && first == 0 && last == 1) {
    SortTwo(e, lights);
    return;
  }
  KvHoareSort<KvVector3>(
      size, first, last, [e](long i) -> const KvVector3 & { return e[i]; }, BrightnessOrder,
      [e, lights](long lo, long hi) {
        std::swap(lights[lo], lights[hi]);
        std::swap(e[lo], e[hi]);
      });
}

long KvColorComparator::Compare(const KvVector3 &a, const KvVector3 &b) {
  return BrightnessOrder(a, b);
}

void KvColorComparator::OnSwap(long i, long j) {
  if (!lights)
    return;
  KvLight *t = (*lights)[i];
  (*lights)[i] = (*lights)[j];
  (*lights)[j] = t;
}

void KvIntegrateLight(KvScene *scene, const KvPointerArray<KvLight *> *lightSet,
                      KvLightIntegrator &integrator, KvVector3 &sum, long channel) {
  sum = KvVector3(0.0, 0.0, 0.0);
  if (!lightSet)
    return;
  const long setSize = lightSet->GetSize();
  if (setSize == 0)
    return;
  KvDefaultInterface *di = static_cast<KvDefaultInterface *>(scene->GetDefaultSlot());
  const long nc = di->lightingCount;

  WorkspaceLease lease;
  Workspace &ws = *lease;
  LightLoop loop(integrator);
  KvPointerArray<KvLight *> &shadowLights = ws.shadowLights;
  // Room for every light of the set; m counts the shadow-casting ones.
  if (shadowLights.GetSize() < setSize)
    shadowLights.SetSize(setSize);
  long m = 0;
  KvVector3 r;

  // Candidates: every light of the set, or those of the grid cell that holds
  // the integrator's point.
  KvPointerArray<KvLight *> *cellLights = nullptr;
  KvTHashTable<long> *cellSet = nullptr;
  if (integrator.HasPosition()) {
    KvVector3 p;
    integrator.GetPosition(p);
    KvBuildLightGrid(scene);
    di->lightGrid->Get(p, &cellLights, &cellSet);
  }
  if (cellLights && cellLights->GetSize() == 0)
    return;
  for (long i = 0; i < setSize; ++i) {
    KvLight *light = (*lightSet)[i];
    bool shadowed;
    if (cellLights) {
      if (!CellHolds(*cellLights, *cellSet, light))
        continue;
      shadowed = di->shadowsOn && light->HasShadows();
    } else {
      shadowed = light->HasShadows();
    }
    if (shadowed) {
      shadowLights[m++] = light;
    } else {
      Evaluate(light, integrator, r, channel, 0);
      sum = sum + r;
    }
  }

  // Few shadow-casting lights: test them all.
  if (m < nc) {
    for (long i = 0; i < m; ++i) {
      Evaluate(shadowLights[i], integrator, r, channel, 1);
      sum = sum + r;
    }
    return;
  }
  if (m == 0)
    return;

  KvContiguousArray<KvVector3> &e = ws.estimates;
  e.SetSize(m);
  for (long i = 0; i < m; ++i)
    Evaluate(shadowLights[i], integrator, e[i], channel, 0);
  if (m == 2)
    SortTwo(e.GetData(), shadowLights.GetData());
  else
    KvSortBrightestFirst(e.GetData(), shadowLights.GetData(), m, 0, m - 1);

  // S[i]: estimated light of lights i .. m-1.
  KvPrimitiveArray<double> &S = ws.suffix;
  S.SetSize(m);
  S[m - 1] = e[m - 1].Length();
  for (long i = m - 2; i >= 0; --i)
    S[i] = e[i].Length() + S[i + 1];

  const double k = scene->GetADCValue(channel) * di->lightingAccuracy;
  double acc = 0.0;
  long i = 0;
  for (;; ++i) {
    Evaluate(shadowLights[i], integrator, r, channel, 1);
    sum = sum + r;
    if (i == m - 1)
      return;
    acc += r.Length();
    if (i >= nc - 1 && (S[i + 1] < 1.0 - k || k * (acc + S[i + 1]) <= acc))
      break;
  }
  // Every tested light fully shadowed: drop the rest.
  if (acc == 0.0)
    return;
  KvVector3 rest(0.0, 0.0, 0.0);
  for (long j = i + 1; j < m; ++j)
    rest = rest + e[j];
  double estimated = S[0] - S[i + 1];
  double ratio = estimated > 0.0 ? acc / estimated : 1.0;
  if (ratio < 0.0)
    ratio = 0.0;
  if (ratio > 1.0)
    ratio = 1.0;
  sum = sum + rest * ratio;
}

void KvBuildLightGrid(KvScene *scene) {
  KvDefaultInterface *di = static_cast<KvDefaultInterface *>(scene->GetDefaultSlot());
  if (!di->lightGrid)
    di->lightGrid = new KvLightGrid(scene);
}

void KvIntegrateLight(KvScene *, KvLight *, const KvVector3 &, KvVector3 &) {}
