// Paged textures: block grid, cache budget and eviction, modes, lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/texture.h"
#include "image_test_util.h"

namespace {

KvVector3 Colour(long x, long y) { return {x / 64.0, y / 128.0, 0.5}; }

double Identity(double t) { return t; }

// Number of resident blocks in the server's list.
long Resident(const KvTextureServer &s) {
  long n = 0;
  for (KvTextureCacheEntry *e = s.head; e; e = e->next)
    n += e->block != nullptr;
  return n;
}

}  // namespace

TEST(Texture, GridOfA120By70Image) {
  ScratchFile f("tex_grid.kvt");
  KvTextureServer server(1024);
  KvTexture t(&server, f.c_str(), "w");
  EXPECT_EQ(t.blocks, nullptr);
  t.SetFormat(120, 70, 1, 0, 1);
  ASSERT_EQ(t.blocksAcross, 3);
  ASSERT_EQ(t.blocksDown, 2);
  const KvTextureBlock &last = t.blocks[5];
  EXPECT_EQ(last.x, 100);
  EXPECT_EQ(last.y, 50);
  EXPECT_EQ(last.w, 20);
  EXPECT_EQ(last.h, 20);
  EXPECT_EQ(last.byteSize, 4 * (3 + 0 + 1) * 20 * 20);
  EXPECT_EQ(t.blocks[2].w, 20);
  EXPECT_EQ(t.blocks[2].h, 50);
  t.SetZPixel(119, 69, 4.5);
  EXPECT_NE(last.depth, nullptr);
  EXPECT_EQ(last.depth[19 * 20 + 19], 4.5f);
  EXPECT_EQ(last.dirty, 1);
}

TEST(Texture, LargerThanBudgetWrittenEvictedAndReadBack) {
  ScratchFile f("tex_big.kvt");
  char id[] = "id", w[] = "weight";
  char *ints[] = {id}, *floats[] = {w};
  const long W = 260, H = 180;
  {
    // 24 blocks of 50 x 50 at 28 bytes a pixel: far above a 100 KiB budget.
    KvTextureServer server(100);
    KvTexture t(&server, f.c_str(), "w");
    t.SetFormat(W, H, 1, 1, 1, 1, ints, 1, floats);
    for (long y = 0; y < H; y++)
      for (long x = 0; x < W; x++) {
        t.SetCPixel(x, y, Colour(x, y));
        t.SetAPixel(x, y, 0.25 * x);
        t.SetZPixel(x, y, 1.0 / (y + 1));
        t.SetPixel(0, x, y, x * 1000 + y);
        t.SetPixel(0, x, y, -0.5 * y);
      }
    EXPECT_LE(server.used, server.budget);
    EXPECT_LT(Resident(server), 24);
  }
  KvTextureServer server(100);
  KvTexture r(&server, f.c_str(), "r");
  EXPECT_EQ(r.width, W);
  EXPECT_EQ(r.height, H);
  EXPECT_EQ(std::string(r.intChannelNames[0]), "id");
  EXPECT_EQ(std::string(r.floatChannelNames[0]), "weight");
  for (long y = 0; y < H; y += 7)
    for (long x = 0; x < W; x += 3) {
      KvVector3 c, want = Colour(x, y);
      unsigned char e[5];
      KvToRPixel(want.x, want.y, want.z, e);
      KvVector3 q = KvFromRPixel(e);
      r.GetCPixel(x, y, c);
      EXPECT_FLOAT_EQ(c.x, q.x);
      EXPECT_FLOAT_EQ(c.y, q.y);
      double a, z, fv;
      long iv;
      r.GetAPixel(x, y, a);
      r.GetZPixel(x, y, z);
      r.GetPixel(0, x, y, iv);
      r.GetPixel(0, x, y, fv);
      EXPECT_EQ(a, 0.25 * x);
      EXPECT_EQ(z, double(float(1.0 / (y + 1))));
      EXPECT_EQ(iv, x * 1000 + y);
      EXPECT_EQ(fv, -0.5 * y);
    }
}

TEST(Texture, TinyBudgetKeepsOnlyTheOpenBlocks) {
  ScratchFile f("tex_tiny.kvt");
  KvTextureServer server(1);  // smaller than one block
  KvTexture t(&server, f.c_str(), "w");
  t.SetFormat(150, 50, 0, 1, 0);
  KvTextureBlock &held = t.blocks[0];
  held.Open();
  t.SetAPixel(60, 0, 1.0);
  t.SetAPixel(110, 0, 2.0);
  EXPECT_NE(held.alpha, nullptr);  // survives over budget while open
  EXPECT_EQ(Resident(server), 2);
  held.Close();
  t.SetAPixel(60, 1, 3.0);
  EXPECT_EQ(held.alpha, nullptr);
  EXPECT_EQ(Resident(server), 1);
  EXPECT_EQ(server.used, t.blocks[1].byteSize);
}

