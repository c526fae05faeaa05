/*
 * Stamps both kinds of portal into flat rock and checks the blocks around the sites that the site
 * functions report for the same seed. The site functions say where to look, and the stamped area
 * shows what was built there, so a disagreement between the two fails. Each scan reaches at least
 * one cell past the structure, which also catches a pass that clears or builds too much.
 */
#include <gtest/gtest.h>

#include "structures_area.hpp"
#include "voxel/block.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_stamp.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace id = voxel::block;
namespace st = voxel::structures;
using structures_test::Area;
using structures_test::fill_flat;

namespace {


// Stone up to 150 so that every cell the passes clear or keep is visible.
Area portal_area(uint64_t seed, int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  // Both passes run on every chunk, nether portals first, so a site is seen as the two leave it
  // together.
  return Area(x1, z1, x2, z2, [seed](int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
    fill_flat(blocks, 150, 150);
    st::stamp_nether_portals(seed, cx, cz, blocks);
    st::stamp_end_portals(seed, cx, cz, blocks);
  });
}

}  // namespace

TEST(NetherPortalSites, PlatformAndFrame) {
  for (const auto& pair : st::nether_portals(kSeed)) {
    for (const st::CellXYZ& spot : pair) {
      SCOPED_TRACE(testing::Message() << "spot " << spot.x << ", " << spot.y << ", " << spot.z);
      const int32_t x = spot.x, y = spot.y, z = spot.z;
      // Four columns either side so that spots near a chunk border are assembled from both.
      const Area area = portal_area(kSeed, x - 5, z - 6, x + 8, z + 6);
      int portal_cells = 0, frame_cells = 0;
      for (int32_t dz = -3; dz <= 3; ++dz) {
        for (int32_t dx = -2; dx <= 5; ++dx) {
          // The platform is 6 x 5: one column wider than the four-wide frame on either side, and
          // two rows deep before and behind it.
          const bool on_platform = dz >= -2 && dz <= 2 && dx >= -1 && dx <= 4;
          EXPECT_EQ(area.at(x + dx, y, z + dz), on_platform ? id::OBSIDIAN : id::STONE) << dx << "," << dz;
          for (int32_t k = 1; k <= 6; ++k) {
            const uint8_t b = area.at(x + dx, y + k, z + dz);
            portal_cells += b == id::PORTAL;
            frame_cells += b == id::OBSIDIAN;
            // The site is cleared for five layers above the platform, exactly the height of the
            // frame, so layer 6 must still be rock even over the platform.
            if (!on_platform || k == 6) {
              EXPECT_EQ(b, id::STONE) << "terrain beside or above the site " << dx << "," << k << "," << dz;
            } else if (dz != 0 || dx < 0 || dx > 3) {
              EXPECT_EQ(b, id::AIR) << dx << "," << k << "," << dz;
            }
          }
        }
      }
      EXPECT_EQ(portal_cells, 6) << "a 2 x 3 sheet";
      // The frame covers 4 * 5 = 20 cells, less the 6 of the sheet. The platform's own obsidian is
      // not counted because k starts at 1.
      EXPECT_EQ(frame_cells, 14) << "the rim of a 4 x 5 frame";
      for (int32_t k = 1; k <= 5; ++k) {
        const bool rim = k == 1 || k == 5;
        EXPECT_EQ(area.at(x, y + k, z), id::OBSIDIAN);
        EXPECT_EQ(area.at(x + 3, y + k, z), id::OBSIDIAN);
        EXPECT_EQ(area.at(x + 1, y + k, z), rim ? id::OBSIDIAN : id::PORTAL);
        EXPECT_EQ(area.at(x + 2, y + k, z), rim ? id::OBSIDIAN : id::PORTAL);
      }
    }
  }
}

