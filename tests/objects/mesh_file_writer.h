// Test-only writer of mesh files: a mesh count, the five-count records and
// the data blocks, 4-byte little-endian values.  Records can be given counts
// that differ from their data, to build damaged files.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kvobj {

struct MeshData {
  std::vector<float> points, normals, textures;
  std::vector<int32_t> sizes, pointIndices, normalIndices, textureIndices;
  // Record counts: np, nn, nt, nf, ni; taken from the data when empty.
  std::vector<int32_t> record;
};

inline void PutInt(std::vector<unsigned char> &out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++)
    out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

inline void PutFloat(std::vector<unsigned char> &out, float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  PutInt(out, v);
}

inline std::vector<unsigned char> WriteMeshFile(const std::vector<MeshData> &meshes) {
  std::vector<unsigned char> out;
  PutInt(out, static_cast<int32_t>(meshes.size()));
  for (const MeshData &m : meshes) {
    std::vector<int32_t> r = m.record;
    if (r.empty())
      r = {int32_t(m.points.size() / 3), int32_t(m.normals.size() / 3),
           int32_t(m.textures.size() / 2), int32_t(m.sizes.size()), int32_t(m.pointIndices.size())};
    for (int32_t v : r)
      PutInt(out, v);
  }
  for (const MeshData &m : meshes) {
    for (float f : m.points)
      PutFloat(out, f);
    for (float f : m.normals)
      PutFloat(out, f);
    for (float f : m.textures)
      PutFloat(out, f);
    for (const std::vector<int32_t> *a :
         {&m.sizes, &m.pointIndices, &m.normalIndices, &m.textureIndices})
      for (int32_t v : *a)
        PutInt(out, v);
  }
  return out;
}

// One triangle with one normal and one texture vertex: a 120-byte file.
inline MeshData OneTriangle(float z = 0.0f) {
  MeshData m;
  m.points = {0, 0, z, 1, 0, z, 0, 1, z};
  m.normals = {0, 0, 1};
  m.textures = {0.5f, 0.25f};
  m.sizes = {3};
  m.pointIndices = {0, 1, 2};
  m.normalIndices = {0, 0, 0};
  m.textureIndices = {0, 0, 0};
  return m;
}

}  // namespace kvobj
