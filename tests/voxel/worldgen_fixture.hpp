// Test helpers for world generation: a column of terrain alone (the column pass over all
// 256 columns, no trees, structures or ores), a whole-chunk checksum, and world-coordinate
// reads of a chunk.
#pragma once
#include <cstdint>

#include "base/num.hpp"
#include "voxel/chunk.hpp"
#include "voxel/noise.hpp"
#include "voxel/worldgen.hpp"

namespace worldgen_test {

inline voxel::chunk::Chunk terrain_only(uint64_t seed, int32_t cx, int32_t cz) {
  voxel::chunk::Chunk chunk;
  for (int32_t lz = 0; lz < 16; ++lz) {
    for (int32_t lx = 0; lx < 16; ++lx) {
      int32_t x = cx * 16 + lx, z = cz * 16 + lz;
      voxel::worldgen::column_pass(seed, x, z, voxel::worldgen::surface_height(seed, x, z),
                                   voxel::worldgen::stream_depth(seed, x, z), chunk);
    }
  }
  return chunk;
}

// One column of terrain at (x, z) with a chosen height and stream depth, in a fresh chunk.
inline voxel::chunk::Chunk one_column(uint64_t seed, int32_t x, int32_t z, int32_t h,
                                      std::optional<int32_t> stream = std::nullopt) {
  voxel::chunk::Chunk chunk;
  voxel::worldgen::column_pass(seed, x, z, h, stream, chunk);
  return chunk;
}

inline uint8_t block_at(const voxel::chunk::Chunk& chunk, int32_t x, int32_t y, int32_t z) {
  return chunk.blocks[voxel::chunk::cell_index(x & 15, y, z & 15)];
}

// FNV-1a over the 65,536 bytes of one array.
inline uint64_t fnv1a(const uint8_t* bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < voxel::chunk::CELL_COUNT; ++i) {
    h ^= bytes[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace worldgen_test