TEST(EndPortalSites, PadAndSkyIsland) {
  const auto portals = st::end_portals(kSeed);
  for (unsigned i = 0; i < 2; ++i) {
    const st::CellXYZ pad = portals[i];
    SCOPED_TRACE(testing::Message() << "end portal " << i);
    const auto island = st::sky_island(kSeed, i);
    ASSERT_TRUE(island.has_value());
    ASSERT_EQ(island->x, pad.x + 60);
    ASSERT_EQ(island->z, pad.z + 60);
    ASSERT_EQ(island->y, 200);
    // One area holds both the pad and its island 60 blocks away on each axis. The island at y 200
    // hangs in open air, since the rock ends at 150.
    const Area area = portal_area(kSeed, pad.x - 4, pad.z - 4, island->x + 10, island->z + 10);

    int portal_cells = 0;
    for (int32_t dz = -3; dz <= 3; ++dz) {
      for (int32_t dx = -3; dx <= 3; ++dx) {
        const int32_t adx = dx < 0 ? -dx : dx, adz = dz < 0 ? -dz : dz;
        // The outer ring must be tested first: (3, 2) is untouched rock, although its dz alone
        // would make it obsidian. What remains is a 5 x 5 pad with a 3 x 3 centre.
        const uint8_t expected = adx == 3 || adz == 3 ? id::STONE : adx == 2 || adz == 2 ? id::OBSIDIAN : id::END_PORTAL;
        EXPECT_EQ(area.at(pad.x + dx, pad.y, pad.z + dz), expected) << dx << "," << dz;
        portal_cells += area.at(pad.x + dx, pad.y, pad.z + dz) == id::END_PORTAL;
        for (int32_t k = 1; k <= 5; ++k) {
          const bool cleared = adx <= 2 && adz <= 2 && k <= 4;
          EXPECT_EQ(area.at(pad.x + dx, pad.y + k, pad.z + dz), cleared ? id::AIR : id::STONE) << dx << "," << k << "," << dz;
        }
      }
    }
    EXPECT_EQ(portal_cells, 9) << "a 3 x 3 centre";

    // A disc of radius 8, six blocks deep in the middle and two at the rim.
    const int32_t cx = island->x, cz = island->z;
    int top_cells = 0;
    for (int32_t dz = -9; dz <= 9; ++dz) {
      for (int32_t dx = -9; dx <= 9; ++dx) {
        const int32_t q = dx * dx + dz * dz;
        const uint8_t top = area.at(cx + dx, 200, cz + dz);
        if (q > 64) {
          EXPECT_EQ(top, id::AIR) << dx << "," << dz;
          continue;
        }
        ++top_cells;
        int32_t depth = 0;
        while (area.at(cx + dx, 199 - depth, cz + dz) != id::AIR) ++depth;
        // Depth counts the solid cells below the grass, with integer division. In the middle 64 /
        // 14 + 1 = 5, filling y 195..199; at the rim, where q is 64, it is 0 + 1 = 1.
        EXPECT_EQ(depth, (64 - q) / 14 + 1) << dx << "," << dz;
        EXPECT_EQ(area.at(cx + dx, 199, cz + dz), id::DIRT);
      }
    }
    // 197 is the number of whole-block offsets with dx * dx + dz * dz <= 64.
    EXPECT_EQ(top_cells, 197);
    EXPECT_EQ(area.at(cx, 197, cz), id::STONE);
    EXPECT_EQ(area.at(cx, 195, cz), id::STONE);
    EXPECT_EQ(area.at(cx, 194, cz), id::AIR);
    EXPECT_EQ(area.at(cx + 8, 199, cz), id::DIRT);
    EXPECT_EQ(area.at(cx + 8, 198, cz), id::AIR);
    EXPECT_EQ(area.at(cx, 200, cz), id::GRASS);

    // The return portal replaces grass in the top layer, a 3 x 3 sheet centred four blocks toward
    // -x.
    for (int32_t z = cz - 1; z <= cz + 1; ++z) {
      for (int32_t x = cx - 5; x <= cx - 3; ++x) EXPECT_EQ(area.at(x, 200, z), id::END_PORTAL) << "return portal";
    }
    EXPECT_EQ(area.at(cx - 6, 200, cz), id::GRASS);
    EXPECT_EQ(area.at(cx + 3, 201, cz), id::CHEST);
    EXPECT_EQ(area.at(cx + 3, 201, cz - 2), id::GLOWSTONE);
    EXPECT_EQ(area.at(cx + 3, 201, cz + 2), id::GLOWSTONE);
    EXPECT_EQ(area.at(cx, 201, cz - 3), id::BLUE_FLOWER);
    EXPECT_EQ(area.at(cx - 1, 201, cz + 3), id::YELLOW_FLOWER);
  }
}
