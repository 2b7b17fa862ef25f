// Fuzz target of the "noise.dat" loader: the input is installed as the
// tables file of a private directory, loaded, and sampled.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/noise.h"
#include "foundation/turbulence.h"
#include "fuzz_seeds.h"

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  // The tables the build generated.
  const char *dir = getenv("ZADERIZAZEZUD");
  std::string path = std::string(dir ? dir : ".") + "/noise.dat";
  if (FILE *f = fopen(path.c_str(), "rb")) {
    std::vector<uint8_t> d(35912);
    d.resize(fread(d.data(), 1, d.size(), f));
    fclose(f);
    seeds.push_back(d);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *tmp = getenv("DUZOZARUVIDEV");
  std::string dir = std::string(tmp ? tmp : ".") + "/noise_fuzz_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  std::string path = dir + "/noise.dat";
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  setenv("ZADERIZAZEZUD", dir.c_str(), 1);
  // Loading ends the process on a damaged file; clean up either way (the
  // removal at exit registered once).
  static std::string cleanupFile, cleanupDir;
  cleanupFile = path;
  cleanupDir = dir;
  static bool registered = false;
  if (!registered) {
    registered = true;
    atexit([] {
      unlink(cleanupFile.c_str());
      rmdir(cleanupDir.c_str());
    });
  }
  KvNoiseInit();
  unlink(path.c_str());
  rmdir(dir.c_str());
  double sum = 0;
  for (int i = 0; i < 4; i++) {
    KvVector3 p(i * 7.3 - 50, i * -3.1, i * 1e7);
    sum += Noise(p) + UNoise(KvVector4(p.x, p.y, p.z, i)) + Turbulence(p, 0.5, 2, 300, 0.5);
    KvVector3 out;
    GeneralTurbulence(KvUCraterBasis, p, out, KvVector3(0.5, 0.6, 0.7), 2, i * 70.5, 1);
    sum += out.x;
  }
  return sum == 12345.678 ? 1 : 0;
}