// Colour, alpha and depth set together leave the same file as the three
// single setters, also when the budget evicts blocks between pixels.
TEST(Texture, PixelSetTogetherEqualsTheThreeSetters) {
  ScratchFile together("tex_caz_together.kvt"), apart("tex_caz_apart.kvt");
  const long W = 130, H = 70;
  for (int way = 0; way < 2; way++) {
    KvTextureServer server(20);  // about one block: pages out all the time
    KvTexture t(&server, way ? together.c_str() : apart.c_str(), "w");
    t.SetFormat(W, H, 1, 1, 1);
    for (long y = 0; y < H; y++)
      for (long x = 0; x < W; x++) {
        // Columns visited out of order so that blocks alternate.
        long px = (x * 53) % W;
        KvVector3 c = Colour(px, y);
        double a = 0.125 * px - y, z = 1.0 / (px + y + 1);
        if (way) {
          t.SetCAZPixel(px, y, c, a, z);
        } else {
          t.SetCPixel(px, y, c);
          t.SetAPixel(px, y, a);
          t.SetZPixel(px, y, z);
        }
      }
  }
  EXPECT_EQ(ReadBytes(together.name), ReadBytes(apart.name));
  EXPECT_GT(ReadBytes(apart.name).size(), size_t(W * H * 4));
}

