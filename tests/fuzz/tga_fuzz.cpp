// Fuzz target of the TGA reader: header, whole file and one rectangle.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "image/tga.h"

namespace {

struct Sink : KvTGALoader {
  unsigned long sum = 0;
  void SetCPixel(long x, long y, unsigned char r, unsigned char g, unsigned char b) override {
    sum += x + y + r + g + b;
  }
  void SetAPixel(long, long, unsigned char a) override { sum += a; }
};

std::vector<uint8_t> Header(uint8_t type, unsigned w, unsigned h, uint8_t depth, uint8_t desc) {
  return {3,
          0,
          type,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(w),
          static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h),
          static_cast<uint8_t>(h >> 8),
          depth,
          desc,
          'a',
          'b',
          'c'};
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  // Uncompressed 24 and 16 bits, run-length 32 bits in both row orders.
  auto raw = Header(2, 3, 2, 24, 0x20);
  for (int i = 0; i < 18; i++)
    raw.push_back(static_cast<uint8_t>(i * 13));
  seeds.push_back(raw);
  auto sixteen = Header(2, 2, 2, 16, 0);
  for (int i = 0; i < 8; i++)
    sixteen.push_back(static_cast<uint8_t>(i * 31));
  seeds.push_back(sixteen);
  for (uint8_t desc : {0x28, 0x08}) {
    auto rle = Header(10, 55, 3, 32, desc);
    for (int i = 0; i < 5; i++) {
      rle.insert(rle.end(),
                 {0x80 + 29, 1, 2, 3, 4, 0x02, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    }
    seeds.push_back(rle);
  }
  // Headers that claim far more pixels than the file holds.
  for (uint8_t type : {2, 10}) {
    auto claims = Header(type, 65535, 65535, 24, 0x20);
    claims.insert(claims.end(), {0xFF, 1, 2, 3});
    seeds.push_back(claims);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  std::string file = "tga_fuzz_XXXXXX";
  bool written = WriteFuzzFile(file, data, size);
  FuzzFile(file);
  if (!written)
    return 0;
  const char *name = file.c_str();
  Sink sink;
  unsigned short w = 0, h = 0;
  if (KvLoadTGAHeader(name, &w, &h, nullptr, nullptr) && w && h) {
    KvLoadTGABlock(name, &sink, w / 2, h / 3, static_cast<unsigned short>(w - w / 2),
                   static_cast<unsigned short>(h - h / 3));
    KvLoadTGA(name, &sink);
  }
  return sink.sum == 1 ? 1 : 0;
}
