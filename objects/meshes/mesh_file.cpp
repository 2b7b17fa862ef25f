// KvMesh::Load: reads one mesh of a mesh file.  Every count, offset and
// index is checked against the file and the arrays before anything is
// allocated or handed to the mesh; each fault is fatal.
#include "objects/meshes/mesh_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/types.h>

#include "foundation/error.h"
#include "objects/meshes/mesh.h"
#include "scene/scene_path.h"

namespace {

const char *const kWhere = "KvMesh::Load()";

// The open file, closed on every way out.
struct MeshFile {
  FILE *file = nullptr;
  ~MeshFile() {
    if (file)
      fclose(file);
  }
  // Reads n little-endian 4-byte values; false on a short read.
  bool Read(uint32_t *out, int64_t n) {
    if (n <= 0)
      return true;
    std::vector<unsigned char> bytes;
    bytes.resize(static_cast<size_t>(n) * 4);
    if (fread(bytes.data(), 4, static_cast<size_t>(n), file) != static_cast<size_t>(n))
      return false;
    for (int64_t i = 0; i < n; i++) {
      const unsigned char *b = &bytes[static_cast<size_t>(4 * i)];
      out[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return true;
  }
  bool ReadInt(int32_t &value) {
    uint32_t raw;
    if (!Read(&raw, 1))
      return false;
    value = static_cast<int32_t>(raw);
    return true;
  }
  bool ReadFloats(std::vector<float> &out, int64_t n) {
    std::vector<uint32_t> raw(static_cast<size_t>(n));
    if (!Read(raw.data(), n))
      return false;
    out.resize(static_cast<size_t>(n));
    if (n > 0)
      std::memcpy(out.data(), raw.data(), static_cast<size_t>(n) * 4);
    return true;
  }
  bool ReadLongs(std::vector<long> &out, int64_t n) {
    std::vector<uint32_t> raw(static_cast<size_t>(n));
    if (!Read(raw.data(), n))
      return false;
    out.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++)
      out[static_cast<size_t>(i)] = static_cast<int32_t>(raw[static_cast<size_t>(i)]);
    return true;
  }
};

void Fail(const std::string &message) { KvReportError(message.c_str(), kWhere, 1); }

// The structure faults of a record, in the order they are reported; empty
// when it is sound.
std::string RecordFault(const KvMeshFileRecord &r, const char *path) {
  if (r.np == 0)
    return KvFormatMessage("wrong mesh structure in \"%s\": zero points", path);
  if (r.nn == 0)
    return KvFormatMessage("wrong mesh structure in \"%s\": zero normals", path);
  if (r.nt == 0)
    return KvFormatMessage("wrong mesh structure in \"%s\": zero texture vertices", path);
  if (r.nf == 0)
    return KvFormatMessage("wrong mesh structure in \"%s\": zero faces", path);
  if (r.ni == 0 || r.np < 0 || r.nn < 0 || r.nt < 0 || r.nf < 0 || r.ni < 0)
    return KvFormatMessage("wrong mesh structure in \"%s\"", path);
  return std::string();
}

bool AllBelow(const std::vector<long> &indices, long count) {
  for (long i : indices)
    if (i < 0 || i >= count)
      return false;
  return true;
}

// One mesh of a file, as read.
struct MeshArrays {
  KvMeshFileRecord r{};
  std::vector<float> pts, nrm, tex;
  std::vector<long> sizes, pIdx, nIdx, tIdx;
};

// Reads mesh `index` of the file at `path` into `a` and closes the file.
// Returns the report of a fault, empty when the mesh is sound; `readFault`
// tells a short read, a seek or data beyond the end (which leave the mesh
// empty) from a file that cannot be opened or a wrong structure.
std::string ReadMesh(const char *path, long index, MeshArrays &a, bool &readFault) {
  MeshFile in;
  in.file = fopen(path, "rb");
  if (!in.file)
    return KvFormatMessage("unable to open \"%s\"", path);
  auto unreadable = [&] {
    readFault = true;
    return KvFormatMessage("unable to read \"%s\"", path);
  };
  int32_t m;
  if (!in.ReadInt(m))
    return unreadable();
  if (index < 0 || index >= m)
    return KvFormatMessage("invalid mesh index %ld (not present in \"%s\")", index, path);
  if (fseeko(in.file, 0, SEEK_END) != 0)
    return unreadable();
  int64_t fileSize = ftello(in.file);
  if (fileSize < 0 || fseeko(in.file, 4, SEEK_SET) != 0)
    return unreadable();
  // Records up to the wanted one; the data offset grows by each block before it.
  int64_t offset = KvMeshFileDataStart(m);
  KvMeshFileRecord &r = a.r;
  for (long j = 0; j <= index; j++) {
    if (!in.ReadInt(r.np) || !in.ReadInt(r.nn) || !in.ReadInt(r.nt) || !in.ReadInt(r.nf) ||
        !in.ReadInt(r.ni))
      return unreadable();
    std::string fault = RecordFault(r, path);
    if (!fault.empty())
      return fault;
    if (j < index)
      offset += r.BlockSize();
    if (offset > fileSize)
      return unreadable();
  }
  // The whole block must lie in the file before anything is allocated.
  if (offset + r.BlockSize() > fileSize || fseeko(in.file, offset, SEEK_SET) != 0)
    return unreadable();
  bool read = false;
  try {
    read = in.ReadFloats(a.pts, 3 * int64_t(r.np)) && in.ReadFloats(a.nrm, 3 * int64_t(r.nn)) &&
           in.ReadFloats(a.tex, 2 * int64_t(r.nt)) && in.ReadLongs(a.sizes, r.nf) &&
           in.ReadLongs(a.pIdx, r.ni) && in.ReadLongs(a.nIdx, r.ni) && in.ReadLongs(a.tIdx, r.ni);
  } catch (const std::bad_alloc &) {
    readFault = true;
    return "not enough memory";
  }
  if (!read)
    return unreadable();
  // Faces must fit the index arrays and indices their arrays.
  int64_t sum = 0;
  for (long s : a.sizes)
    if (s < 0 || (sum += s) > r.ni)
      return KvFormatMessage("wrong mesh structure in \"%s\"", path);
  if (!AllBelow(a.pIdx, r.np) || !AllBelow(a.nIdx, r.nn) || !AllBelow(a.tIdx, r.nt))
    return KvFormatMessage("wrong mesh structure in \"%s\"", path);
  return std::string();
}

}  // namespace

void KvMesh::Load(const char *path, long index) {
  // A network scene opens only files below its data directory.
  std::string confined;
  if (!KvResolveScenePath(scene, path, confined, kWhere))
    return;
  MeshArrays a;
  bool readFault = false;
  std::string fault = ReadMesh(confined.c_str(), index, a, readFault);
  if (!fault.empty()) {
    // A fault's report need not return (a process that goes on is cut back
    // past this frame): the file is closed already, and what the input
    // sized goes before the report.
    a = MeshArrays();
    std::string().swap(confined);
    if (readFault)
      Clear();
    Fail(fault);
    return;
  }
  const KvMeshFileRecord &r = a.r;
  SetPoints(r.np, a.pts.data());
  SetNormals(r.nn, a.nrm.data());
  SetTextures(r.nt, a.tex.data());
  SetFaces(r.nf, a.sizes.data(), a.pIdx.data(), a.nIdx.data(), a.tIdx.data());
}
