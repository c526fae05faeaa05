// Ore veins and the stone clean-up. Every vein that can reach the chunk is grown from its
// seed draws, but only the ore cells inside the chunk count towards its size: a vein that
// starts near a border keeps growing until it has placed its cells in the chunk at hand,
// so its two sides need not join. Saved worlds and LAN peers depend on exactly this.
#include <algorithm>

#include "base/assert.hpp"
#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::worldgen {

namespace {

namespace b = block;

struct Step {
  int32_t dx, dy, dz;
};
constexpr Step kSteps[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

struct Cell {
  int32_t x, y, z;
  bool operator==(const Cell&) const = default;
};

// The largest vein: 12 cells, so 96 attempts, each adding at most one cell to the start.
constexpr int32_t kMaxVisited = 8 * 12 + 1;

bool is_host_rock(uint8_t stored) {
  return stored == b::STONE || stored == b::GRANITE || stored == b::DIORITE || stored == b::ANDESITE ||
         stored == b::SLATE;
}

bool reads_as_air(uint8_t stored) { return stored == b::AIR || stored >= b::BLOCK_COUNT; }

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Writes the ore when the cell lies in the chunk and holds host rock.
bool place_ore(const Cell& c, int32_t x0, int32_t z0, uint8_t ore, uint8_t* blocks) {
  int64_t lx = int64_t{c.x} - x0, lz = int64_t{c.z} - z0;
  if (lx < 0 || lx > 15 || lz < 0 || lz > 15 || c.y < 0 || c.y > 255) return false;
  uint8_t& cell = blocks[chunk::cell_index(static_cast<int32_t>(lx), c.y, static_cast<int32_t>(lz))];
  if (!is_host_rock(cell)) return false;
  cell = ore;
  return true;
}

}  // namespace

std::optional<VeinGrowth> grow_vein(uint64_t seed, int32_t rule, int32_t vein, int32_t ncx, int32_t ncz, int32_t cx,
                                    int32_t cz, chunk::Chunk& chunk) {
  if (rule < 0 || rule >= static_cast<int32_t>(ORES.size())) return std::nullopt;
  const OreRule& ore = ORES[static_cast<size_t>(rule)];
  if (vein < 0 || vein >= ore.veins) return std::nullopt;
  const uint64_t s = seed ^ SALT_ORES;
  const int32_t x0 = base::num::wrap_mul(cx, 16), z0 = base::num::wrap_mul(cz, 16);
  uint8_t* blocks = chunk.blocks.get();

  const uint64_t g = noise::hash3(s, base::num::wrap_add(base::num::wrap_mul(ncx, 31), rule), vein, ncz);
  const int32_t span = ore.ymax - ore.ymin < 2 ? 1 : ore.ymax - ore.ymin;
  const Cell start{base::num::wrap_add(base::num::wrap_mul(ncx, 16), static_cast<int32_t>(g % 16)),
                   ore.ymin + static_cast<int32_t>((g >> 8) % static_cast<uint64_t>(span)),
                   base::num::wrap_add(base::num::wrap_mul(ncz, 16), static_cast<int32_t>((g >> 4) % 16))};
  const int32_t size =
      noise::hash01(s, start.x, 13 * rule + vein, start.z) < ore.big_chance ? ore.big_size : ore.size;
  const int32_t reach = size <= 2 ? 1 : size <= 6 ? 2 : size <= 10 ? 3 : 4;
  const int32_t budget = 8 * size;

  // Every cell of a vein lies within its reach of the start; a vein that cannot reach the
  // chunk would spend its budget without placing anything, so it is not grown at all.
  const int64_t gap_x = std::max<int64_t>({int64_t{x0} - start.x, int64_t{start.x} - (int64_t{x0} + 15), 0});
  const int64_t gap_z = std::max<int64_t>({int64_t{z0} - start.z, int64_t{start.z} - (int64_t{z0} + 15), 0});
  if (gap_x + gap_z > reach) return VeinGrowth{start.x, start.y, start.z, size, reach, 0, budget};

  Cell visited[kMaxVisited];
  int32_t visited_count = 0;
  visited[visited_count++] = start;
  int32_t placed = place_ore(start, x0, z0, ore.block, blocks) ? 1 : 0;

  // The growth draws depend only on the start column and the attempt number.
  int32_t k = 0;
  while (placed < size && k < budget) {
    const uint64_t dir = noise::hash3(s, start.x, k + 17, start.z) % 6;
    const uint64_t pick = noise::hash3(s, start.x, k, start.z) % static_cast<uint64_t>(visited_count);
    const Cell& from = visited[pick];
    const Step& step = kSteps[dir];
    const Cell c{base::num::wrap_add(from.x, step.dx), from.y + step.dy, base::num::wrap_add(from.z, step.dz)};
    ++k;
    int64_t distance = abs64(int64_t{c.x} - start.x) + abs64(int64_t{c.y} - start.y) + abs64(int64_t{c.z} - start.z);
    if (distance > reach || c.y < ore.ymin || c.y >= ore.ymax) continue;
    bool seen = false;
    for (int32_t i = 0; i < visited_count; ++i) seen = seen || visited[i] == c;
    if (!seen) {
      QV_ASSERT(visited_count < kMaxVisited && "vein visited list overflow");
      visited[visited_count++] = c;
    }
    if (place_ore(c, x0, z0, ore.block, blocks)) ++placed;
  }
  return VeinGrowth{start.x, start.y, start.z, size, reach, placed, k};
}

void ore_pass(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk) {
  for (int32_t dz = -1; dz <= 1; ++dz) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t ncx = base::num::wrap_add(cx, dx), ncz = base::num::wrap_add(cz, dz);
      for (int32_t rule = 0; rule < static_cast<int32_t>(ORES.size()); ++rule) {
        for (int32_t vein = 0; vein < ORES[static_cast<size_t>(rule)].veins; ++vein) {
          grow_vein(seed, rule, vein, ncx, ncz, cx, cz, chunk);
        }
      }
    }
  }
}

void stone_cleanup(chunk::Chunk& chunk) {
  // Turning a variant into stone never changes whether a cell reads as air, so changing
  // cells as they are found gives the same result as collecting them all first.
  uint8_t* blocks = chunk.blocks.get();
  auto air = [&](int32_t lx, int32_t y, int32_t lz) { return reads_as_air(blocks[chunk::cell_index(lx, y, lz)]); };
  for (int32_t lz = 0; lz < 16; ++lz) {
    for (int32_t lx = 0; lx < 16; ++lx) {
      for (int32_t y = 0; y < 256; ++y) {
        uint8_t& cell = blocks[chunk::cell_index(lx, y, lz)];
        if (cell < b::GRANITE || cell > b::SLATE) continue;
        bool exposed = (lx < 15 && air(lx + 1, y, lz)) || (lx > 0 && air(lx - 1, y, lz)) ||
                       (y < 255 && air(lx, y + 1, lz)) || (y > 0 && air(lx, y - 1, lz)) ||
                       (lz < 15 && air(lx, y, lz + 1)) || (lz > 0 && air(lx, y, lz - 1));
        if (exposed) cell = b::STONE;
      }
    }
  }
}

}  // namespace voxel::worldgen
