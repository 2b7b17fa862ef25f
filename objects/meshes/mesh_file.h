// The mesh file: a mesh count, one record of five counts per mesh (points,
// normals, texture vertices, faces, indices) and the meshes' data blocks
// back to back, all 4-byte little-endian values.  KvMesh::Load reads one
// mesh of it; these are the sizes its reader works with.
#pragma once

#include <cstdint>

struct KvMeshFileRecord {
  int32_t np, nn, nt, nf, ni;

  // Bytes of the mesh's data block, in 64 bits.
  int64_t BlockSize() const {
    return 12 * int64_t(np) + 12 * int64_t(nn) + 8 * int64_t(nt) + 4 * int64_t(nf) +
           12 * int64_t(ni);
  }
};

// Offset of the first data block in a file of m meshes.
inline int64_t KvMeshFileDataStart(int32_t m) { return 4 + 20 * int64_t(m); }
