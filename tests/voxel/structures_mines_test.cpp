/*
 * Stamps mineshafts into chunks of plain rock and compares the blocks, cell by cell, with the
 * draws that st::mineshaft_at returns for the same seed. The background is uniform, so a carved or
 * placed block shows up as a difference. The cart tests go the other way: they start from the
 * spawn list and work back from each position to its tunnel and its 48-block cell. A shared seed
 * search supplies a world whose cell (0, 0) would have a tunnel by chance, so the origin exception
 * can be tested on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "structures_area.hpp"
#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures_mines.hpp"
#include "voxel/structures_spawns.hpp"
#include "voxel/structures_stamp.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace id = voxel::block;
namespace st = voxel::structures;
using structures_test::Area;
using structures_test::fill_flat;

namespace {


// The corners are block coordinates, while the callback receives chunk coordinates. Rock reaches y
// 120, far above the highest tunnel cell at y 41, so a tunnel cannot break out into the open.
Area solid_area(uint64_t seed, int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  return Area(x1, z1, x2, z2, [seed](int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
    fill_flat(blocks, 120, 120);
    st::stamp_mineshafts(seed, cx, cz, blocks);
  });
}

// The first seed whose mineshaft draw for cell (0, 0) would give it a tunnel.
uint64_t seed_with_origin_draw() {
  // The loop has no upper bound and ends only when a draw is at or below the chance. A seed whose
  // draw failed anyway would let the origin tests pass without touching the exception.
  for (uint64_t seed = 0;; ++seed) {
    if (voxel::noise::hash01(seed ^ voxel::worldgen::SALT_MINESHAFTS, 0, 0, 0) <= st::kMineshaftChance) return seed;
  }
}

}  // namespace

TEST(Mineshafts, OriginCellNeverHasATunnel) {
  const uint64_t seed = seed_with_origin_draw();
  EXPECT_FALSE(st::mineshaft_at(seed, 0, 0).has_value());
  // Cell (0, 0) spans the nine chunks 0..2 x 0..2; a tunnel of any other cell stays in its own cell.
  const Area area = solid_area(seed, 0, 0, 47, 47);
  for (int32_t z = 0; z < 48; ++z) {
    for (int32_t x = 0; x < 48; ++x) {
      for (int32_t y = 0; y <= 120; ++y) {
        ASSERT_EQ(area.at(x, y, z), id::STONE) << x << " " << y << " " << z;
      }
    }
  }
}

TEST(Mineshafts, TunnelShapeAndHeights) {
  // Every tunnel of a 3 x 3 block of cells, checked cell by cell against its draws.
  const Area area = solid_area(kSeed, -48, -48, 95, 95);
  int tunnels = 0;
  for (int32_t b = -1; b <= 1; ++b) {
    for (int32_t a = -1; a <= 1; ++a) {
      auto shaft = st::mineshaft_at(kSeed, a, b);
      if (!shaft) continue;
      ++tunnels;
      const int32_t f = shaft->floor;
      ASSERT_GE(f, 21);
      ASSERT_LE(f, 38);
      // (sx, sz) is a unit step across the tunnel: (1, 0) when it runs along z, (0, 1) when it
      // runs along x.
      const int32_t sx = shaft->along_z ? 1 : 0, sz = shaft->along_z ? 0 : 1;
      for (int32_t i = 0; i < 23; ++i) {
        const int32_t x = static_cast<int32_t>(shaft->x0) + (shaft->along_z ? 0 : i);
        const int32_t z = static_cast<int32_t>(shaft->z0) + (shaft->along_z ? i : 0);
        SCOPED_TRACE(testing::Message() << "cell " << a << "," << b << " i=" << i);
        EXPECT_EQ(area.at(x, f, z), id::PLANKS);
        EXPECT_EQ(area.at(x - sx, f, z - sz), id::MOSSY_STONE);
        EXPECT_EQ(area.at(x + sx, f, z + sz), id::MOSSY_STONE);
        EXPECT_EQ(area.at(x, f + 1, z), id::RAIL);
        EXPECT_EQ(area.at(x, f + 2, z), id::AIR);
        // Index 2 is not a multiple of 5, so the glowstone does not displace a torch; torches hang
        // at 0, 5, 10, 15 and 20.
        uint8_t ceiling = i == 2 ? id::GLOWSTONE : i % 5 == 0 ? id::TORCH : id::AIR;
        EXPECT_EQ(area.at(x, f + 3, z), ceiling);
        EXPECT_EQ(area.at(x - sx, f + 1, z - sz), i % 5 == 0 ? id::FENCE : id::AIR);
        EXPECT_EQ(area.at(x - sx, f + 3, z - sz), i % 5 == 0 ? id::PLANKS : id::AIR);
        EXPECT_EQ(area.at(x + sx, f + 2, z + sz), id::AIR);
        EXPECT_EQ(area.at(x, f + 4, z), id::STONE) << "above the tunnel";
        EXPECT_EQ(area.at(x + 2 * sx, f + 2, z + 2 * sz), id::STONE) << "beside the tunnel";
      }
      // The cells just past both ends keep the rock.
      EXPECT_EQ(area.at(static_cast<int32_t>(shaft->x0) - (shaft->along_z ? 0 : 1), f + 2,
                        static_cast<int32_t>(shaft->z0) - (shaft->along_z ? 1 : 0)),
                id::STONE);
      EXPECT_EQ(area.at(static_cast<int32_t>(shaft->x0) + (shaft->along_z ? 0 : 23), f + 2,
                        static_cast<int32_t>(shaft->z0) + (shaft->along_z ? 23 : 0)),
                id::STONE);
    }
  }
  EXPECT_GT(tunnels, 0);
  // Nothing outside the band y 21..41 changes anywhere.
  int cut = 0;
  for (const auto& [pos, blocks] : area.columns) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      // A layer holds 16 x 16 = 256 cells, so a shift by 8 gives the height: index 5377 is 21 *
      // 256 + 1 and lies at y 21.
      int32_t y = static_cast<int32_t>(i >> 8);
      if (blocks[i] != (y <= 120 ? id::STONE : id::AIR)) {
        ++cut;
        ASSERT_GE(y, 21);
        ASSERT_LE(y, 41);
      }
    }
  }
  // One tunnel changes 23 * 12 = 276 cells and two change 552. A cell shared by two tunnels would
  // be counted once and leave the sum short.
  EXPECT_EQ(cut, tunnels * 23 * 12) << "each tunnel cell changes its 3 x 4 cross-section, and tunnels never overlap";
}

TEST(MineshaftCarts, StandOnTheFourthRailCell) {
  const auto carts = st::mineshaft_cart_spawns(kSeed);
  ASSERT_FALSE(carts.empty());
  const Area area = solid_area(kSeed, -4 * 48, -4 * 48, 5 * 48 - 1, 5 * 48 - 1);
  for (const st::CartSpawn& cart : carts) {
    SCOPED_TRACE(testing::Message() << "cart at " << cart.x << ", " << cart.y << ", " << cart.z);
    const float level = std::floor(cart.y);
    EXPECT_GE(level, 22.0f);
    EXPECT_LE(level, 39.0f);
    EXPECT_EQ(cart.y, level + 0.08f);
    const int32_t x = static_cast<int32_t>(std::floor(cart.x));
    const int32_t z = static_cast<int32_t>(std::floor(cart.z));
    EXPECT_EQ(area.at(x, static_cast<int32_t>(level), z), id::RAIL);
    // The fourth cell of its tunnel: three rail cells behind it along the heading.
    const int32_t bx = cart.yaw == 0.0f ? x - 3 : x, bz = cart.yaw == 0.0f ? z : z - 3;
    // Tunnels start at offset 6 of their cell on both axes. For a cart in column x = -183 heading
    // along x, bx is -186, which gives offset 6 in cell -4; truncating division would name cell -3
    // instead.
    EXPECT_EQ(base::num::floor_mod(bx, 48), 6);
    EXPECT_EQ(base::num::floor_mod(bz, 48), 6);
    EXPECT_TRUE(cart.yaw == 0.0f || cart.yaw == std::numbers::pi_v<float> / 2.0f);
    const int32_t a = base::num::floor_div(bx, 48), b = base::num::floor_div(bz, 48);
    EXPECT_FALSE(a == 0 && b == 0);
    EXPECT_TRUE(a >= -4 && a <= 4 && b >= -4 && b <= 4) << "cell " << a << "," << b;
  }
  // One cart per tunnel of the cells -4..4, none from outside.
  size_t tunnels = 0;
  for (int32_t b = -4; b <= 4; ++b) {
    for (int32_t a = -4; a <= 4; ++a) tunnels += st::mineshaft_at(kSeed, a, b).has_value();
  }
  EXPECT_EQ(carts.size(), tunnels);
}

TEST(MineshaftCarts, NoneInTheOriginCell) {
  const uint64_t seed = seed_with_origin_draw();
  for (const st::CartSpawn& cart : st::mineshaft_cart_spawns(seed)) {
    EXPECT_FALSE(cart.x > 0.0f && cart.x < 48.0f && cart.z > 0.0f && cart.z < 48.0f)
        << "cart at " << cart.x << ", " << cart.z;
  }
}

TEST(MineshaftCarts, LevelsAndHeadings) {
  // Over many seeds every level 22..39 comes up, and each lies at level + 0.08.
  bool seen[40] = {};
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    for (const st::CartSpawn& cart : st::mineshaft_cart_spawns(seed)) {
      int32_t level = static_cast<int32_t>(cart.y);
      // These limits are ASSERTs because level indexes the 40 entries of seen below: a bad level
      // must end the test before the write.
      ASSERT_GE(level, 22);
      ASSERT_LE(level, 39);
      EXPECT_EQ(cart.y, static_cast<float>(level) + 0.08f);
      EXPECT_EQ(cart.x - std::floor(cart.x), 0.5f);
      EXPECT_EQ(cart.z - std::floor(cart.z), 0.5f);
      seen[level] = true;
    }
  }
  for (int32_t level = 22; level <= 39; ++level) EXPECT_TRUE(seen[level]) << "level " << level;
}
