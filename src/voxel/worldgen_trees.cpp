// Trees: at most one per 5 x 5 block cell, rooted on dry ground outside the home area,
// settlement ground and streams. A tree depends only on its root column and roots are
// visited in one global order, so neighbouring chunks agree wherever trees overlap.
#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::worldgen {

namespace {

namespace b = block;

struct LeafLayer {
  int32_t dy;
  int32_t radius;
};
// Two wide layers at the trunk's top two cells, a full 3 x 3 above it, a plus on top.
constexpr LeafLayer kLeafLayers[4] = {{0, 2}, {1, 2}, {2, 1}, {3, 1}};

bool reads_as_air(uint8_t stored) { return stored == b::AIR || stored >= b::BLOCK_COUNT; }

void place_tree(int32_t x, int32_t z, const TreeRoot& tree, int32_t x0, int32_t z0, chunk::Chunk& chunk) {
  uint8_t* blocks = chunk.blocks.get();
  const uint8_t leaf = tree.birch ? b::BIRCH_LEAVES : b::LEAVES;
  const uint8_t trunk = tree.birch ? b::BIRCH_TRUNK : b::TRUNK;
  auto local_x = [&](int64_t wx) { return wx - x0; };
  auto local_z = [&](int64_t wz) { return wz - z0; };

  for (const LeafLayer& layer : kLeafLayers) {
    int64_t y = int64_t{tree.ground} + tree.extra + 3 + layer.dy;
    if (y < 0 || y > 255) continue;
    const int32_t r = layer.radius;
    const bool round = r == 2 || layer.dy == 3;
    for (int32_t dz = -r; dz <= r; ++dz) {
      for (int32_t dx = -r; dx <= r; ++dx) {
        if (round && (dx == r || dx == -r) && (dz == r || dz == -r)) continue;
        int64_t lx = local_x(int64_t{x} + dx), lz = local_z(int64_t{z} + dz);
        if (lx < 0 || lx > 15 || lz < 0 || lz > 15) continue;
        uint8_t& cell = blocks[chunk::cell_index(static_cast<int32_t>(lx), static_cast<int32_t>(y),
                                                 static_cast<int32_t>(lz))];
        if (reads_as_air(cell)) cell = leaf;
      }
    }
  }

  int64_t lx = local_x(x), lz = local_z(z);
  if (lx < 0 || lx > 15 || lz < 0 || lz > 15) return;
  // The trunk cuts through whatever is there: plants, its own leaves, earlier trees.
  int64_t trunk_top = int64_t{tree.ground} + 4 + tree.extra;
  for (int64_t y = int64_t{tree.ground} + 1; y <= trunk_top && y <= 255; ++y) {
    if (y < 0) continue;
    blocks[chunk::cell_index(static_cast<int32_t>(lx), static_cast<int32_t>(y), static_cast<int32_t>(lz))] = trunk;
  }
}

}  // namespace

std::optional<TreeRoot> tree_root(uint64_t seed, int32_t x, int32_t z) {
  const uint64_t s = seed ^ SALT_TREES;
  const int32_t a = base::num::floor_div(x, 5), bz = base::num::floor_div(z, 5);
  if (!(noise::hash01(s, a, 1, bz) <= 0.42f)) return std::nullopt;
  if (x != base::num::wrap_add(base::num::wrap_mul(a, 5), static_cast<int32_t>(noise::hash3(s, a, 2, bz) % 5))) return std::nullopt;
  if (z != base::num::wrap_add(base::num::wrap_mul(bz, 5), static_cast<int32_t>(noise::hash3(s, a, 3, bz) % 5))) return std::nullopt;
  if (structures::in_home_rect(x, z)) return std::nullopt;
  int32_t h = surface_height(seed, x, z);
  if (h < 98) return std::nullopt;
  if (structures::in_village(seed, x, z) || structures::in_city(seed, x, z)) return std::nullopt;
  if (stream_depth_on(seed, x, z, h)) return std::nullopt;
  return TreeRoot{h, static_cast<int32_t>(noise::hash3(s, x, 4, z) % 3), noise::hash01(s, x, 8, z) < 0.28f};
}

void tree_pass(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk) {
  const int32_t x0 = base::num::wrap_mul(cx, 16), z0 = base::num::wrap_mul(cz, 16);
  // A tree's leaves reach two blocks from its trunk, so roots up to three blocks out
  // are looked at.
  for (int32_t dz = -3; dz <= 18; ++dz) {
    const int32_t z = base::num::wrap_add(z0, dz);
    for (int32_t dx = -3; dx <= 18; ++dx) {
      const int32_t x = base::num::wrap_add(x0, dx);
      if (std::optional<TreeRoot> tree = tree_root(seed, x, z)) place_tree(x, z, *tree, x0, z0, chunk);
    }
  }
}

}  // namespace voxel::worldgen
