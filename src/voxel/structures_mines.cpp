// Mineshaft tunnels: at most one straight rail tunnel per 48 x 48 block cell, 23 cells
// long and 3 x 3 across, with a plank and mossy-stone floor, a post and torch every
// five cells and one glowstone. The starting carts read the same draws (structures_spawns).
#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures_cells.hpp"
#include "voxel/structures_mines.hpp"
#include "voxel/structures_stamp.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::structures {

namespace {

namespace id = voxel::block;

// A tunnel reaches 2 + 22 blocks along its axis from the cell's start column and 1 across.
constexpr int64_t kReachBelow = 40;
constexpr int64_t kReachAbove = 56;

void dig_tunnel(ColumnCells& cells, const Mineshaft& shaft) {
  int64_t f = shaft.floor;
  for (int64_t i = 0; i < kMineshaftLength; ++i) {
    int64_t x = shaft.x0 + (shaft.along_z ? 0 : i);
    int64_t z = shaft.z0 + (shaft.along_z ? i : 0);
    // The cells across the tunnel, minus side first.
    int64_t sx = shaft.along_z ? 1 : 0;
    int64_t sz = shaft.along_z ? 0 : 1;
    if (!cells.touches(x - 1, z - 1, x + 1, z + 1)) continue;
    for (int64_t y = f + 1; y <= f + 3; ++y) {
      cells.set(x - sx, y, z - sz, id::AIR);
      cells.set(x, y, z, id::AIR);
      cells.set(x + sx, y, z + sz, id::AIR);
    }
    cells.set(x - sx, f, z - sz, id::MOSSY_STONE);
    cells.set(x, f, z, id::PLANKS);
    cells.set(x + sx, f, z + sz, id::MOSSY_STONE);
    cells.set(x, f + 1, z, id::RAIL);
    if (i % 5 == 0) {
      cells.set(x - sx, f + 1, z - sz, id::FENCE);
      cells.set(x - sx, f + 2, z - sz, id::FENCE);
      cells.set(x - sx, f + 3, z - sz, id::PLANKS);
      cells.set(x, f + 3, z, id::TORCH);
    }
    if (i == 2) cells.set(x, f + 3, z, id::GLOWSTONE);
  }
}

}  // namespace

std::optional<Mineshaft> mineshaft_at(uint64_t seed, int32_t a, int32_t b) {
  if (a == 0 && b == 0) return std::nullopt;  // the home plot's cell stays solid underground
  uint64_t s = seed ^ worldgen::SALT_MINESHAFTS;
  if (noise::hash01(s, a, 0, b) > kMineshaftChance) return std::nullopt;
  Mineshaft shaft;
  shaft.x0 = int64_t{a} * kMineshaftCell + 6;
  shaft.z0 = int64_t{b} * kMineshaftCell + 6;
  shaft.floor = 21 + static_cast<int32_t>(noise::hash3(s, a, 1, b) % 18);
  shaft.along_z = (noise::hash3(s, a, 2, b) & 1) == 1;
  return shaft;
}

void stamp_mineshafts(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
  ColumnCells cells(blocks, cx, cz);
  int64_t b1 = base::num::floor_div(cells.z0 - kReachBelow, int64_t{kMineshaftCell}) - 1;
  int64_t b2 = base::num::floor_div(cells.z0 + kReachAbove, int64_t{kMineshaftCell}) + 1;
  int64_t a1 = base::num::floor_div(cells.x0 - kReachBelow, int64_t{kMineshaftCell}) - 1;
  int64_t a2 = base::num::floor_div(cells.x0 + kReachAbove, int64_t{kMineshaftCell}) + 1;
  for (int64_t b = b1; b <= b2; ++b) {
    for (int64_t a = a1; a <= a2; ++a) {
      auto shaft = mineshaft_at(seed, static_cast<int32_t>(a), static_cast<int32_t>(b));
      if (shaft) dig_tunnel(cells, *shaft);
    }
  }
}

}  // namespace voxel::structures
