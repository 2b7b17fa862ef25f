// The positional writes of an open KVT file: pieces the file already holds
// are not written again.  The writes are counted by wrapping the C
// library's pwrite in this test program.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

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
