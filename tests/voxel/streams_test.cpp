#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures.hpp"
#include "voxel/worldgen.hpp"
#include "worldgen_fixture.hpp"
#include "title_seed.hpp"

namespace wg = voxel::worldgen;
namespace st = voxel::structures;
namespace noise = voxel::noise;
namespace b = voxel::block;
using worldgen_test::block_at;

namespace {

float stream_noise(uint64_t seed, int32_t x, int32_t z) {
  return noise::fbm2(seed ^ 0xBBBB, static_cast<float>(x) / 150.0f, static_cast<float>(z) / 150.0f, 3);
}

// Whether the noise and the ground alone would put a stream here.
bool noise_allows(uint64_t seed, int32_t x, int32_t z) {
  return wg::surface_height(seed, x, z) > 97 && std::fabs(stream_noise(seed, x, z)) < 0.045f;
}
}  // namespace

TEST(Streams, OnlyOnDryOpenGround) {
  int depth[3] = {};
  float deepest_edge = 0.0f, shallow_centre = 1.0f;  // |S| of depth-2 and depth-1 columns
  for (int32_t z = -300; z < 300; ++z) {
    for (int32_t x = -300; x < 300; ++x) {
      std::optional<int32_t> d = wg::stream_depth(kTitleSeed, x, z);
      if (!d) continue;
      ASSERT_TRUE(*d == 1 || *d == 2);
      ++depth[*d];
      EXPECT_FALSE(st::in_home_rect(x, z));
      EXPECT_GT(wg::surface_height(kTitleSeed, x, z), 97);
      EXPECT_FALSE(st::in_village(kTitleSeed, x, z));
      EXPECT_FALSE(st::in_city(kTitleSeed, x, z));
      float n = std::fabs(stream_noise(kTitleSeed, x, z));
      EXPECT_LT(n, 0.045f);
      if (*d == 2) deepest_edge = std::max(deepest_edge, n);
      else shallow_centre = std::min(shallow_centre, n);
    }
  }
  EXPECT_GT(depth[1], 500);
  EXPECT_GT(depth[2], 500);
  // Deep in the middle of the band (|S| up to 0.016875), shallow towards its edges.
  EXPECT_LT(deepest_edge, shallow_centre);
  EXPECT_NEAR(deepest_edge, 0.016875f, 0.001f);
}

// Where noise and ground would allow a stream, the home rectangle and every settlement
// footprint, built or not, still keep it out.
TEST(Streams, KeptOutOfHomeAndSettlementFootprints) {
  int home = 0;
  for (uint64_t seed = 0; seed < 300; ++seed) {
    for (int32_t z = -3; z <= 15; ++z) {
      for (int32_t x = -3; x <= 19; ++x) {
        if (!noise_allows(seed, x, z)) continue;
        ++home;
        EXPECT_FALSE(wg::stream_depth(seed, x, z));
      }
    }
  }
  EXPECT_GT(home, 0);

  int village = 0, city = 0;
  for (int32_t cz = -6; cz <= 6; ++cz) {
    for (int32_t cx = -6; cx <= 6; ++cx) {
      if (auto v = st::village_candidate(kTitleSeed, cx, cz)) {
        for (int32_t dz = -26; dz <= 26; ++dz) {
          for (int32_t dx = -26; dx <= 26; ++dx) {
            if (!st::in_village_footprint(dx, dz) || !noise_allows(kTitleSeed, v->x + dx, v->z + dz)) continue;
            ++village;
            EXPECT_FALSE(wg::stream_depth(kTitleSeed, v->x + dx, v->z + dz));
          }
        }
      }
      if (auto c = st::city_candidate(kTitleSeed, cx, cz)) {
        for (int32_t dz = -56; dz <= 56; ++dz) {
          for (int32_t dx = -56; dx <= 56; ++dx) {
            if (!noise_allows(kTitleSeed, c->x + dx, c->z + dz)) continue;
            ++city;
            EXPECT_FALSE(wg::stream_depth(kTitleSeed, c->x + dx, c->z + dz));
          }
        }
      }
    }
  }
  EXPECT_GT(village, 0);
  EXPECT_GT(city, 0);
}

