// Image output cost: a 64 x 64 render through "tga-saver" and "saver" opens
// each output file a bounded number of times, however many buckets the
// image has.  The opens are counted by wrapping the C library's open and
// fopen in this test program (the library's calls resolve to them).
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "camera_fixture.h"

namespace {

// The file whose opens are counted (empty: none) and the count.
char watched[2][512];
int opens[2];

void Count(const char *path) {
  for (int i = 0; i < 2; i++)
    if (path && watched[i][0] && std::strcmp(path, watched[i]) == 0)
      opens[i]++;
}

template <class F>
F Next(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int ForwardOpen(const char *name, const char *path, int flags, va_list args) {
  Count(path);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE))
    mode = static_cast<mode_t>(va_arg(args, int));
  using Open = int (*)(const char *, int, ...);
  static Open real = Next<Open>(name);
  return real(path, flags, mode);
}

FILE *ForwardFopen(const char *name, const char *path, const char *mode) {
  Count(path);
  using Fopen = FILE *(*)(const char *, const char *);
  static Fopen real = Next<Fopen>(name);
  return real(path, mode);
}

}  // namespace

extern "C" {
int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = ForwardOpen("open", path, flags, args);
  va_end(args);
  return fd;
}
int open64(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = ForwardOpen("open64", path, flags, args);
  va_end(args);
  return fd;
}
FILE *fopen(const char *path, const char *mode) { return ForwardFopen("fopen", path, mode); }
FILE *fopen64(const char *path, const char *mode) { return ForwardFopen("fopen64", path, mode); }
}

using namespace camtest;

TEST(PinholeFileOpens, SaversOpenTheirFilesABoundedNumberOfTimes) {
  std::string dir = ScratchDir("opens");
  std::string kvt = dir + "/opens.kvt", tga = dir + "/opens.tga";
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  CameraScene s;
  s.Sphere(KvVector3(0, 0, 0), 1.5, KvVector3(1, 0.5, 0.25));
  long saver = s.scene.NewImager("saver", List({"file", kvt.c_str()}));
  long tgaSaver =
      s.scene.NewImager("tga-saver", List({"file", tga.c_str(), "imager", saver, "alpha", 0L}));
  s.scene.ImagerBegin(tgaSaver);
  long cam =
      s.scene.NewCamera("pinhole", List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
  s.scene.ImagerEnd();

  std::strcpy(watched[0], tga.c_str());
  std::strcpy(watched[1], kvt.c_str());
  opens[0] = opens[1] = 0;
  testing::internal::CaptureStderr();
  s.scene.Render(cam, 64, 64, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  watched[0][0] = watched[1][0] = '\0';
  EXPECT_TRUE(reports.empty());

  // Made once at the start of the image; the 16 buckets and the final
  // image are written through the open descriptor.
  EXPECT_GE(opens[0], 1);
  EXPECT_LE(opens[0], 2);
  EXPECT_GE(opens[1], 1);
  EXPECT_LE(opens[1], 3);

  // And the file is complete: 18 + 10 header bytes, 64 x 64 x 3 pixels, the
  // extension area and the footer; the sphere's centre is orange.
  std::ifstream in(tga, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(28u + 64 * 64 * 3 + 495 + 26, bytes.size());
  const unsigned char *centre =
      reinterpret_cast<const unsigned char *>(bytes.data()) + 28 + (32 * 64 + 32) * 3;
  EXPECT_NEAR(254, centre[2], 2);
  EXPECT_NEAR(127, centre[1], 2);
  EXPECT_NEAR(64, centre[0], 2);
}
