// Fuzz target of the mesh file reader: the input is written to a private
// file, meshes 0 and 1 are loaded, and the loaded mesh is prepared and hit
// by a few rays.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/arg_list.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "objects/meshes/mesh.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "tests/objects/mesh_file_writer.h"

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  using namespace kvobj;
  MeshData quad;
  quad.points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  quad.normals = {0, 0, 1};
  quad.textures = {0, 0, 1, 1};
  quad.sizes = {4, 2};
  quad.pointIndices = {0, 1, 2, 3, 0, 1};
  quad.normalIndices = {0, 0, 0, 0, 0, 0};
  quad.textureIndices = {0, 1, 1, 0, 0, 0};
  seeds.push_back(WriteMeshFile({OneTriangle()}));
  seeds.push_back(WriteMeshFile({quad, OneTriangle(2.0f)}));
}

// What one input makes: the lists that name its file, and the scene.
struct Made {
  ~Made() { delete scene; }
  std::string path;
  KvArgList args[2];
  KvScene *scene = nullptr;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  Made &made = FuzzNew<Made>();
  const char *tmp = getenv("DUZOZARUVIDEV");
  made.path = std::string(tmp ? tmp : "/tmp") + "/mesh_fuzz_XXXXXX";
  double sum = 0;
  const bool written = WriteFuzzFile(made.path, data, size);
  FuzzFile(made.path);
  if (written) {
    KvScene &scene = *(made.scene = new KvScene(1024));
    for (long index = 0; index < 2; index++) {
      KvArgList &args = made.args[index];
      args.Add(KvArgType("file"));
      args.Add(KvArgType(made.path.c_str()));
      args.Add(KvArgType(index));
      KvMesh *mesh = static_cast<KvMesh *>(scene.GetObject(scene.NewObject("mesh", args)));
      mesh->Init();
      for (int k = 0; k < 4; k++) {
        KvNode node;
        KvRay ray(KvVector3(0.3 * k, 0.2, 5), KvVector3(0.01 * k, 0, -1));
        if (mesh->Intersect(ray, node, 1e-6, 1e10)) {
          KvVector3 n;
          double s, t;
          node.object->NParametrize(node.u, node.v, n);
          node.object->tUVParametrize(node.u, node.v, s, t);
          sum += node.distance + n.x + s + t;
        }
      }
    }
  }
  return sum == 12345.678 ? 1 : 0;
}
