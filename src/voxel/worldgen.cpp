#include "voxel/worldgen.hpp"

#include "base/num.hpp"
#include "voxel/noise.hpp"
#include "voxel/light.hpp"
#include "voxel/structures_stamp.hpp"

namespace voxel::worldgen {

int32_t surface_height(uint64_t seed, int32_t x, int32_t z) {
  float fx = static_cast<float>(x);
  float fz = static_cast<float>(z);
  // Rolling hills from four octaves, roughened by one finer octave.
  float a = noise::fbm2(seed ^ 0x1111u, fx / 90.0f, fz / 90.0f, 4);
  float n = noise::noise2(seed ^ 0x2222u, fx / 17.0f, fz / 17.0f);
  float v = a * 14.0f;
  v = v + 100.0f;
  float w = n + n;
  float h = w + v;
  return base::num::trunc_i32(h);
}

namespace {

// Every terrain column of the chunk, rows of constant z outermost.
void terrain_columns(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk) {
  int32_t x0 = base::num::wrap_mul(cx, 16);
  int32_t z0 = base::num::wrap_mul(cz, 16);
  for (int32_t lz = 0; lz < 16; ++lz) {
    int32_t z = base::num::wrap_add(z0, lz);
    for (int32_t lx = 0; lx < 16; ++lx) {
      int32_t x = base::num::wrap_add(x0, lx);
      int32_t h = surface_height(seed, x, z);
      column_pass(seed, x, z, h, stream_depth_on(seed, x, z, h), chunk);
    }
  }
}

// The structure passes: each stamps its share of the structures that reach this column.

void stamp_home_plot(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk) {
  structures::stamp_home(seed, cx, cz, std::span<uint8_t>(chunk.blocks.get(), chunk::CELL_COUNT));
}

void stamp_settlements(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk) {
  structures::stamp_settlements(seed, cx, cz, std::span<uint8_t>(chunk.blocks.get(), chunk::CELL_COUNT));
}

void stamp_mineshafts(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk) {
  structures::stamp_mineshafts(seed, cx, cz, std::span<uint8_t>(chunk.blocks.get(), chunk::CELL_COUNT));
}

void stamp_nether_portals(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk) {
  structures::stamp_nether_portals(seed, cx, cz, std::span<uint8_t>(chunk.blocks.get(), chunk::CELL_COUNT));
}

void stamp_end_portals(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk) {
  structures::stamp_end_portals(seed, cx, cz, std::span<uint8_t>(chunk.blocks.get(), chunk::CELL_COUNT));
}

}  // namespace

chunk::Chunk generate_chunk(uint64_t seed, int32_t cx, int32_t cz) {
  chunk::Chunk chunk{chunk::Chunk::Unlit{}};  // lit whole at the end
  terrain_columns(seed, cx, cz, chunk);
  tree_pass(seed, cx, cz, chunk);
  if (cx >= -1 && cx <= 1 && cz >= -1 && cz <= 0) stamp_home_plot(seed, cx, cz, chunk);
  stamp_settlements(seed, cx, cz, chunk);
  stamp_mineshafts(seed, cx, cz, chunk);
  stamp_nether_portals(seed, cx, cz, chunk);
  stamp_end_portals(seed, cx, cz, chunk);
  // Ore replaces only host rock, so veins never break into the structures stamped above.
  ore_pass(seed, cx, cz, chunk);
  stone_cleanup(chunk);
  light::init_chunk_light(chunk);
  return chunk;
}

}  // namespace voxel::worldgen
