// The TGA and KVT stages read the camera image run by run from its blocks:
// the bytes (and, for TGA, the dithering draws) must be those of the
// pixel-by-pixel getters, across block edges and on values out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "image/kvt.h"
#include "image/saver.h"
#include "image/texture.h"
#include "image/tga.h"
#include "image/tga_saver.h"
#include "image_test_util.h"

namespace {

// Paints a 120 x 70 image (blocks of 50) with colours beyond [0, 1], negative and
// non-finite components, alpha and depth.
void Paint(KvTexture &t) {
  for (long y = 0; y < 70; y++) {
    for (long x = 0; x < 120; x++) {
      double k = (x * 37 + y * 11) % 97 / 96.0;
      KvVector3 c(k, 1.0 - k, k * 3.0 - 1.0);
      if ((x + y) % 41 == 0)
        c.y = std::numeric_limits<double>::infinity();
      if ((x * y) % 53 == 7)
        c.x = std::nan("");
      t.SetCPixel(x, y, c);
      t.SetAPixel(x, y, 1.0 - k);
      t.SetZPixel(x, y, k * 100.0);
    }
  }
}

}  // namespace

TEST(RunEncoding, TgaRowsMatchThePixelGettersAndDrawsAcrossBlocks) {
  ScratchTexture image("run_tga.kvt", 120, 70, true, true, true);
  KvTexture &t = *image.texture;
  Paint(t);
  for (unsigned char alpha : {0, 1}) {
    KVTtoTGA saver(&t, alpha);
    const long bpp = saver.HasAChannel() ? 4 : 3;
    // Rows that start inside a block, cross two edges, and one at the end;
    // rectangles of rows across block edges, laid out in an image wider
    // than themselves, one of more rows than draws are taken for at once.
    const long spans[][4] = {
        {30, 5, 90, 1}, {0, 69, 120, 1}, {99, 50, 2, 1}, {45, 47, 30, 6}, {0, 30, 120, 8}};
    for (const auto &s : spans) {
      const long x = s[0], y = s[1], w = s[2], h = s[3], stride = (w + 3) * bpp;
      std::vector<unsigned char> byPixel(h * stride, 0xEE), byRun(h * stride, 0xEE);
      std::srand(11);
      for (long k = 0; k < h; k++)
        for (long i = 0; i < w; i++) {
          unsigned char *q = byPixel.data() + k * stride + i * bpp;
          saver.GetCPixel(x + i, y + k, q[2], q[1], q[0]);
          if (bpp == 4)
            saver.GetAPixel(x + i, y + k, q[3]);
        }
      int nextByPixel = std::rand();
      std::srand(11);
      KVTtoTGA::EncodeRect(&saver, x, y, w, h, bpp, byRun.data(), stride);
      EXPECT_EQ(byPixel, byRun) << "rows " << y << ".." << y + h - 1 << " from " << x;
      EXPECT_EQ(nextByPixel, std::rand()) << "dithering draws differ";
    }
  }
}

TEST(RunEncoding, KvtFileFromTheImageEqualsTheByNameWriter) {
  ScratchFile byName("run_kvt_name.kvt"), direct("run_kvt_direct.kvt");
  ScratchTexture image("run_kvt_img.kvt", 120, 70, true, true, true);
  KvTexture &t = *image.texture;
  Paint(t);
  siKVTtoKVT saver(&t);
  // A rectangle across block edges, then the whole image, both ways.
  ASSERT_TRUE(KvSaveTextureHeader(byName.c_str(), &saver));
  ASSERT_TRUE(KvSaveTextureBlock(byName.c_str(), &saver, 20, 10, 70, 55));
  std::vector<unsigned char> blockByName = ReadBytes(byName.name);
  KvTextureFile file;
  ASSERT_TRUE(file.Create(direct.c_str(), 120, 70, 1, 1, 1));
  ASSERT_TRUE(file.SaveBlock(direct.c_str(), &saver, 20, 10, 70, 55, &t));
  EXPECT_EQ(blockByName, ReadBytes(direct.name));
  ASSERT_TRUE(KvSaveTexture(byName.c_str(), &saver));
  ASSERT_TRUE(file.Save(direct.c_str(), &saver, &t));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadBytes(byName.name), ReadBytes(direct.name));
  // A second image through the same object starts from a zero file again,
  // though the copy of the first keeps its memory: a small rectangle's
  // spans carry zeros between its rows, not the first image's bytes.
  ASSERT_TRUE(KvSaveTextureHeader(byName.c_str(), &saver));
  ASSERT_TRUE(KvSaveTextureBlock(byName.c_str(), &saver, 45, 40, 10, 20));
  ASSERT_TRUE(file.Create(direct.c_str(), 120, 70, 1, 1, 1));
  ASSERT_TRUE(file.SaveBlock(direct.c_str(), &saver, 45, 40, 10, 20, &t));
  EXPECT_EQ(ReadBytes(byName.name), ReadBytes(direct.name));
  ASSERT_TRUE(file.Close());
}
