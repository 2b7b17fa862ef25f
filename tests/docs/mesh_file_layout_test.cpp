// The reference's mesh file section agrees with the reader: a file built
// field by field from its tables (the record's counts, the block's fields in
// their order and sizes) is the file the test writer makes and loads as the
// same mesh, and every message its refusal table quotes is the one the
// reader prints for a file with that fault, and the other way round.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "objects/meshes/mesh.h"
#include "objects/meshes/mesh_triangle.h"
#include "tests/objects/mesh_file_writer.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

using Row = std::vector<std::string>;

// The cells of a table row "| a | b |", trimmed; empty for any other line.
Row Cells(const std::string &line) {
  Row cells;
  if (line.size() < 2 || line[0] != '|')
    return cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); i++) {
    if (line[i] != '|') {
      cell += line[i];
      continue;
    }
    size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    cell.clear();
  }
  return cells;
}

// The mesh file section of the reference: its text, and the rows of each
// table by the first cell of its header.
struct Section {
  std::string text;
  std::map<std::string, std::vector<Row>> tables;
};

Section ReadSection(std::istream &in) {
  Section s;
  std::string line;
  bool inside = false;
  std::vector<Row> *rows = nullptr;
  while (std::getline(in, line)) {
    if (line == "#### The mesh file") {
      inside = true;
      continue;
    }
    if (!inside)
      continue;
    if (line.compare(0, 3, "## ") == 0 || line.compare(0, 4, "### ") == 0 ||
        line.compare(0, 5, "#### ") == 0)
      break;
    s.text += line + "\n";
    Row cells = Cells(line);
    if (cells.empty()) {
      rows = nullptr;
    } else if (!rows) {
      rows = &s.tables[cells[0]];
    } else if (cells[0].find("---") != 0) {
      rows->push_back(cells);
    }
  }
  return s;
}

// A size such as "12 np", "20 M" or "4": the factor times the count named.
bool SizeOf(const std::string &expr, const std::map<std::string, long> &counts, long &size) {
  std::istringstream in(expr);
  long factor = 0;
  std::string name, rest;
  if (!(in >> factor))
    return false;
  if (!(in >> name)) {
    size = factor;
    return true;
  }
  if (in >> rest || !counts.count(name))
    return false;
  size = factor * counts.at(name);
  return true;
}

void PutInts(std::vector<unsigned char> &out, const std::vector<int32_t> &v) {
  for (int32_t i : v)
    PutInt(out, i);
}
void PutFloats(std::vector<unsigned char> &out, const std::vector<float> &v) {
  for (float f : v)
    PutFloat(out, f);
}

std::map<std::string, long> Counts(const MeshData &m, long meshes) {
  return {{"M", meshes},
          {"np", long(m.points.size() / 3)},
          {"nn", long(m.normals.size() / 3)},
          {"nt", long(m.textures.size() / 2)},
          {"nf", long(m.sizes.size())},
          {"ni", long(m.pointIndices.size())}};
}

