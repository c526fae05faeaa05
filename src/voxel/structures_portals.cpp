// Nether portal platforms and frames, end portal pads, and the sky islands that float
// above a point next to each end portal with their return portal, chest and lights.
// Spots come from the seed (structures.hpp); every chunk near a spot stamps its share.
#include "voxel/block.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_cells.hpp"
#include "voxel/structures_stamp.hpp"

namespace voxel::structures {

namespace {

namespace id = voxel::block;

constexpr int32_t kIslandY = 200;

// A portal spot reaches at most 4 blocks along x and 2 along z from its corner, so
// spots up to 20 blocks outside the chunk are looked at.
bool spot_near(const ColumnCells& cells, int64_t x, int64_t y, int64_t z) {
  return x >= cells.x0 - 20 && x <= cells.x0 + 35 && z >= cells.z0 - 20 && z <= cells.z0 + 35 && y <= 255;
}

void build_nether_site(ColumnCells& cells, int64_t x, int64_t y, int64_t z) {
  for (int64_t dz = -2; dz <= 2; ++dz) {
    for (int64_t dx = -1; dx <= 4; ++dx) {
      cells.set(x + dx, y, z + dz, id::OBSIDIAN);
      for (int64_t k = 1; k <= 5; ++k) cells.set(x + dx, y + k, z + dz, id::AIR);
    }
  }
  // Frame 4 wide and 5 high in the row z around a 2 x 3 sheet facing the z axis.
  for (int64_t k = 1; k <= 5; ++k) {
    cells.set(x, y + k, z, id::OBSIDIAN);
    cells.set(x + 3, y + k, z, id::OBSIDIAN);
    bool rim = k == 1 || k == 5;
    cells.set(x + 1, y + k, z, rim ? id::OBSIDIAN : id::PORTAL);
    cells.set(x + 2, y + k, z, rim ? id::OBSIDIAN : id::PORTAL);
  }
}

void build_end_pad(ColumnCells& cells, int64_t x, int64_t y, int64_t z) {
  for (int64_t dz = -2; dz <= 2; ++dz) {
    for (int64_t dx = -2; dx <= 2; ++dx) {
      bool border = dx == -2 || dx == 2 || dz == -2 || dz == 2;
      cells.set(x + dx, y, z + dz, border ? id::OBSIDIAN : id::END_PORTAL);
      for (int64_t k = 1; k <= 4; ++k) cells.set(x + dx, y + k, z + dz, id::AIR);
    }
  }
}

void build_sky_island(ColumnCells& cells, int64_t cx, int64_t cz) {  // (cx, cz): the island centre
  const int64_t top = kIslandY;
  for (int64_t dz = -8; dz <= 8; ++dz) {
    for (int64_t dx = -8; dx <= 8; ++dx) {
      int64_t q = dx * dx + dz * dz;
      if (q > 64) continue;
      int64_t x = cx + dx;
      int64_t z = cz + dz;
      if (!cells.holds_column(x, z)) continue;
      cells.set(x, top, z, id::GRASS);
      // Six blocks thick at the centre, tapering to two at the rim.
      int64_t depth = (64 - q) / 14 + 1;
      for (int64_t k = 1; k <= depth; ++k) cells.set(x, top - k, z, k < 3 ? id::DIRT : id::STONE);
    }
  }
  for (int64_t z = cz - 1; z <= cz + 1; ++z) {
    for (int64_t x = cx - 5; x <= cx - 3; ++x) cells.set(x, top, z, id::END_PORTAL);
  }
  cells.set(cx + 3, top + 1, cz, id::CHEST);
  cells.set(cx + 3, top + 1, cz - 2, id::GLOWSTONE);
  cells.set(cx + 3, top + 1, cz + 2, id::GLOWSTONE);
  cells.set(cx, top + 1, cz - 3, id::BLUE_FLOWER);
  cells.set(cx - 1, top + 1, cz + 3, id::YELLOW_FLOWER);
}

}  // namespace

void stamp_nether_portals(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
  ColumnCells cells(blocks, cx, cz);
  for (const auto& pair : nether_portals(seed)) {
    for (const auto& spot : pair) {
      auto [x, y, z] = spot;
      if (spot_near(cells, x, y, z)) build_nether_site(cells, x, y, z);
    }
  }
}

void stamp_end_portals(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
  ColumnCells cells(blocks, cx, cz);
  const auto portals = end_portals(seed);
  for (unsigned i = 0; i < 2; ++i) {
    auto [x, y, z] = portals[i];
    if (spot_near(cells, x, y, z)) build_end_pad(cells, x, y, z);
    // The island centre sky_island() reports, taken from the portal already at hand.
    int64_t ix = int64_t{x} + 60;
    int64_t iz = int64_t{z} + 60;
    if (ix >= cells.x0 - 24 && ix <= cells.x0 + 39 && iz >= cells.z0 - 24 && iz <= cells.z0 + 39) {
      build_sky_island(cells, ix, iz);
    }
  }
}

}  // namespace voxel::structures
