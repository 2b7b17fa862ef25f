// The 13 pattern types with no model of their own: each gives a handle,
// passes everything through and refuses every parameter at its location.
#include <string>
#include <typeinfo>
#include <vector>

#include "cellular_fixture.h"
#include "patterns/cellular/plain.h"
#include "patterns/multifractal/plain.h"

using namespace kvpat;
using namespace kvcell;

TEST_F(CellularTest, PlainTypesPassThroughAndRefuseParameters) {
  struct Type {
    const char *name;
    const char *location;
    const std::type_info &type;
  } types[] = {
      {"blob", "KvBlobPatternFactory::Create()", typeid(KvBlobPattern)},
      {"bubbles", "KvBubblesPatternFactory::Create()", typeid(KvBubblesPattern)},
      {"check", "KvCheckPatternFactory::Create()", typeid(KvCheckPattern)},
      {"crackle", "KvCracklePatternFactory::Create()", typeid(KvCracklePattern)},
      {"crackle-uv", "KvCrackleUVPatternFactory::Create()", typeid(KvCrackleUVPattern)},
      {"golfball", "KvGolfPatternFactory::Create()", typeid(KvGolfPattern)},
      {"multifractal", "KvMFPatternFactory::Create()", typeid(KvMFPattern)},
      {"multifractal-3d", "KvMF3dPatternFactory::Create()", typeid(KvMF3dPattern)},
      {"multifractal-RGB", "KvMFRGBPatternFactory::Create()", typeid(KvMFRGBPattern)},
      {"moon", "KvMoonPatternFactory::Create()", typeid(KvMoonPattern)},
      {"oldwood", "KvOldWoodPatternFactory::Create()", typeid(KvOldWoodPattern)},
      {"smoke", "KvSmokePatternFactory::Create()", typeid(KvSmokePattern)},
      {"threads", "KvThreadsPatternFactory::Create()", typeid(KvThreadsPattern)},
  };
  long previous = scene.GetPatternCount() - 1;
  for (const Type &t : types) {
    messages.clear();
    locations.clear();
    long handle =
        scene.NewPattern(t.name, Args("scale", 2.0, "color", KvVector3(1, 0, 0), 5L, "", "x"));
    EXPECT_EQ(handle, previous + 1) << t.name;
    previous = handle;
    KvPattern *p = scene.GetPattern(handle);
    ASSERT_NE(p, nullptr) << t.name;
    EXPECT_EQ(typeid(*p), t.type) << t.name;
    EXPECT_EQ(messages,
              (std::vector<std::string>{"unknown parameter scale\n", "wrong type for parameter id",
                                        "unknown parameter color\n", "wrong type for parameter id",
                                        "wrong type for parameter id", "unknown parameter \n",
                                        "unknown parameter x\n"}))
        << t.name;
    for (const std::string &l : locations)
      EXPECT_EQ(l, t.location);
    KvNode node = At({1, -2, 3}, {0, 0.6, 0.8});
    EXPECT_EQ(Value(p, node), 1.0);
    double out;
    EXPECT_EQ(p->Evaluate(node, 0.37, out), 0.37);
    KvVector3 c = Color(p, node, {0.1, 0.2, 0.3});
    EXPECT_EQ(c.z, 0.3);
    EXPECT_EQ(Moved(p, node).y, -2.0);
    KvVector3 n;
    EXPECT_EQ(p->Bump(node, n).y, 0.6);
  }
}
