// Helpers of the image tests: scratch file names and raw file bytes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/texture.h"

// A file name unique to this process, in the test's working directory.
inline std::string ScratchName(const std::string &stem) {
  return stem + "_" + std::to_string(getpid());
}

inline std::vector<unsigned char> ReadBytes(const std::string &name) {
  std::vector<unsigned char> out;
  FILE *f = std::fopen(name.c_str(), "rb");
  if (!f)
    return out;
  int c;
  while ((c = std::fgetc(f)) != EOF)
    out.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return out;
}

inline void WriteBytes(const std::string &name, const std::vector<unsigned char> &bytes) {
  FILE *f = std::fopen(name.c_str(), "wb");
  if (!bytes.empty())
    std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline unsigned ReadLE32(const std::vector<unsigned char> &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (unsigned(b[at + 3]) << 24);
}

// A scratch file removed when the test scope ends (declare it first, so
// that textures on it are released before).
struct ScratchFile {
  std::string name;
  explicit ScratchFile(const std::string &stem) : name(ScratchName(stem)) {}
  ~ScratchFile() { unlink(name.c_str()); }
  const char *c_str() const { return name.c_str(); }
  operator const std::string &() const { return name; }
};

// A texture on a scratch file, formatted w x h with the given planes and
// float channels, open for reading and writing.
struct ScratchTexture {
  ScratchFile file;
  KvTextureServer server;
  KvTexture *texture = nullptr;
  ScratchTexture(const char *stem, long w, long h, bool colour, bool alpha, bool depth,
                 std::vector<std::string> floatNames = {}, long budgetKiB = 1024)
      : file(stem), server(budgetKiB) {
    std::vector<char *> names;
    for (std::string &n : floatNames)
      names.push_back(&n[0]);
    {
      KvTexture t(&server, file.c_str(), "w");
      t.SetFormat(w, h, colour, alpha, depth, 0, nullptr, static_cast<unsigned char>(names.size()),
                  names.empty() ? nullptr : names.data());
    }
    texture = new KvTexture(&server, file.c_str(), "rw");
  }
  ~ScratchTexture() { delete texture; }
  KvTexture *operator->() { return texture; }
};
