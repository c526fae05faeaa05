#include "voxel/worldgen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/rng.hpp"
#include "worldgen_fixture.hpp"
#include "title_seed.hpp"

namespace wg = voxel::worldgen;
namespace noise = voxel::noise;
namespace b = voxel::block;
using worldgen_test::block_at;
using worldgen_test::one_column;

namespace {

struct ChunkSums {
  uint64_t blocks;
  uint64_t light;
  bool operator==(const ChunkSums&) const = default;
};

ChunkSums sums_of(int32_t cx, int32_t cz) {
  voxel::chunk::Chunk chunk = wg::generate_chunk(kTitleSeed, cx, cz);
  return {worldgen_test::fnv1a(chunk.blocks.get()), worldgen_test::fnv1a(chunk.light.get())};
}

// The 11 x 11 columns around the origin, rows of constant cz.
std::vector<std::pair<int32_t, int32_t>> golden_area() {
  std::vector<std::pair<int32_t, int32_t>> area;
  for (int32_t cz = -5; cz <= 5; ++cz)
    for (int32_t cx = -5; cx <= 5; ++cx) area.emplace_back(cx, cz);
  return area;
}

uint64_t combine(const std::vector<ChunkSums>& sums, bool light) {
  uint64_t h = 0;
  for (const ChunkSums& s : sums) h = noise::mix64(h ^ (light ? s.light : s.blocks)) + 0x9E3779B97F4A7C15ull;
  return h;
}
}  // namespace

