// Paged data blocks: pooling by size, eviction under the budget, reloading,
// round trips of data larger than the budget, and the double Store fault.
#include "foundation/paged_data.h"
#include "tests/support/temp_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> events;

// A block of n bytes of a pattern given by its seed.
class Block : public KvMetaData {
 public:
  int n;
  unsigned seed;
  std::vector<unsigned char> data;
  std::string name;
  Block(int n_, unsigned seed_, std::string name_ = "") : n(n_), seed(seed_), name(name_) {
    Fill();
  }
  void Fill() {
    data.resize(size_t(n));
    std::mt19937 rng(seed);
    for (auto &b : data)
      b = (unsigned char)rng();
  }
  bool Intact() const {
    Block ref(n, seed);
    return data == ref.data;
  }
  void Save(KvOBStream *s) const override { s->Write(n, data.data()); }
  void Load(KvIBStream *s) override {
    events.push_back("load " + name);
    data.assign(size_t(n), 0);
    s->Read(n, data.data());
  }
  void Free() override {
    events.push_back("free " + name);
    data.clear();
  }
};

// A new empty paging file, removed at the end of the test process.
std::string PagingFile(const std::string &leftover = "") {
  std::string path = "paging-XXXXXX";
  int fd = mkstemp(&path[0]);
  EXPECT_GE(fd, 0);
  if (!leftover.empty()) {
    EXPECT_EQ(write(fd, leftover.data(), leftover.size()), ssize_t(leftover.size()));
  }
  close(fd);
  return kvtest::RemovedAtExit(path);
}

TEST(PagedData, BlocksFillPoolsInStoreOrder) {
  std::string file = PagingFile();
  Block a(60000, 1), b(50000, 2), c(30000, 3), d(150000, 4), e(10, 5);
  KvMetaDataServer server(file.c_str(), 1000000);
  for (Block *x : {&a, &b, &c, &d, &e})
    x->Store(&server);
  ASSERT_EQ(server.pools.GetSize(), 3);
  EXPECT_EQ(a.pool, server.pools[0]);
  EXPECT_EQ(b.pool, server.pools[0]);
  EXPECT_EQ(c.pool, server.pools[1]);
  EXPECT_EQ(d.pool, server.pools[1]);  // pool 1 held 30000: not full yet
  EXPECT_EQ(e.pool, server.pools[2]);
  EXPECT_EQ(server.pools[0]->offset, 0);
  EXPECT_EQ(server.pools[0]->size, 110000);
  EXPECT_EQ(server.pools[1]->offset, 110000);
  EXPECT_EQ(server.pools[1]->size, 180000);
  EXPECT_EQ(server.pools[2]->offset, 290000);
  EXPECT_EQ(server.blocks.GetSize(), 5);
  EXPECT_EQ(server.resident, 0);  // stored pools are not resident yet
}

TEST(PagedData, OpeningLoadsEvictsAndReloadsInTableOrder) {
  std::string file = PagingFile();
  Block a(60000, 1, "a"), b(50000, 2, "b"), c(30000, 3, "c");  // outlive the server
  KvMetaDataServer server(file.c_str(), 0);
  for (Block *x : {&a, &b, &c})
    x->Store(&server);
  events.clear();
  b.Open();  // loads pool 0 whole, in table order
  EXPECT_EQ(events, (std::vector<std::string>{"load a", "load b"}));
  EXPECT_EQ(server.resident, 110000);
  a.Open();  // resident: reads nothing
  EXPECT_EQ(events.size(), 2u);
  a.Close();
  b.Close();
  events.clear();
  c.Open();  // budget 0: pool 0, closed, is evicted
  EXPECT_EQ(events, (std::vector<std::string>{"load c", "free a", "free b"}));
  EXPECT_EQ(server.resident, 30000);
  EXPECT_EQ(server.pools[0]->entry, nullptr);
  EXPECT_TRUE(a.data.empty());
  // An open pool is never evicted: c stays while a's pool comes back.
  events.clear();
  a.Open();
  EXPECT_EQ(events, (std::vector<std::string>{"load a", "load b"}));
  EXPECT_EQ(server.resident, 140000);
  EXPECT_TRUE(a.Intact() && b.Intact() && c.Intact());
  EXPECT_EQ(server.newest->pool, server.pools[0]);
  EXPECT_EQ(server.oldest->pool, server.pools[1]);
  c.Close();
  a.Close();
}

