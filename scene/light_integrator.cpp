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
#include "scene/light_loop.h"
#include "scene/scene.h"

namespace {

// Working arrays of one loop.  Shading nests (a shadow query may shade
// through a transparent surface that lights itself), so there is one set per
// nesting level, kept for reuse; the arrays are resized, never emptied, so
// that a loop allocates nothing once the set has grown.
struct Workspace {
  KvPrimitiveArray<long> lit{100};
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
[[gnu::always_inline]] inline void Evaluate(KvLight *light, KvLightIntegrator &integrator,
                                            KvVector3 &r, long channel, unsigned char f) {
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

// The lights of a set through the integrator's and the lights' virtual
// interfaces.
struct VirtualSource {
  const KvPointerArray<KvLight *> &set;
  KvLightIntegrator &integrator;

  KvLight *Light(long i) const { return set[i]; }
  bool Shadows(long i) const { return set[i]->HasShadows(); }
  void Candidate(long) {}
  void Evaluate(long i, KvVector3 &r, long channel, unsigned char f) {
    ::Evaluate(set[i], integrator, r, channel, f);
  }
  void EvaluateTested(long i, KvVector3 &r, long channel, const KvVector3 &) {
    ::Evaluate(set[i], integrator, r, channel, 1);
  }
};

}  // namespace

// KvInstanceArray::Sort's quicksort on the plain arrays: the same
// partitions, comparisons and exchanges, hence the same order for ties.
void KvSortBrightestFirst(KvVector3 *e, KvLight **lights, long size, long first, long last) {
  KvSortBrightestFirstBy(e, lights, size, first, last);
}

long KvColorComparator::Compare(const KvVector3 &a, const KvVector3 &b) {
  return KvBrightnessOrder(a, b);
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
  WorkspaceLease lease;
  Workspace &ws = *lease;
  LightLoop loop(integrator);
  // Room for every light of the set.
  if (ws.lit.GetSize() < setSize)
    ws.lit.SetSize(setSize);
  if (ws.estimates.GetSize() < setSize)
    ws.estimates.SetSize(setSize);
  if (ws.suffix.GetSize() < setSize)
    ws.suffix.SetSize(setSize);
  KvVector3 p;
  const KvVector3 *position = nullptr;
  if (integrator.HasPosition()) {
    integrator.GetPosition(p);
    position = &p;
  }
  VirtualSource source{*lightSet, integrator};
  KvLightLoop(scene, setSize, source, position, sum, channel, ws.lit.GetData(),
              ws.estimates.GetData(), ws.suffix.GetData());
}

void KvBuildLightGrid(KvScene *scene) {
  KvDefaultInterface *di = static_cast<KvDefaultInterface *>(scene->GetDefaultSlot());
  if (!di->lightGrid)
    di->lightGrid = new KvLightGrid(scene);
}

void KvIntegrateLight(KvScene *, KvLight *, const KvVector3 &, KvVector3 &) {}
