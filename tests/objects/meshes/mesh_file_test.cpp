// Mesh files: loading by index at the computed offset, fans and independent
// indices, and every damaged file refused with its message.
#include "objects/meshes/mesh.h"
#include "objects/meshes/mesh_triangle.h"
#include "tests/objects/mesh_file_writer.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

KvMesh *LoadMesh(KvScene &scene, const std::string &path, long index) {
  return static_cast<KvMesh *>(
      scene.GetObject(scene.NewObject("mesh", List({"file", path.c_str(), index}))));
}

// Loads in a child and expects it to end with the message.
void ExpectRefused(const std::vector<unsigned char> &bytes, long index,
                   const std::string &message) {
  TempFile file(bytes);
  std::string expected = KvFormatMessage(message.c_str(), file.path.c_str());
  auto load = [&] {
    KvScene scene(1024);
    LoadMesh(scene, file.path, index);
    std::exit(0);
  };
  EXPECT_EXIT(load(), ::testing::ExitedWithCode(1), Literal("KvMesh::Load()\n" + expected));
}

// A quadrilateral whose corner 0 pairs point 5 with normal 0 and texture 7.
MeshData Quad() {
  MeshData m;
  for (int i = 0; i < 6; i++)
    m.points.insert(m.points.end(), {float(i), float(i * i), 1.0f});
  m.normals = {0, 0, 1, 0, 1, 0};
  for (int i = 0; i < 8; i++)
    m.textures.insert(m.textures.end(), {float(i), 0.5f});
  m.sizes = {2, 4};
  m.pointIndices = {0, 1, 5, 1, 2, 3};
  m.normalIndices = {1, 1, 0, 1, 1, 1};
  m.textureIndices = {0, 0, 7, 6, 5, 4};
  return m;
}

}  // namespace

TEST(MeshFile, OneTriangleFileLoads) {
  std::vector<unsigned char> bytes = WriteMeshFile({OneTriangle()});
  ASSERT_EQ(120u, bytes.size());
  TempFile file(bytes);
  CollectingScene s;
  KvMesh *mesh = LoadMesh(s.scene, file.path, 0);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(1, mesh->GetTriangleCount());
  EXPECT_EQ(3, mesh->GetPointCount());
  KvVector2 t;
  mesh->GetTexture(0, t);
  EXPECT_EQ(0.25, t.y);
  mesh->Init();
  KvNode node;
  ASSERT_TRUE(mesh->Intersect(KvRay({0.2, 0.2, 1}, {0, 0, -1}), node, 0, 10));
  EXPECT_DOUBLE_EQ(1, node.distance);
}

TEST(MeshFile, LaterMeshReadAtItsOffsetAndFansSplit) {
  // Mesh 1 follows the first block; records after it are never read.
  MeshData broken = OneTriangle();
  broken.record = {0, 0, 0, 0, 0};
  TempFile file(WriteMeshFile({Quad(), OneTriangle(7.0f), broken}));
  CollectingScene s;
  KvMesh *second = LoadMesh(s.scene, file.path, 1);
  KvVector3 p;
  second->GetPoint(2, p);
  ExpectNear({0, 1, 7}, p);
  KvMesh *first = LoadMesh(s.scene, file.path, 0);
  // The two-corner face makes nothing; the quadrilateral gives two triangles.
  ASSERT_EQ(2, first->GetTriangleCount());
  auto *a = static_cast<KvMeshTriangle *>(first->GetTriangle(0));
  auto *b = static_cast<KvMeshTriangle *>(first->GetTriangle(1));
  EXPECT_EQ(5, a->pointIndex[0]);
  EXPECT_EQ(1, a->pointIndex[1]);
  EXPECT_EQ(2, a->pointIndex[2]);
  EXPECT_EQ(2, b->pointIndex[1]);
  EXPECT_EQ(3, b->pointIndex[2]);
  EXPECT_EQ(0, a->normalIndex[0]);
  EXPECT_EQ(7, a->textureIndex[0]);
  // Loading appends to faces given before.
  first->Load(file.path.c_str(), 1);
  EXPECT_EQ(3, first->GetTriangleCount());
  EXPECT_EQ(3, first->GetPointCount());
}

TEST(MeshFileDeath, DamagedFilesAreRefused) {
  const std::string structure = "wrong mesh structure in \"%s\"";
  auto withRecord = [](std::vector<int32_t> record) {
    MeshData m = OneTriangle();
    m.record = record;
    return WriteMeshFile({m});
  };
  std::vector<unsigned char> two = WriteMeshFile({OneTriangle(), OneTriangle()});
  ExpectRefused(two, 2, "invalid mesh index 2 (not present in \"%s\")");
  ExpectRefused(two, -1, "invalid mesh index -1 (not present in \"%s\")");
  ExpectRefused(WriteMeshFile({}), 0, "invalid mesh index 0 (not present in \"%s\")");
  ExpectRefused({}, 0, "unable to read \"%s\"");
  std::vector<unsigned char> cut = WriteMeshFile({OneTriangle()});
  cut.resize(110);
  ExpectRefused(cut, 0, "unable to read \"%s\"");
  // A zero count in an earlier record stops the load.
  MeshData noNormals = OneTriangle();
  noNormals.record = {3, 0, 1, 1, 3};
  ExpectRefused(WriteMeshFile({noNormals, OneTriangle()}), 1, structure + ": zero normals");
  ExpectRefused(withRecord({0, 1, 1, 1, 3}), 0, structure + ": zero points");
  ExpectRefused(withRecord({3, 1, 0, 1, 3}), 0, structure + ": zero texture vertices");
  ExpectRefused(withRecord({3, 1, 1, 0, 3}), 0, structure + ": zero faces");
  ExpectRefused(withRecord({3, 1, 1, 1, 0}), 0, structure);
  // Negative counts, and counts far beyond the file, before any allocation.
  ExpectRefused(withRecord({3, -1, 1, 1, 3}), 0, structure);
  ExpectRefused(withRecord({0x7fffffff, 1, 1, 1, 3}), 0, "unable to read \"%s\"");
  MeshData huge = OneTriangle();
  huge.record = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  ExpectRefused(WriteMeshFile({huge, OneTriangle()}), 1, "unable to read \"%s\"");
  // Indices outside their arrays, negative sizes, sizes beyond the indices.
  MeshData bad = OneTriangle();
  bad.pointIndices = {0, 1, 3};
  ExpectRefused(WriteMeshFile({bad}), 0, structure);
  bad = OneTriangle();
  bad.textureIndices = {0, -1, 0};
  ExpectRefused(WriteMeshFile({bad}), 0, structure);
  bad = OneTriangle();
  bad.sizes = {4};
  ExpectRefused(WriteMeshFile({bad}), 0, structure);
  bad = OneTriangle();
  bad.sizes = {-3};
  ExpectRefused(WriteMeshFile({bad}), 0, structure);
  auto missing = [] {
    KvScene scene(1024);
    LoadMesh(scene, "/nonexistent/mesh.bin", 0);
  };
  EXPECT_EXIT(missing(), ::testing::ExitedWithCode(1),
              Literal("unable to open \"/nonexistent/mesh.bin\""));
}