TEST(PagedData, DataSeveralTimesTheBudgetRoundTrips) {
  for (std::string leftover : {std::string(), std::string(12345, 'x')}) {
    std::string file = PagingFile(leftover);
    std::vector<std::unique_ptr<Block>> blocks;  // outlive the server
    KvMetaDataServer server(file.c_str(), 150000);
    for (unsigned i = 0; i < 60; ++i) {
      blocks.emplace_back(new Block(7000 + 997 * int(i % 13), 100 + i));
      blocks.back()->Store(&server);
    }
    EXPECT_EQ(server.pools[0]->offset, (int64_t)leftover.size());
    std::mt19937 rng(9);
    for (int k = 0; k < 400; ++k) {
      Block &b = *blocks[rng() % blocks.size()];
      b.Open();
      ASSERT_TRUE(b.Intact()) << k;
      b.Close();
      ASSERT_LE(server.resident, 150000 + 110000);
    }
    long freed = 0;
    for (auto &b : blocks)
      freed += b->data.empty();
    EXPECT_GT(freed, 0);
  }
}

// Blocks made after their server go before it: each takes itself out of
// its pool (a later load skips its bytes) and out of the server's table, so
// neither loading, eviction nor the server's end touches it again.  A block
// that outlives its server is left unstored.
TEST(PagedData, BlocksGoneBeforeTheServerLeaveItsTables) {
  std::string file = PagingFile();
  KvMetaDataServer server(file.c_str(), 0);
  auto a = std::make_unique<Block>(60000, 1, "a");
  auto b = std::make_unique<Block>(30000, 2, "b");
  auto c = std::make_unique<Block>(20000, 3, "c");
  auto d = std::make_unique<Block>(150000, 4, "d");
  for (Block *x : {a.get(), b.get(), c.get(), d.get()})
    x->Store(&server);
  KvMetaDataPool *first = a->pool;
  ASSERT_EQ(c->pool, first);
  ASSERT_EQ(d->pool, server.pools[1]);
  b.reset();  // inside pool 0
  ASSERT_EQ(server.blocks.GetSize(), 3);
  EXPECT_EQ(server.blocks[0], a.get());
  EXPECT_EQ(server.blocks[1], c.get());
  EXPECT_EQ(server.blocks[2], d.get());
  events.clear();
  a->Open();
  EXPECT_EQ(events, (std::vector<std::string>{"load a", "load c"}));
  EXPECT_TRUE(a->Intact() && c->Intact());
  a->Close();
  events.clear();
  d->Open();  // budget 0: pool 0 goes
  EXPECT_EQ(events, (std::vector<std::string>{"load d", "free a", "free c"}));
  d->Close();
  c.reset();  // the last of pool 0's table
  EXPECT_EQ(first->blocks.GetSize(), 1);
  events.clear();
  a->Open();
  EXPECT_EQ(events, (std::vector<std::string>{"load a", "free d"}));
  EXPECT_TRUE(a->Intact());
  a->Close();
  // Scope exit destroys a and d, both resident, before the server.
  a->Open();
  d->Open();
  ASSERT_NE(first->entry, nullptr);
  ASSERT_NE(server.pools[1]->entry, nullptr);

  Block kept(10, 5);
  {
    std::string other = PagingFile();
    KvMetaDataServer brief(other.c_str(), 0);
    kept.Store(&brief);
    kept.Open();
    kept.Close();
  }
  EXPECT_EQ(kept.pool, nullptr);
}

TEST(PagedData, SecondStoreIsAFault) {
  std::string file = PagingFile();
  Block a(10, 1);
  KvMetaDataServer server(file.c_str(), 0);
  a.Store(&server);
  EXPECT_EXIT(a.Store(&server), testing::ExitedWithCode(1), "KvMetaData::Store\\(\\)\ndouble call");
}

TEST(PagedData, ResidentTotalThatWouldOverflowIsAFault) {
  std::string file = PagingFile();
  Block a(10, 1);
  KvMetaDataServer server(file.c_str(), 0);
  a.Store(&server);
  server.resident = INT64_MAX - 5;
  EXPECT_EXIT(a.Open(), testing::ExitedWithCode(1), "KvMetaDataPool::Open\\(\\)\nsize overflow");
  server.resident = 0;
}

}  // namespace