// The file the section's tables describe for the meshes; each fault of the
// tables (a field the test does not know, a size that disagrees with the
// data) is added to `faults`.
std::vector<unsigned char> FileByTheReference(const Section &s, const std::vector<MeshData> &meshes,
                                              std::vector<std::string> &faults) {
  std::vector<unsigned char> out;
  const std::vector<Row> &parts = s.tables.at("offset in bytes");
  if (parts.size() != 3 || parts[0].size() != 3 || parts[1].size() != 3) {
    faults.push_back("the file layout table is not three rows of three cells");
    return out;
  }
  // The record's counts, in the order the second part names them.
  const std::string lead = "five integers ";
  size_t at = parts[1][2].find(lead);
  std::vector<std::string> recordOrder;
  std::istringstream names(at == std::string::npos ? "" : parts[1][2].substr(at + lead.size()));
  for (std::string n; std::getline(names, n, ',');)
    recordOrder.push_back(n.substr(n.find_first_not_of(' ')));
  if (recordOrder.size() != 5)
    faults.push_back("the record does not name five counts");
  const std::map<std::string, long> none = Counts(MeshData(), long(meshes.size()));
  long countSize = 0, recordsSize = 0;
  if (!SizeOf(parts[0][1], none, countSize) || countSize != 4 || parts[0][0] != "0" ||
      !SizeOf(parts[1][1], none, recordsSize) || recordsSize != 20 * long(meshes.size()) ||
      parts[1][0] != "4" || parts[2][0] != "4 + 20 M")
    faults.push_back("the parts' offsets or sizes are not 0, 4; 4, 20 M; 4 + 20 M");
  PutInt(out, int32_t(meshes.size()));
  for (const MeshData &m : meshes)
    for (const std::string &n : recordOrder) {
      std::map<std::string, long> c = Counts(m, long(meshes.size()));
      if (!c.count(n) || n == "M")
        faults.push_back("the record names an unknown count " + n);
      else
        PutInt(out, int32_t(c[n]));
    }
  for (const MeshData &m : meshes)
    for (const Row &field : s.tables.at("order")) {
      size_t before = out.size();
      const std::string &name = field.size() == 4 ? field[1] : "";
      if (name == "points")
        PutFloats(out, m.points);
      else if (name == "normals")
        PutFloats(out, m.normals);
      else if (name == "texture vertices")
        PutFloats(out, m.textures);
      else if (name == "face sizes")
        PutInts(out, m.sizes);
      else if (name == "point indices")
        PutInts(out, m.pointIndices);
      else if (name == "normal indices")
        PutInts(out, m.normalIndices);
      else if (name == "texture indices")
        PutInts(out, m.textureIndices);
      else
        faults.push_back("the block has an unknown field \"" + name + "\"");
      long size = -1;
      if (field.size() == 4 && (!SizeOf(field[3], Counts(m, long(meshes.size())), size) ||
                                size != long(out.size() - before)))
        faults.push_back("the size of \"" + name + "\" is not " + field[3]);
    }
  return out;
}

Section ReferenceSection() {
  std::ifstream in(std::string(VADODURIV_TEST_SOURCE_DIR) + "/docs/reference.md");
  return ReadSection(in);
}

// Two meshes whose arrays all differ in length and content: a two-corner
// face and a quadrilateral whose corners pair points, normals and texture
// vertices independently, then one triangle.
std::vector<MeshData> TwoMeshes() {
  MeshData quad;
  for (int i = 0; i < 6; i++)
    quad.points.insert(quad.points.end(), {float(i), float(i * i), 1.0f});
  quad.normals = {0, 0, 1, 0, 1, 0};
  for (int i = 0; i < 8; i++)
    quad.textures.insert(quad.textures.end(), {float(i), 0.5f});
  quad.sizes = {2, 4};
  quad.pointIndices = {0, 1, 5, 1, 2, 3};
  quad.normalIndices = {1, 1, 0, 1, 1, 1};
  quad.textureIndices = {0, 0, 7, 6, 5, 4};
  return {OneTriangle(3.0f), quad};
}

}  // namespace