// Generated terrain must never drift: saves store only edits against it and LAN guests
// generate it themselves. The structure passes (home plot, settlements, mineshafts,
// portals, sky islands) change these sums when they are filled in; update both then.
TEST(Worldgen, GoldenChecksums) {
  constexpr uint64_t kBlocksGolden = 11243681140358306898ull;
  constexpr uint64_t kLightGolden = 15588179009498268448ull;
  const auto area = golden_area();

  std::vector<ChunkSums> single(area.size());
  for (size_t i = 0; i < area.size(); ++i) single[i] = sums_of(area[i].first, area[i].second);
  EXPECT_EQ(combine(single, false), kBlocksGolden);
  EXPECT_EQ(combine(single, true), kLightGolden);

  // The same columns in a shuffled order over six threads.
  std::vector<size_t> order(area.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  voxel::rng::Rng rng{0x2545F491u};
  for (size_t i = order.size() - 1; i > 0; --i) {
    std::swap(order[i], order[rng.next_u32() % (i + 1)]);
  }
  std::vector<ChunkSums> threaded(area.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t) {
    workers.emplace_back([&] {
      for (size_t k = next++; k < order.size(); k = next++) {
        size_t i = order[k];
        threaded[i] = sums_of(area[i].first, area[i].second);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (size_t i = 0; i < area.size(); ++i)
    EXPECT_EQ(threaded[i], single[i]) << "cx=" << area[i].first << " cz=" << area[i].second;
}

// The column pass evaluates its 3-D noises incrementally up the column; every cell must
// still be exactly what the plain noise functions give, far from the origin too.
TEST(Worldgen, ColumnPassMatchesThePlainNoises) {
  struct Case { uint64_t seed; int32_t cx, cz; } cases[] = {
      {kTitleSeed, 0, 0}, {kTitleSeed, -3, 2}, {7, 40, -17}, {0xDEADBEEFull, -200000, 5},
      {kTitleSeed, 134217727, -134217728},  // the last columns before the i32 limits
  };
  for (const Case& c : cases) {
    voxel::chunk::Chunk chunk = worldgen_test::terrain_only(c.seed, c.cx, c.cz);
    for (int32_t lz = 0; lz < 16; ++lz) {
      for (int32_t lx = 0; lx < 16; ++lx) {
        int32_t x = c.cx * 16 + lx, z = c.cz * 16 + lz;
        int32_t h = wg::surface_height(c.seed, x, z);
        int32_t top = std::clamp(h, 4, 240);
        std::optional<int32_t> d = wg::stream_depth(c.seed, x, z);
        int32_t fill = d ? top - *d - 1 : top;
        float fx = static_cast<float>(x), fz = static_cast<float>(z);
        for (int32_t y = 3; y < fill - 3; ++y) {
          float fy = static_cast<float>(y);
          bool cave = false;
          if (y >= 6 && y <= 92) {
            float a = noise::fbm3(c.seed ^ 0x3333, fx / 44.0f, fy / 30.0f, fz / 44.0f, 2);
            float bn = noise::fbm3(c.seed ^ 0x4444, fx / 44.0f + 100.0f, fy / 30.0f, fz / 44.0f - 100.0f, 2);
            cave = std::fabs(a) <= 0.09f && std::fabs(bn) < 0.09f;
          }
          uint8_t want = b::STONE;
          float n = noise::noise3(c.seed ^ 0xAAAA, fx / 14.0f, fy / 10.0f, fz / 14.0f);
          if (cave) want = b::AIR;
          else if (y < 10 && noise::noise3(c.seed ^ 0xAAAA, fx * 0.125f, fy * 0.125f, fz * 0.125f) > 0.85f) want = b::OBSIDIAN;
          else if (y <= 39 && n > 0.78f) want = b::SLATE;
          else if (n > 0.84f) want = b::GRANITE;
          else if (n < -0.84f) want = b::DIORITE;
          else if (noise::noise3(c.seed ^ 0xAAAB, fx * 0.0625f, fy * 0.0625f, fz * 0.0625f) > 0.86f) want = b::ANDESITE;
          ASSERT_EQ(block_at(chunk, x, y, z), want) << "x=" << x << " y=" << y << " z=" << z << " seed=" << c.seed;
        }
      }
    }
  }
}

TEST(Worldgen, BedrockBelowThreeAndCavesOnlyInTheirBand) {
  int caves = 0;
  for (int32_t cz = -2; cz <= 2; ++cz) {
    for (int32_t cx = -2; cx <= 2; ++cx) {
      voxel::chunk::Chunk chunk = wg::generate_chunk(kTitleSeed, cx * 7, cz * 5);
      voxel::chunk::Chunk terrain = worldgen_test::terrain_only(kTitleSeed, cx * 7, cz * 5);
      for (int32_t lz = 0; lz < 16; ++lz) {
        for (int32_t lx = 0; lx < 16; ++lx) {
          for (int32_t y = 0; y < 3; ++y) ASSERT_EQ(chunk.block_at(lx, y, lz), b::BEDROCK);
          int32_t x = cx * 7 * 16 + lx, z = cz * 5 * 16 + lz;
          int32_t top = std::clamp(wg::surface_height(kTitleSeed, x, z), 4, 240);
          std::optional<int32_t> d = wg::stream_depth(kTitleSeed, x, z);
          int32_t fill = d ? top - *d - 1 : top;
          for (int32_t y = 3; y <= fill; ++y) {
            bool air = terrain.block_at(lx, y, lz) == b::AIR;
            if (y < 6 || y > 92) {
              ASSERT_FALSE(air) << "x=" << x << " y=" << y << " z=" << z;
            }
            caves += air;
          }
        }
      }
    }
  }
  EXPECT_GT(caves, 1000);
}

// Heights 94..97 around the sea surface at 96: a column of 95 holds one water cell, 96 and
// 97 are dry beaches.
TEST(Worldgen, SeaSurfaceAndDryBeaches) {
  struct Case { int32_t h; int water; } cases[] = {{94, 2}, {95, 1}, {96, 0}, {97, 0}};
  for (const Case& c : cases) {
    int checked = 0;
    for (int32_t x = 0; x < 64; ++x) {
      voxel::chunk::Chunk chunk = one_column(kTitleSeed, x, 3, c.h);
      if (block_at(chunk, x, c.h + 1, 3) == b::CACTUS) continue;  // a cactus takes the water's place
      int water = 0;
      for (int32_t y = 0; y < 256; ++y) water += block_at(chunk, x, y, 3) == b::WATER;
      EXPECT_EQ(water, c.water) << "h=" << c.h << " x=" << x;
      for (int32_t y = c.h + 1; y <= 96; ++y) EXPECT_EQ(block_at(chunk, x, y, 3), b::WATER);
      EXPECT_EQ(block_at(chunk, x, 97, 3), c.h == 97 ? block_at(chunk, x, 97, 3) : b::AIR);
      for (int32_t y = c.h - 3; y < c.h; ++y) EXPECT_EQ(block_at(chunk, x, y, 3), b::SAND) << "h=" << c.h;
      uint8_t surface = block_at(chunk, x, c.h, 3);
      EXPECT_TRUE(surface == b::SAND || surface == b::GRAVEL || surface == b::CLAY) << int(surface);
      ++checked;
    }
    EXPECT_GT(checked, 50);
  }
  // 98 is dry land: grass on dirt.
  voxel::chunk::Chunk land = one_column(kTitleSeed, 5, 5, 98);
  EXPECT_EQ(block_at(land, 5, 98, 5), b::GRASS);
  EXPECT_EQ(block_at(land, 5, 97, 5), b::DIRT);
}

TEST(Worldgen, SnowAndIceFrom113Up) {
  int ice = 0, columns = 0;
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      voxel::chunk::Chunk high = one_column(kTitleSeed, x, z, 113);
      uint8_t top = block_at(high, x, 113, z);
      ASSERT_TRUE(top == b::SNOW || top == b::ICE);
      EXPECT_EQ(top == b::ICE, noise::hash01(kTitleSeed ^ 0x9999, x, 3, z) < 0.35f);
      EXPECT_EQ(block_at(high, x, 114, z), b::AIR) << "no plant on snow";
      EXPECT_EQ(block_at(high, x, 112, z), b::DIRT);
      ice += top == b::ICE;
      ++columns;
      EXPECT_EQ(block_at(one_column(kTitleSeed, x, z, 112), x, 112, z), b::GRASS);
      EXPECT_EQ(block_at(one_column(kTitleSeed, x, z, 240), x, 240, z) == b::ICE,
                noise::hash01(kTitleSeed ^ 0x9999, x, 3, z) < 0.35f);
    }
  }
  EXPECT_GT(ice, columns / 5);
  EXPECT_LT(ice, columns / 2);
}

// What grows on grass, by how often it grows: over 25,600 columns every plant comes up
// near its share, each flower colour and both mushrooms among them, and nothing else.
TEST(Worldgen, PlantsByTheirDrawOnGrass) {
  std::map<uint8_t, int> grown;
  voxel::chunk::Chunk chunk;
  const int32_t rows = 1600;
  for (int32_t z = 0; z < rows; ++z) {
    if (z % 16 == 0) chunk = voxel::chunk::Chunk();
    for (int32_t x = 0; x < 16; ++x) {
      wg::column_pass(kTitleSeed, x, z, 100, std::nullopt, chunk);
      ASSERT_EQ(block_at(chunk, x, 100, z), b::GRASS);
      ++grown[block_at(chunk, x, 101, z)];
      ASSERT_EQ(block_at(chunk, x, 102, z), b::AIR) << "plants are one block high";
    }
  }
  const double columns = 16.0 * rows;
  auto share = [&](std::initializer_list<uint8_t> ids) {
    int n = 0;
    for (uint8_t id : ids) n += grown[id];
    return n / columns;
  };
  EXPECT_NEAR(share({b::GRASS_TUFT}), 0.18, 0.01);
  EXPECT_NEAR(share({b::RED_FLOWER, b::YELLOW_FLOWER, b::BLUE_FLOWER}), 0.02, 0.004);
  EXPECT_NEAR(share({b::RED_MUSHROOM, b::BROWN_MUSHROOM}), 0.005, 0.002);
  EXPECT_NEAR(share({b::PUMPKIN}), 0.003, 0.0015);
  EXPECT_NEAR(share({b::FRUIT_BLOCK}), 0.003, 0.0015);
  for (uint8_t id : {b::RED_FLOWER, b::YELLOW_FLOWER, b::BLUE_FLOWER, b::RED_MUSHROOM, b::BROWN_MUSHROOM})
    EXPECT_GT(grown[id], 20) << int(id);
  const double plants = share({b::GRASS_TUFT, b::RED_FLOWER, b::YELLOW_FLOWER, b::BLUE_FLOWER, b::RED_MUSHROOM,
                               b::BROWN_MUSHROOM, b::PUMPKIN, b::FRUIT_BLOCK});
  EXPECT_NEAR(share({b::AIR}), 1.0 - plants, 1e-12) << "only these grow on grass";
}

// Below 98: gravel or clay replace only the top cell, the sea fills up to 96, and a cactus
// grows on sand even under water.
TEST(Worldgen, ShoreTopsAndCactus) {
  int cactus = 0, tall = 0, gravel = 0, clay = 0;
  voxel::chunk::Chunk chunk;
  for (int32_t z = 0; z < 960; ++z) {
    if (z % 16 == 0) chunk = voxel::chunk::Chunk();
    for (int32_t x = 0; x < 16; ++x) {
      wg::column_pass(kTitleSeed, x, z, 95, std::nullopt, chunk);
      float fx = static_cast<float>(x), fz = static_cast<float>(z);
      uint8_t want_top = b::SAND;
      if (noise::noise2(kTitleSeed ^ 0x8888, fx / 11.0f + 40.0f, fz / 11.0f) > 0.52f) want_top = b::CLAY;
      else if (noise::noise2(kTitleSeed ^ 0x8888, fx / 9.0f, fz / 9.0f) > 0.45f) want_top = b::GRAVEL;
      ASSERT_EQ(block_at(chunk, x, 95, z), want_top);
      // y 92 lies in the cave band and may be carved out.
      for (int32_t y = 92; y < 95; ++y) {
        uint8_t cell = block_at(chunk, x, y, z);
        ASSERT_TRUE(cell == b::SAND || (y == 92 && cell == b::AIR)) << "y=" << y << " got " << int(cell);
      }
      gravel += want_top == b::GRAVEL;
      clay += want_top == b::CLAY;
      bool grows = want_top == b::SAND && noise::hash01(kTitleSeed ^ 0x9999, x, 9, z) < 0.015f;
      bool two = grows && noise::hash01(kTitleSeed ^ 0x9999, x, 10, z) < 0.5f;
      EXPECT_EQ(block_at(chunk, x, 96, z), grows ? b::CACTUS : b::WATER);
      EXPECT_EQ(block_at(chunk, x, 97, z), two ? b::CACTUS : b::AIR);
      EXPECT_EQ(block_at(chunk, x, 98, z), b::AIR);
      cactus += grows;
      tall += two;
    }
  }
  EXPECT_GT(cactus, 20);
  EXPECT_GT(tall, 5);
  EXPECT_GT(gravel, 100);
  EXPECT_GT(clay, 100);
}

// A sea floor at 92 or lower lies in the cave band: a carved top cell stays air under the
// water, unless gravel or clay is written there.
TEST(Worldgen, CarvedSeaFloorKeepsItsWater) {
  int carved = 0;
  for (int32_t z = 0; z < 400 && carved < 5; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      voxel::chunk::Chunk chunk = one_column(kTitleSeed, x, z, 88);
      if (block_at(chunk, x, 88, z) != b::AIR) continue;
      ++carved;
      for (int32_t y = 89; y <= 96; ++y) {
        uint8_t cell = block_at(chunk, x, y, z);
        EXPECT_TRUE(cell == b::WATER || cell == b::CACTUS) << int(cell);
      }
    }
  }
  EXPECT_GT(carved, 0);
}

TEST(Worldgen, NeighbouringChunksMeetWithoutASeam) {
  // The tree and ore passes look across borders; the terrain itself is per column.
  voxel::chunk::Chunk left = wg::generate_chunk(kTitleSeed, 2, 1);
  voxel::chunk::Chunk right = wg::generate_chunk(kTitleSeed, 3, 1);
  for (int32_t lz = 0; lz < 16; ++lz) {
    int32_t z = 16 + lz;
    int32_t hl = wg::surface_height(kTitleSeed, 47, z), hr = wg::surface_height(kTitleSeed, 48, z);
    EXPECT_LE(std::abs(hl - hr), 3) << "z=" << z;
    EXPECT_NE(left.block_at(15, std::min(hl, 240), lz), b::AIR);
    EXPECT_NE(right.block_at(0, std::min(hr, 240), lz), b::AIR);
  }
}
