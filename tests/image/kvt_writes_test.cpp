// The positional writes of an open KVT file: pieces the file already holds
// are not written again.  The writes are counted by wrapping the C
// library's pwrite in this test program.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/kvt.h"
#include "image/saver.h"
#include "image/texture.h"
#include "image_test_util.h"

namespace {

int writes = 0;  // pwrite calls seen

using PwriteFn = ssize_t (*)(int, const void *, size_t, off_t);

ssize_t Forward(const char *name, int fd, const void *b, size_t n, off_t at) {
  writes++;
  static PwriteFn real = reinterpret_cast<PwriteFn>(dlsym(RTLD_NEXT, name));
  return real(fd, b, n, at);
}

}  // namespace

extern "C" {
ssize_t pwrite(int fd, const void *b, size_t n, off_t at) { return Forward("pwrite", fd, b, n, at); }
ssize_t pwrite64(int fd, const void *b, size_t n, off_t at) {
  return Forward("pwrite64", fd, b, n, at);
}
}

namespace {

// An opaque 120 x 70 image (alpha zero everywhere, as a camera leaves it
// where every ray hits), colour and depth varying.
void PaintOpaque(KvTexture &t) {
  for (long y = 0; y < 70; y++) {
    for (long x = 0; x < 120; x++) {
      double k = (x * 37 + y * 11) % 97 / 96.0;
      t.SetCPixel(x, y, KvVector3(k, 1.0 - k, 0.5));
      t.SetAPixel(x, y, 0.0);
      t.SetZPixel(x, y, 1.0 + k);
    }
  }
}

}  // namespace

TEST(KvtWrites, BytesTheFileHoldsAreNotWrittenAgain) {
  ScratchFile byName("kw_name.kvt"), direct("kw_direct.kvt");
  ScratchTexture image("kw_img.kvt", 120, 70, true, true, true);
  KvTexture &t = *image.texture;
  PaintOpaque(t);
  siKVTtoKVT saver(&t);
  KvTextureFile file;
  ASSERT_TRUE(file.Create(direct.c_str(), 120, 70, 1, 1, 1));

  // One bucket inside a tile: colour and depth are written, the zero
  // alpha the fresh file holds is not.
  writes = 0;
  ASSERT_TRUE(file.SaveBlock(direct.c_str(), &saver, 60, 10, 16, 16, &t));
  EXPECT_EQ(writes, 2);
  writes = 0;
  ASSERT_TRUE(file.SaveBlock(direct.c_str(), &saver, 60, 10, 16, 16, &t));
  EXPECT_EQ(writes, 0);

  // The end of the image writes the rest in one piece; unchanged, nothing.
  ASSERT_TRUE(KvSaveTexture(byName.c_str(), &saver));
  writes = 0;
  ASSERT_TRUE(file.Save(direct.c_str(), &saver, &t));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(ReadBytes(byName.name), ReadBytes(direct.name));
  writes = 0;
  ASSERT_TRUE(file.Save(direct.c_str(), &saver, &t));
  EXPECT_EQ(writes, 0);

  // One pixel's depth changes: one write, and the file is the new image.
  t.SetZPixel(119, 69, 7.0);
  ASSERT_TRUE(KvSaveTexture(byName.c_str(), &saver));
  writes = 0;
  ASSERT_TRUE(file.Save(direct.c_str(), &saver, &t));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(ReadBytes(byName.name), ReadBytes(direct.name));
  ASSERT_TRUE(file.Close());
}

namespace {

// Colour, alpha and depth of pixel (x, y) in pass k of the image below.
void PaintPixel(KvTexture &t, long x, long y, int k) {
  double v = ((x * 29 + y * 13 + k * 7) % 89) / 88.0;
  t.SetCAZPixel(x, y, KvVector3(v, 0.5 * v, 1.0 - v), 0.25 * k, 1.0 + v);
}

// The camera's way with a 120 x 70 image: 16 x 16 buckets (cut at the
// edges), each painted and then written to the open file, then the whole
// file written at the end.  `meddle` runs after bucket `at` was written
// (at -1: after the last) and may write pixels anywhere; `second`, when
// given, follows the same buckets.  The whole write must leave the file
// as the image's full encoding, and write nothing when the buckets took
// every change.
struct BucketCase {
  const char *what;
  int at;
  void (*meddle)(KvTexture &t);
  bool second;
  long budgetKiB;
  bool quiet;  // the whole write finds nothing to write
};

}  // namespace