TEST(MeshFileReference, FileBuiltFromTheLayoutLoads) {
  Section s = ReferenceSection();
  ASSERT_TRUE(s.tables.count("offset in bytes") && s.tables.count("order"))
      << "docs/reference.md lacks the mesh file's layout tables under \"#### The mesh file\"";
  std::vector<std::string> faults;
  std::vector<MeshData> meshes = TwoMeshes();
  std::vector<unsigned char> bytes = FileByTheReference(s, meshes, faults);
  for (const std::string &f : faults)
    ADD_FAILURE() << f;
  EXPECT_EQ(WriteMeshFile(meshes), bytes);
  // The one-triangle file's size, as the section gives it.
  std::vector<unsigned char> one = FileByTheReference(s, {OneTriangle()}, faults);
  EXPECT_NE(std::string::npos,
            s.text.find("makes a file of " + std::to_string(one.size()) + " bytes"));

  TempFile file(bytes);
  CollectingScene scene;
  auto *mesh = scene.New<KvMesh>("mesh", List({"file", file.path.c_str(), 1L}));
  ASSERT_NE(nullptr, mesh);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(6, mesh->GetPointCount());
  EXPECT_EQ(2, mesh->GetNormalCount());
  EXPECT_EQ(8, mesh->GetTextureCount());
  KvVector3 p;
  mesh->GetPoint(5, p);
  ExpectNear({5, 25, 1}, p);
  // The quadrilateral's fan about its first corner (point 5, normal 0,
  // texture vertex 7); the two-corner face before it makes nothing.
  ASSERT_EQ(2, mesh->GetTriangleCount());
  auto *a = static_cast<KvMeshTriangle *>(mesh->GetTriangle(0));
  auto *b = static_cast<KvMeshTriangle *>(mesh->GetTriangle(1));
  EXPECT_EQ((std::vector<long>{5, 1, 2, 5, 2, 3}),
            (std::vector<long>{a->pointIndex[0], a->pointIndex[1], a->pointIndex[2],
                               b->pointIndex[0], b->pointIndex[1], b->pointIndex[2]}));
  EXPECT_EQ(0, a->normalIndex[0]);
  EXPECT_EQ(7, a->textureIndex[0]);
  EXPECT_EQ(4, b->textureIndex[2]);
}

TEST(MeshFileReferenceDeathTest, EveryQuotedMessageIsTheReadersOwn) {
  Section s = ReferenceSection();
  ASSERT_TRUE(s.tables.count("what is wrong"))
      << "docs/reference.md lacks the mesh file's table of refusals";
  std::set<std::string> quoted;
  for (const Row &r : s.tables.at("what is wrong"))
    if (r.size() == 2 && r[1].size() > 2 && r[1].front() == '`' && r[1].back() == '`')
      quoted.insert(r[1].substr(1, r[1].size() - 2));
  auto record = [](std::vector<int32_t> counts) {
    MeshData m = OneTriangle();
    m.record = counts;
    return m;
  };
  struct Case {
    std::vector<unsigned char> bytes;
    long index;
    std::string message;  // PATH and K stand for the path and the index
  };
  const Case cases[] = {
      {{}, 0, "unable to open \"PATH\""},  // no file at all
      {{1, 0}, 0, "unable to read \"PATH\""},
      {WriteMeshFile({OneTriangle(), OneTriangle()}), 2,
       "invalid mesh index K (not present in \"PATH\")"},
      {WriteMeshFile({record({0, 1, 1, 1, 3})}), 0,
       "wrong mesh structure in \"PATH\": zero points"},
      // An earlier record's fault stops the load of a later mesh.
      {WriteMeshFile({record({3, 0, 1, 1, 3}), OneTriangle()}), 1,
       "wrong mesh structure in \"PATH\": zero normals"},
      {WriteMeshFile({record({3, 1, 0, 1, 3})}), 0,
       "wrong mesh structure in \"PATH\": zero texture vertices"},
      {WriteMeshFile({record({3, 1, 1, 0, 3})}), 0, "wrong mesh structure in \"PATH\": zero faces"},
      {WriteMeshFile({record({3, 1, 1, 1, 0})}), 0, "wrong mesh structure in \"PATH\""},
  };
  std::set<std::string> shown = {"not enough memory"};  // not made to happen here
  for (const Case &c : cases) {
    shown.insert(c.message);
    EXPECT_TRUE(quoted.count(c.message)) << "the reference does not quote " << c.message;
    TempFile file(c.bytes);
    std::string path =
        c.message.find("open") != std::string::npos ? file.path + ".none" : file.path;
    std::string expected = c.message;
    expected.replace(expected.find("PATH"), 4, path);
    if (expected.find(" K ") != std::string::npos)
      expected.replace(expected.find(" K "), 3, " " + std::to_string(c.index) + " ");
    auto load = [&] {
      KvScene scene(1024);
      scene.NewObject("mesh", List({"file", path.c_str(), c.index}));
      std::exit(0);
    };
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(1), Literal("KvMesh::Load()\n" + expected));
  }
  for (const std::string &q : quoted)
    EXPECT_TRUE(shown.count(q)) << "the reference quotes \"" << q << "\", which no case makes";
}
