// Shared steps of the lights' photon emission.
#include "lights/photon_emission.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "foundation/error.h"
#include "foundation/lock.h"
#include "foundation/poll.h"
#include "foundation/random.h"
#include "lights/light.h"
#include "lights/photon.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

void KvPhotonRandom::Pair(double &r1, double &r2) {
  // KvMinStdRandomRaw XORs around each step; two steps in a row equal the
  // pair's single XOR before and after.
  r1 = KvMinStdRandomRaw(state) * KV_PHOTON_RANDOM_SCALE;
  r2 = KvMinStdRandomRaw(state) * KV_PHOTON_RANDOM_SCALE;
}

double KvLightEnergySum(KvScene *scene) {
  double total = 0.0;
  char name[] = "energy";
  for (long i = 0; i < scene->GetLightCount(); ++i) {
    double e = 0.0;
    scene->GetLight(i)->GetProperty(name, e);
    total += e;
  }
  return total;
}

KvPhotonCells::KvPhotonCells(KvHilbertCellList &walker, long width, long height)
    : cells_(nullptr), count_(0) {
  if (width <= 0 || height <= 0)
    return;
  cells_ = new (std::nothrow) uint16_t[width * height][2];
  if (!cells_)
    return;
  // A walk stopped by the poll hook leaves no array behind.
  try {
    walker.Walk(width, height, cells_);
  } catch (...) {
    delete[] cells_;
    throw;
  }
  count_ = walker.count;
}

KvVector3 KvHemisphereDirection(double du, double dv, long x, long y, double r1, double r2) {
  double z = 1.0 - dv * (y + r2);
  double phi = 2.0 * M_PI * du * (x + r1);
  double s = 1.0 - z * z;
  s = s > 0.0 ? std::sqrt(s) : 0.0;
  return KvVector3(s * std::cos(phi), s * std::sin(phi), z);
}

double KvSphereVisibility(KvScene *scene, const KvVector3 &origin, KvPhotonRandom &random,
                          KvHilbertCellList &walker) {
  KvPhotonCells cells(walker, 200, 50);
  double f = 0.0;
  KvRay ray;
  KvNode node;
  for (int side = 0; side < 2; ++side) {
    for (long i = 0; i < cells.Count(); ++i) {
      double r1, r2;
      random.Pair(r1, r2);
      KvVector3 d = KvHemisphereDirection(0.005, 0.02, cells.X(i), cells.Y(i), r1, r2);
      ray.origin = origin;
      ray.direction = side == 0 ? d : -d;
      ray.lastHit = nullptr;
      if (scene->Trace(ray, node, 1e-6, 1e10))
        f += 5e-5;
    }
  }
  return f < 1e-8 ? 1e-8 : f;
}

long KvPhotonBudget(KvScene *scene, double quotient, const char *location) {
  // The conversion is spelled out: what does not fit a 32-bit long counts as
  // nothing and gets the minimum.
  long n = 64;
  if (quotient >= 64.0 && quotient < 2147483648.0)
    n = static_cast<long>(quotient);
  double count = static_cast<double>(KvGetPhotonCount(scene));
  double cap = KV_PHOTON_BUDGET_FACTOR * count;
  if (cap > static_cast<double>(KV_PHOTON_BUDGET_LIMIT))
    cap = static_cast<double>(KV_PHOTON_BUDGET_LIMIT);
  if (cap < 64.0)
    cap = 64.0;
  if (static_cast<double>(n) > cap) {
    long capped = static_cast<long>(cap);
    std::string message =
        "photon budget " + std::to_string(n) + " lowered to " + std::to_string(capped);
    KvError error(message.c_str(), location, 0);
    scene->GetErrorHandler()(error);
    n = capped;
  }
  return n;
}

void KvDeliverPhoton(KvScene *scene, KvNode &node, const KvVector3 &direction,
                     const KvVector3 &color, long channel) {
  KvPhoton photon;
  photon.object = node.object;
  photon.flag = 0;
  photon.SetPosition(node.u, node.v);
  photon.SetDirection(direction);
  photon.SetColor(color);
  node.React(scene, photon, channel);
}

