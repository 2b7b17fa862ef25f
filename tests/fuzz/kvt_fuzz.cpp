// Fuzz target of the KVT reader: the checks, the header reader, the whole
// file and rectangle reads, and a read-only texture on the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "image/kvt.h"
#include "image/texture.h"

namespace {

struct Sink : KvTextureLoader {
  double sum = 0;
  void SetCPixel(long, long, KvVector3 c) override { sum += c.x + c.y + c.z; }
  void SetAPixel(long, long, double v) override { sum += v; }
  void SetZPixel(long, long, double v) override { sum += v; }
  void SetPixel(unsigned char, long, long, long v) override { sum += v; }
  void SetPixel(unsigned char, long, long, double v) override { sum += v; }
};

struct Saver : KvTextureSaver {
  unsigned short w, h;
  unsigned char nI, nF;
  Saver(unsigned short W, unsigned short H, unsigned char I, unsigned char F)
      : w(W), h(H), nI(I), nF(F) {}
  bool HasCChannel() const override { return true; }
  bool HasAChannel() const override { return w % 2; }
  bool HasZChannel() const override { return true; }
  unsigned char GetIntChannelCount() const override { return nI; }
  char *GetIntChannelName(unsigned char) const override { return const_cast<char *>("id"); }
  unsigned char GetFloatChannelCount() const override { return nF; }
  unsigned short GetWidth() const override { return w; }
  unsigned short GetHeight() const override { return h; }
  void GetCPixel(long x, long y, KvVector3 &c) const override { c = {x * 0.1, -y * 3.0, 1e5}; }
  void GetAPixel(long x, long y, double &a) const override { a = x - y; }
  void GetPixel(unsigned char, long x, long y, long &v) const override { v = x * y; }
};

std::vector<uint8_t> Bytes(const char *name) {
  std::vector<uint8_t> out;
  FILE *f = std::fopen(name, "rb");
  for (int c; f && (c = std::fgetc(f)) != EOF;)
    out.push_back(static_cast<uint8_t>(c));
  if (f)
    std::fclose(f);
  return out;
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  const char *name = "kvt_fuzz_seed.kvt";
  Saver shapes[] = {{3, 2, 0, 0}, {60, 7, 1, 1}, {51, 52, 2, 0}, {1, 1, 0, 3}};
  for (const Saver &s : shapes) {
    KvSaveTexture(name, &s);
    seeds.push_back(Bytes(name));
  }
  unlink(name);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  std::string file = "kvt_fuzz_XXXXXX";
  bool written = WriteFuzzFile(file, data, size);
  FuzzFile(file);
  if (!written)
    return 0;
  const char *name = file.c_str();
  Sink sink;
  try {
    if (KvCheckTexture(name)) {
      unsigned short w = 0, h = 0;
      KvLoadTextureHeader(name, &w, &h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
      KvLoadTextureHeader(name, &sink);
      KvLoadTextureBlock(name, &sink, w / 3, h / 2, w - w / 3, h - h / 2);
      {
        // The texture is closed before the file is read whole; its server
        // goes with the input.
        KvTextureServer &server = FuzzNew<KvTextureServer>(16);
        KvTexture t(&server, name, "r");
        for (long i = 0; i < 64; i++) {
          KvVector3 c;
          double a;
          long v;
          t.GetCPixel(i * 7 % (w + 1), i * 3 % (h + 1), c);
          t.GetAPixel(
              i * 0.37 - 3, i * 0.11, a,
              i % 2 ? static_cast<double (*)(double)>(nullptr) : +[](double f) { return f; });
          t.GetPixel(static_cast<unsigned char>(i % 3), i, i, v);
          sink.sum += c.x + a + v;
        }
      }
      KvLoadTexture(name, &sink);
    }
  } catch (const KvNotTextureFormat &) {
  }
  return sink.sum == 12345.678 ? 1 : 0;
}