// Depth 1: bed at top - 2, water at top - 1. Depth 2: bed at top - 3, water at top - 2 and
// top - 1. The top cell stays air, and nothing else of the column pass reaches it.
TEST(Streams, ColumnLayouts) {
  struct Case { int32_t h, depth; } cases[] = {{105, 1}, {105, 2}, {115, 1}, {115, 2}};
  for (const Case& c : cases) {
    for (int32_t x = 0; x < 16; ++x) {
      voxel::chunk::Chunk chunk = worldgen_test::one_column(kTitleSeed, x, 7, c.h, c.depth);
      int32_t bed = c.h - c.depth - 1;
      uint8_t want_bed =
          noise::noise2(kTitleSeed ^ 0x8888, static_cast<float>(x) / 7.0f, 1.0f) > 0.3f ? b::GRAVEL : b::SAND;
      EXPECT_EQ(block_at(chunk, x, bed, 7), want_bed);
      for (int32_t y = bed - 3; y < bed; ++y) EXPECT_EQ(block_at(chunk, x, y, 7), b::SAND) << "y=" << y;
      for (int32_t y = bed + 1; y < c.h; ++y) EXPECT_EQ(block_at(chunk, x, y, 7), b::WATER) << "y=" << y;
      for (int32_t y = c.h; y < 256; ++y) ASSERT_EQ(block_at(chunk, x, y, 7), b::AIR) << "no snow, no plants";
    }
  }
  // The same in generated terrain, for the real stream columns of a chunk.
  int seen = 0;
  for (int32_t cz = -10; cz <= 10 && seen < 50; ++cz) {
    voxel::chunk::Chunk chunk = worldgen_test::terrain_only(kTitleSeed, 4, cz);
    for (int32_t lz = 0; lz < 16; ++lz) {
      for (int32_t lx = 0; lx < 16; ++lx) {
        int32_t x = 64 + lx, z = cz * 16 + lz;
        std::optional<int32_t> d = wg::stream_depth(kTitleSeed, x, z);
        if (!d) continue;
        ++seen;
        int32_t top = wg::surface_height(kTitleSeed, x, z);
        EXPECT_EQ(block_at(chunk, x, top, z), b::AIR);
        for (int32_t y = top - *d; y < top; ++y) EXPECT_EQ(block_at(chunk, x, y, z), b::WATER);
        uint8_t bed = block_at(chunk, x, top - *d - 1, z);
        EXPECT_TRUE(bed == b::SAND || bed == b::GRAVEL);
      }
    }
  }
  EXPECT_GT(seen, 0);
}

TEST(Streams, FlowRunsAlongTheBandAndNeverUphill) {
  int flows = 0, level = 0;
  for (int32_t z = -200; z < 200; ++z) {
    for (int32_t x = -200; x < 200; ++x) {
      std::optional<wg::StreamFlow> flow = wg::stream_flow(kTitleSeed, x, z);
      if (!wg::stream_depth(kTitleSeed, x, z)) {
        ASSERT_FALSE(flow);
        continue;
      }
      ASSERT_TRUE(flow);  // these noise gradients are all far longer than 1e-6
      ++flows;
      EXPECT_NEAR(std::hypot(flow->x, flow->z), 1.0f, 1e-5f);
      float dx = static_cast<float>(wg::surface_height(kTitleSeed, x + 2, z) - wg::surface_height(kTitleSeed, x - 2, z));
      float dz = static_cast<float>(wg::surface_height(kTitleSeed, x, z + 2) - wg::surface_height(kTitleSeed, x, z - 2));
      EXPECT_LE(dx * flow->x + dz * flow->z, 0.0f) << "x=" << x << " z=" << z;
      // Perpendicular to the noise gradient.
      float gx = stream_noise(kTitleSeed, x + 2, z) - stream_noise(kTitleSeed, x - 2, z);
      float gz = stream_noise(kTitleSeed, x, z + 2) - stream_noise(kTitleSeed, x, z - 2);
      float len = std::sqrt(gx * gx + gz * gz);
      EXPECT_NEAR(gx * flow->x + gz * flow->z, 0.0f, 1e-6f);
      if (dx == 0.0f && dz == 0.0f) {
        // Level ground keeps the unflipped direction.
        ++level;
        EXPECT_EQ(flow->x, -gz / len);
        EXPECT_EQ(flow->z, gx / len);
      }
    }
  }
  EXPECT_GT(flows, 500);
  EXPECT_GT(level, 0);
}