TEST(Texture, ModesAreEnforced) {
  ScratchFile f("tex_modes.kvt");
  {
    KvTextureServer server(64);
    KvTexture t(&server, f.c_str(), "w");
    t.SetFormat(10, 10, 1, 1, 1);
  }
  KvTextureServer server(64);
  struct Case {
    const char *mode;
    void (*op)(KvTexture &);
    const char *expect;
  } cases[] = {
      {"w",
       [](KvTexture &t) {
         double a;
         t.GetAPixel(0, 0, a);
       },
       "KvTexture::GetAPixel\\(\\)\ntexture \".*\" is write only"},
      {"w",
       [](KvTexture &t) {
         KvVector3 c;
         t.GetCPixel(0.5, 0.5, c, nullptr);
       },
       "KvTexture::GetCPixel\\(\\)\ntexture \".*\" is write only"},
      {"r", [](KvTexture &t) { t.SetPixel(0, 0, 0, 1L); },
       "KvTexture::SetPixel<KvInt>\\(\\)\ntexture \".*\" is read only"},
      {"r", [](KvTexture &t) { t.SetFormat(1, 1, 1, 0, 0); },
       "KvTexture::SetFormat\\(\\)\ntexture \".*\" is read only"},
      {"r", [](KvTexture &t) { t.SetCAZPixel(0, 0, KvVector3(1, 1, 1), 1.0, 1.0); },
       "KvTexture::SetCPixel\\(\\)\ntexture \".*\" is read only"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(
        {
          KvTexture t(&server, f.c_str(), c.mode);
          c.op(t);
        },
        testing::ExitedWithCode(1), c.expect);
  const char *badModes[][2] = {{"wr", "wr"}, {"r+", "r\\+"}, {"", ""}};
  for (auto &bad : badModes)
    EXPECT_EXIT(KvTexture(&server, f.c_str(), bad[0]), testing::ExitedWithCode(1),
                std::string("KvTexture\\(\\)\nunknown mode \"") + bad[1] + "\"");
  EXPECT_EXIT(KvTexture(&server, "no_such_dir/x.kvt", "rw"), testing::ExitedWithCode(1),
              "KvTexture\\(\\)\nunable to write \"no_such_dir/x.kvt\"");
  ScratchFile junk("tex_junk.txt");
  WriteBytes(junk, {'h', 'e', 'l', 'l', 'o'});
  EXPECT_THROW(KvTexture(&server, junk.c_str(), "r"), KvNotTextureFormat);
  // "rw" reads and writes.
  KvTexture rw(&server, f.c_str(), "rw");
  rw.SetAPixel(3, 4, 0.75);
  double a;
  rw.GetAPixel(3, 4, a);
  EXPECT_EQ(a, 0.75);
}

TEST(Texture, ReleaseWritesBackAndReformatDropsPixels) {
  ScratchFile f("tex_release.kvt");
  auto readAlpha = [&](long x, long y) {
    KvTextureServer s(64);
    KvTexture r(&s, f.c_str(), "r");
    double a;
    r.GetAPixel(x, y, a);
    return a;
  };
  {
    KvTextureServer server(64);
    KvTexture t(&server, f.c_str(), "w");
    t.SetFormat(20, 20, 0, 1, 0);
    t.SetAPixel(5, 5, 0.5);
  }  // texture first, then server
  EXPECT_EQ(readAlpha(5, 5), 0.5);
  {
    auto *server = new KvTextureServer(64);
    KvTexture t(server, f.c_str(), "rw");
    t.SetAPixel(6, 6, 0.25);
    delete server;  // server first writes back
  }
  EXPECT_EQ(readAlpha(6, 6), 0.25);
  {
    KvTextureServer server(64);
    KvTexture t(&server, f.c_str(), "w");
    t.SetFormat(20, 20, 0, 1, 0);
    t.SetAPixel(1, 1, 0.5);
    t.SetFormat(30, 10, 0, 1, 0);  // drops the write, all zero
    t.SetAPixel(2, 2, 0.125);
    t.Discard();  // drops that one too
  }
  EXPECT_EQ(ReadBytes(f).size(), 15u + 4 * 300);
  EXPECT_EQ(readAlpha(1, 1), 0.0);
  EXPECT_EQ(readAlpha(2, 2), 0.0);
}

TEST(Texture, LookupsWrapAndInterpolate) {
  ScratchFile f("tex_lookup.kvt");
  KvTextureServer server(256);
  {
    KvTexture t(&server, f.c_str(), "w");
    t.SetFormat(4, 2, 0, 1, 0);
    for (long y = 0; y < 2; y++)
      for (long x = 0; x < 4; x++)
        t.SetAPixel(x, y, 10 * y + x);
  }
  KvTexture t(&server, f.c_str(), "r");
  auto nearest = [&](double u, double v) {
    double a;
    t.GetAPixel(u, v, a, nullptr);
    return a;
  };
  auto bilinear = [&](double u, double v) {
    double a;
    t.GetAPixel(u, v, a, Identity);
    return a;
  };
  EXPECT_EQ(nearest(1.0, 0.0), nearest(0.0, 0.0));
  EXPECT_EQ(nearest(-0.25, 0.0), nearest(0.75, 0.0));
  EXPECT_EQ(nearest(2.5, 0.0), nearest(0.5, 0.0));
  EXPECT_EQ(nearest(0.5, 0.5), 12.0);
  EXPECT_EQ(bilinear(1.0, 0.0), bilinear(0.0, 0.0));
  EXPECT_DOUBLE_EQ(bilinear(0.125, 0.0), 0.5);    // halfway between columns 0 and 1
  EXPECT_DOUBLE_EQ(bilinear(3.5 / 4, 0.0), 1.5);  // last column blends with the first
  EXPECT_DOUBLE_EQ(bilinear(0.0, 0.75), 5.0);     // last row blends with the first
  double half;
  t.GetAPixel(0.125, 0.0, half, [](double) { return 0.0; });
  EXPECT_EQ(half, 0.0);  // the filter shapes the weights

  ScratchFile g("tex_one.kvt");
  {
    KvTexture w(&server, g.c_str(), "w");
    w.SetFormat(1, 1, 1, 0, 0);
    w.SetCPixel(0, 0, {0.5, 0.25, 1.0});
  }
  KvTexture one(&server, g.c_str(), "r");
  for (double u : {0.0, 0.3, 0.99, 1.0, -7.2})
    for (auto filter : {(double (*)(double)) nullptr, Identity}) {
      KvVector3 c;
      one.GetCPixel(u, 0.7, c, filter);
      EXPECT_EQ(c.x, 0.50390625);
      EXPECT_EQ(c.z, 1.00390625);
    }
}

// Colour reads, which skip the opening of a block already first in the
// cache, leave the cache in the order the alpha reads (always opening)
// leave it, block for block, through evictions.
TEST(Texture, ColourReadsKeepTheCacheOrderOfOpeningReads) {
  ScratchFile f("tex_order.kvt");
  {
    KvTextureServer server(1024);
    KvTexture t(&server, f.c_str(), "w");
    t.SetFormat(200, 50, 1, 1, 0);
    for (long x = 0; x < 200; x++)
      t.SetCAZPixel(x, 7, Colour(x, 7), 0.5, 0.0);
  }
  // Four blocks of 40,000 bytes under an 80 KiB budget: two stay resident.
  const long xs[] = {10, 60, 61, 60, 10, 11, 110, 111, 10, 160, 160, 60, 110, 10};
  std::vector<std::vector<long>> orders[2];
  for (int colour = 0; colour < 2; colour++) {
    KvTextureServer server(80);
    KvTexture r(&server, f.c_str(), "r");
    for (long x : xs) {
      if (colour) {
        KvVector3 c;
        r.GetCPixel(x, 7, c);
        EXPECT_NEAR(c.x, Colour(x, 7).x, 0.02) << x;
      } else {
        double a;
        r.GetAPixel(x, 7, a);
      }
      std::vector<long> order;
      for (KvTextureCacheEntry *e = server.head; e; e = e->next)
        order.push_back(e->block ? e->block - r.blocks : -1);
      orders[colour].push_back(order);
    }
  }
  EXPECT_EQ(orders[0], orders[1]);
  EXPECT_EQ(orders[0].back(), (std::vector<long>{0, 2}));

  // The same for writes: colour, alpha and depth together against alpha.
  std::vector<std::vector<long>> writes[2];
  for (int together = 0; together < 2; together++) {
    ScratchFile g(together ? "tex_order_caz.kvt" : "tex_order_a.kvt");
    KvTextureServer server(80);
    KvTexture w(&server, g.c_str(), "w");
    w.SetFormat(200, 50, 1, 1, 0);
    for (long x : xs) {
      if (together)
        w.SetCAZPixel(x, 7, Colour(x, 7), 0.5, 0.0);
      else
        w.SetAPixel(x, 7, 0.5);
      std::vector<long> order;
      for (KvTextureCacheEntry *e = server.head; e; e = e->next)
        order.push_back(e->block ? e->block - w.blocks : -1);
      writes[together].push_back(order);
    }
  }
  EXPECT_EQ(writes[0], writes[1]);
}

// Blocks paged in to the room reserved for them leave the same file as
// blocks in memory of their own, also when another texture of the server
// pushes them out and they are paged in again; a texture above the budget
// reserves nothing.
TEST(Texture, ReservedBlocksLeaveTheSameFileAndPageBackIn) {
  ScratchFile reserved("tex_reserved.kvt"), own("tex_own.kvt"), other("tex_other.kvt");
  char id[] = "id";
  char *ints[] = {id};
  const long W = 120, H = 70;
  auto paint = [&](KvTexture &t, long pass) {
    for (long y = 0; y < H; y++)
      for (long x = 0; x < W; x++)
        if ((x + y + pass) % 3 == 0) {
          t.SetCAZPixel(x, y, Colour(x, y) * double(pass + 1), 0.25 * pass, 1.0 / (x + 1));
          t.SetPixel(0, x, y, x * 1000 + y + pass);
        }
  };
  for (int way = 0; way < 2; way++) {
    // Six blocks of the image fit; with the other texture's they do not.
    KvTextureServer server(220);
    {
      KvTexture t(&server, way ? reserved.c_str() : own.c_str(), "w");
      t.SetFormat(W, H, 1, 1, 1, 1, ints, 0, nullptr);
      t.MarkBlank();
      if (way) {
        t.ReserveBlocks();
        ASSERT_FALSE(t.reserved.empty());
        EXPECT_NE(t.blocks[5].slot, nullptr);
      }
      paint(t, 0);
      {
        KvTexture o(&server, other.c_str(), "w");
        o.SetFormat(150, 50, 1, 1, 1);
        for (long x = 0; x < 150; x++)
          o.SetCAZPixel(x, 10, Colour(x, 3), 1.0, 0.5);
        EXPECT_LT(Resident(server), 9);  // some of t's blocks went out
      }
      paint(t, 1);
    }
    EXPECT_EQ(server.used, 0);
  }
  EXPECT_EQ(ReadBytes(reserved.name), ReadBytes(own.name));
  {
    KvTextureServer small(100);
    KvTexture t(&small, other.c_str(), "w");
    t.SetFormat(W, H, 1, 1, 1);
    t.ReserveBlocks();
    EXPECT_TRUE(t.reserved.empty());
    EXPECT_EQ(t.blocks[0].slot, nullptr);
    t.SetAPixel(3, 3, 0.5);
    EXPECT_EQ(t.blocks[0].alpha[3 * 50 + 3], 0.5f);
  }
}