bool KvTransmissionFull(KvScene *scene, long channel) {
  return scene->GetInternal()->Channel(channel).transmissionCount >= KV_STACK_LIMIT;
}

void KvEmitSpherePhotons(KvScene *scene, const char *location, const KvVector3 &position,
                         const KvVector3 &color, double decay, KvHilbertCellList &probeWalker,
                         KvHilbertCellList &walker) {
  KvPhotonRandom random;
  double total = KvLightEnergySum(scene);
  double energy = 4.0 * color.Length();

  double f = KvSphereVisibility(scene, position, random, probeWalker);
  double quotient = 0.5 * static_cast<double>(KvGetPhotonCount(scene)) * energy / (total * f);
  long n = KvPhotonBudget(scene, quotient, location);
  long g = static_cast<long>(std::floor(std::sqrt(static_cast<double>(n)) / 2.0));
  long width = 4 * g, cellCount = 4 * g * g, photons = 8 * g * g;

  KvPhotonProgress progress(location);
  long channel = scene->ChannelOpen(-1, KvVector3(1.0, 1.0, 1.0));
  progress.Start();

  double du = 1.0 / width, dv = 1.0 / g;
  double omega = 2.0 * M_PI * du * dv;
  KvPhotonCells cells(walker, width, g);
  if (cells.Ok()) {
    KvRay ray;
    KvNode node;
    for (int side = 0; side < 2; ++side) {
      for (long i = 0; i < cellCount; ++i) {
        double r1, r2;
        random.Pair(r1, r2);
        KvVector3 d = KvHemisphereDirection(du, dv, cells.X(i), cells.Y(i), r1, r2);
        if (side)
          d = -d;
        ray.origin = position;
        ray.direction = d;
        ray.lastHit = nullptr;
        if (scene->Trace(ray, node, 1e-6, 1e10)) {
          KvVector3 c = color * (omega * KV_INV_PI);
          if (decay != 2.0)
            c = c * std::pow(node.distance, 2.0 - decay);
          KvDeliverPhoton(scene, node, d, c, channel);
        }
        progress.Step(i, i + side * cellCount, photons);
      }
    }
  } else {
    KvError error("out of memory", location, 0);
    scene->GetErrorHandler()(error);
  }
  scene->ChannelClose(channel);
  progress.Finish(photons);
}

namespace {

void Write(const char *text) {
  KvStreamLocker.Lock();
  std::fputs(text, stderr);
  std::fflush(stderr);
  KvStreamLocker.UnLock();
}

}  // namespace

KvPhotonProgress::KvPhotonProgress(const char *header, const char *unit)
    : start_(0), last_(0), unit_(unit) {
  Write((std::string(header) + "\n").c_str());
}

void KvPhotonProgress::Start() {
  start_ = std::time(nullptr);
  last_ = std::time(nullptr);
}

void KvPhotonProgress::Line(long done, long total, time_t now) {
  long elapsed = static_cast<long>(std::difftime(now, start_));
  char line[128];
  std::snprintf(line, sizeof line, "\r%02ld:%02ld:%02ld - %s %ld / %ld", elapsed / 3600,
                (elapsed % 3600) / 60, elapsed % 60, unit_, done, total);
  Write("\r                   \r");
  Write(line);
}

void KvPhotonProgress::Step(long i, long done, long total) {
  KvPoll();
  if (i % 1000 != 0)
    return;
  time_t now = std::time(nullptr);
  if (static_cast<long>(std::difftime(now, last_)) < 10)
    return;
  Line(done, total, now);
  last_ = now;
}

void KvPhotonProgress::Finish(long total) {
  Line(total, total, std::time(nullptr));
  Write("\n");
}

void KvPhotonProgress::End() { Write("\n"); }

void KvPhotonRowLine(long done, long total, bool erase) {
  if (erase)
    Write("\r                    \r");
  char line[96];
  std::snprintf(line, sizeof line, "\rphoton %ld / %ld", done, total);
  Write(line);
}