TEST(KvtWrites, WholeWriteAfterBucketsGivesTheFullEncodingWhateverWasWrittenWhen) {
  const BucketCase cases[] = {
      {"only the buckets", 0, [](KvTexture &) {}, false, 1024, true},
      {"a later bucket's pixel before its bucket", 3,
       [](KvTexture &t) { PaintPixel(t, 70, 20, 5); }, false, 1024, true},
      {"a written bucket's pixel again", 5, [](KvTexture &t) { PaintPixel(t, 1, 1, 5); }, false,
       1024, false},
      {"one channel of a written pixel", 9, [](KvTexture &t) { t.SetZPixel(2, 3, 9.0); }, false,
       1024, false},
      {"a pixel after the last bucket", -1, [](KvTexture &t) { t.SetAPixel(119, 69, 0.5); }, false,
       1024, false},
      {"a second file following the same image", 0, [](KvTexture &) {}, true, 1024, false},
      {"blocks leaving memory", 0, [](KvTexture &) {}, false, 40, false},
  };
  for (const BucketCase &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile reference("kw_ref.kvt"), out("kw_out.kvt"), other("kw_other.kvt");
    ScratchTexture image("kw_bkt.kvt", 120, 70, true, true, true, {}, c.budgetKiB);
    KvTexture &t = *image.texture;
    t.MarkBlank();
    siKVTtoKVT saver(&t);
    KvTextureFile file, second;
    ASSERT_TRUE(file.Create(out.c_str(), 120, 70, 1, 1, 1));
    ASSERT_TRUE(second.Create(other.c_str(), 120, 70, 1, 1, 1));
    int bucket = 0;
    for (long by = 0; by < 70; by += 16) {
      for (long bx = 0; bx < 120; bx += 16, bucket++) {
        long w = bx + 16 <= 120 ? 16 : 120 - bx, h = by + 16 <= 70 ? 16 : 70 - by;
        for (long y = by; y < by + h; y++)
          for (long x = bx; x < bx + w; x++)
            PaintPixel(t, x, y, 1);
        ASSERT_TRUE(file.SaveBlock(out.c_str(), &saver, bx, by, w, h, &t));
        if (c.second) {
          ASSERT_TRUE(second.SaveBlock(other.c_str(), &saver, bx, by, w, h, &t));
        }
        if (bucket == c.at)
          c.meddle(t);
      }
    }
    if (c.at < 0)
      c.meddle(t);
    writes = 0;
    ASSERT_TRUE(file.Save(out.c_str(), &saver, &t));
    if (c.quiet) {
      EXPECT_EQ(writes, 0);
    }
    ASSERT_TRUE(KvSaveTexture(reference.c_str(), &saver));
    EXPECT_EQ(ReadBytes(reference.name), ReadBytes(out.name));
    if (c.second) {
      ASSERT_TRUE(second.Save(other.c_str(), &saver, &t));
      EXPECT_EQ(ReadBytes(reference.name), ReadBytes(other.name));
    }
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(second.Close());
  }
}

// The run encoder of the colour plane gives KvToRPixel's bytes for every
// pixel: zeros and -0, the 1e-32 floor, denormals, values that round to
// 255 or 256, every sign pattern, the top of the range (with its report),
// infinities and NaNs, in every position of the three.
TEST(KvtWrites, ColourRunsEncodeAsThePixelCodec) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f,    -0.0f,    1e-32f,  9.9e-33f,  1.0000001e-32f,  1e-45f,
                          1.0f,    -1.0f,    0.5f,    0.999999f, 255.5f / 256.0f, 0.99805f,
                          3.0e38f, -3.0e38f, 1.7e38f, 6.0e-39f,  123.456f,        -0.0039f,
                          inf,     -inf,     nan};
  std::vector<float> colours;
  for (float r : values)
    for (float g : values)
      for (float b : {values[0], values[1], values[3], values[6], values[8], values[12], values[15],
                      values[17], values[18], values[20], -2.5f})
        colours.insert(colours.end(), {r, g, b});
  const long n = static_cast<long>(colours.size() / 3);
  std::vector<unsigned char> run(5 * n + 5, 0xAB), one(5 * n + 5, 0xAB);
  testing::internal::CaptureStderr();
  KvToRPixelRun(colours.data(), n, run.data());
  std::string runReports = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  for (long k = 0; k < n; k++) {
    unsigned char e[5];
    KvToRPixel(colours[3 * k], colours[3 * k + 1], colours[3 * k + 2], e);
    std::memcpy(one.data() + 5 * k, e, 5);
  }
  std::string oneReports = testing::internal::GetCapturedStderr();
  EXPECT_EQ(one, run);
  EXPECT_EQ(oneReports, runReports);
  EXPECT_NE(oneReports.find("color out of range"), std::string::npos);
}
