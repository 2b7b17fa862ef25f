// Helpers of the tool tests: running a tool with its output captured, and
// KVT and TGA fixtures made and read through the library.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/vector.h"
#include "image/texture.h"
#include "tests/support/row_progress.h"

extern char **environ;

inline std::string Scratch(const std::string &stem) {
  return stem + "_" + std::to_string(getpid());
}

inline bool Exists(const std::string &name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

inline std::string ReadText(const std::string &name) {
  std::string out;
  FILE *f = std::fopen(name.c_str(), "rb");
  if (!f)
    return out;
  int c;
  while ((c = std::fgetc(f)) != EOF)
    out.push_back(static_cast<char>(c));
  std::fclose(f);
  return out;
}

inline std::vector<unsigned char> ReadBytes(const std::string &name) {
  std::string s = ReadText(name);
  return std::vector<unsigned char>(s.begin(), s.end());
}

inline void WriteBytes(const std::string &name, const std::vector<unsigned char> &bytes) {
  FILE *f = std::fopen(name.c_str(), "wb");
  if (!bytes.empty())
    std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

struct ToolRun {
  int status = -1;
  std::string err, out;
};

// Runs tools/<tool> with `args`; stdout and stderr go to scratch files.
// The argument vector of the tool at `path`: its path, the arguments and
// the closing null, pointing into the strings given.
inline std::vector<char *> ToolArgv(const std::string &path, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

inline ToolRun RunTool(const std::string &tool, const std::vector<std::string> &args) {
  std::string path = std::string(VADODURIV_TOOLS_DIR) + "/" + tool;
  std::string outName = Scratch("run_stdout"), errName = Scratch("run_stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char *> argv = ToolArgv(path, args);
  ToolRun r;
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = ReadText(outName);
  r.err = ReadText(errName);
  unlink(outName.c_str());
  unlink(errName.c_str());
  return r;
}

// The banner and notice line that start every run's output.
inline std::string Intro(const std::string &title) {
  return "\nVadoduriv Rendering Tools: " + title + "\nlibVadoduriv 2.0 by Rud Ridedoruzad\n\n";
}

// One pixel of a fixture or of a file read back.
struct Pixel {
  KvVector3 color;
  double alpha = 0.0, depth = 0.0;
};

// A KVT image held in memory.
struct Image {
  unsigned short width = 0, height = 0;
  unsigned char color = 0, alpha = 0, depth = 0;
  std::vector<Pixel> pixels;
  Pixel &At(long x, long y) { return pixels[y * width + x]; }
  const Pixel &At(long x, long y) const { return pixels[y * width + x]; }
};

inline Image MakeImage(unsigned short w, unsigned short h, unsigned char c, unsigned char a,
                       unsigned char z) {
  Image im;
  im.width = w;
  im.height = h;
  im.color = c;
  im.alpha = a;
  im.depth = z;
  im.pixels.resize(static_cast<size_t>(w) * h);
  return im;
}

// Writes `im` as a KVT file, with `nInt` named int channels.
inline void SaveKvt(const std::string &name, const Image &im, unsigned char nInt = 0) {
  KvTextureServer server(1024);
  KvTexture t(&server, name.c_str(), "w");
  char label[] = "object-id";
  char *names[] = {label};
  t.SetFormat(im.width, im.height, im.color, im.alpha, im.depth, nInt, names, 0, nullptr);
  for (long y = 0; y < im.height; y++)
    for (long x = 0; x < im.width; x++) {
      const Pixel &p = im.At(x, y);
      if (im.color)
        t.SetCPixel(x, y, p.color);
      if (im.alpha)
        t.SetAPixel(x, y, p.alpha);
      if (im.depth)
        t.SetZPixel(x, y, p.depth);
      for (unsigned char n = 0; n < nInt; n++)
        t.SetPixel(n, x, y, 7L);
    }
}

inline Image LoadKvt(const std::string &name) {
  KvTextureServer server(1024);
  KvTexture t(&server, name.c_str(), "r");
  Image im = MakeImage(t.width, t.height, t.colorFlag, t.alphaFlag, t.depthFlag);
  for (long y = 0; y < im.height; y++)
    for (long x = 0; x < im.width; x++) {
      Pixel &p = im.At(x, y);
      t.GetCPixel(x, y, p.color);
      t.GetAPixel(x, y, p.alpha);
      t.GetZPixel(x, y, p.depth);
    }
  return im;
}

// A TGA file of type 2, top row first; 32 bits when `alpha` holds bytes.
inline void SaveTga(const std::string &name, unsigned short w, unsigned short h,
                    const std::vector<unsigned char> &rgb,
                    const std::vector<unsigned char> &alpha) {
  bool a = !alpha.empty();
  std::vector<unsigned char> b = {0,
                                  0,
                                  2,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  static_cast<unsigned char>(w),
                                  static_cast<unsigned char>(w >> 8),
                                  static_cast<unsigned char>(h),
                                  static_cast<unsigned char>(h >> 8),
                                  static_cast<unsigned char>(a ? 32 : 24),
                                  static_cast<unsigned char>(a ? 0x28 : 0x20)};
  for (size_t i = 0; i < static_cast<size_t>(w) * h; i++) {
    b.push_back(rgb[3 * i + 2]);
    b.push_back(rgb[3 * i + 1]);
    b.push_back(rgb[3 * i]);
    if (a)
      b.push_back(alpha[i]);
  }
  WriteBytes(name, b);
}
