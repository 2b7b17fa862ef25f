// What a mesh's shape costs its accelerator: a square grid of triangles
// made rough (every triangle spanning much of the surface's height, at a
// small relief and a large one), tilted or folded, and a strip as wide as
// its quads, each hold no more than twice the memory a triangle that the
// same grid flat holds; and the flat one well below the rough one.
#include "objects/meshes/mesh.h"
#include "scene/scene.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

enum Shape { kFlat, kRough, kRougher, kTilted, kFolded, kStrip };

size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Bytes a triangle that making and preparing the mesh holds.
double BytesPerTriangle(Shape shape) {
  const long s = 100;  // quads a side: 20,000 triangles
  std::vector<KvVector3> points;
  std::vector<long> sizes, idx;
  if (shape == kStrip) {
    const long quads = s * s;
    for (long i = 0; i <= quads; i++) {
      points.emplace_back(2.0 * i, 0.0, 0.0);
      points.emplace_back(2.0 * i, 2.0, 0.0);
    }
    for (long i = 0; i < quads; i++) {
      const long a = 2 * i, b = a + 2, c = a + 3, d = a + 1;
      sizes.insert(sizes.end(), {3, 3});
      idx.insert(idx.end(), {a, b, c, a, c, d});
    }
  } else {
    for (long j = 0; j <= s; j++)
      for (long i = 0; i <= s; i++) {
        const double x = 2.0 * i / s, y = 2.0 * j / s, bump = (double)((7 * i + 13 * j) % 5) / s;
        const double z = shape == kRough     ? 0.05 * bump
                         : shape == kRougher ? 50.0 * bump
                         : shape == kTilted  ? 0.5 * x
                         : shape == kFolded  ? 0.5 * std::fabs(x - 1.0)
                                             : 0.0;
        points.emplace_back(x, y, z);
      }
    for (long j = 0; j < s; j++)
      for (long i = 0; i < s; i++) {
        const long a = j * (s + 1) + i, b = a + 1, c = a + s + 2, d = a + s + 1;
        sizes.insert(sizes.end(), {3, 3});
        idx.insert(idx.end(), {a, b, c, a, c, d});
      }
  }
  std::vector<long> zeros(idx.size(), 0);
  const KvVector3 up(0, 0, 1);
  const KvVector2 uv(0, 0);
  KvScene scene(1024);
  const size_t before = HeapInUse();
  KvMesh *mesh = new KvMesh(&scene);
  mesh->SetPoints((long)points.size(), points.data());
  mesh->SetNormals(1, &up);
  mesh->SetTextures(1, &uv);
  mesh->SetFaces((long)sizes.size(), sizes.data(), idx.data(), zeros.data(), zeros.data());
  testing::internal::CaptureStderr();
  mesh->Init();
  testing::internal::GetCapturedStderr();
  const double bytes = (double)(HeapInUse() - before);
  EXPECT_EQ(mesh->GetTriangleCount(), (long)sizes.size());
  return bytes / (double)sizes.size();
}

TEST(MeshShape, EveryShapeCostsAtMostTwiceTheFlatGrid) {
  const double flat = BytesPerTriangle(kFlat);
  const struct {
    Shape shape;
    const char *name;
  } shapes[] = {{kRough, "rough"},
                {kRougher, "rough, relief 50"},
                {kTilted, "tilted"},
                {kFolded, "folded"},
                {kStrip, "strip"}};
  for (const auto &c : shapes) {
    const double bytes = BytesPerTriangle(c.shape);
    EXPECT_LE(bytes, 2.0 * flat) << c.name << ": " << bytes << " bytes a triangle, flat " << flat;
    // The flat grid keeps most of the cells its flat axis frees: its
    // triangles, far smaller than its cells, are listed once or twice, in
    // cells of about 25, where the rough grid's cells hold about four.
    if (c.shape == kRough)
      EXPECT_LE(flat, 0.75 * bytes) << "flat " << flat << " bytes a triangle, rough " << bytes;
  }
}

}  // namespace
