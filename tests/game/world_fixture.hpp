// Small hand-built worlds for the gameplay tests: empty loaded columns and flat layers of
// one block.
#pragma once
#include <cstdint>
#include <numbers>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"

namespace game::world_fixture {

inline constexpr float FRAME = 1.0f / 60.0f;
inline constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// Empty (all-air) columns cx_first..cx_last by cz_first..cz_last, both ends included.
inline void load_columns(voxel::world::World& world, int32_t cx_first, int32_t cx_last, int32_t cz_first,
                         int32_t cz_last) {
  for (int32_t cx = cx_first; cx <= cx_last; ++cx) {
    for (int32_t cz = cz_first; cz <= cz_last; ++cz) {
      world.chunks.emplace(voxel::chunk::ChunkPos{cx, cz}, voxel::chunk::Chunk{});
    }
  }
}

// Block `id` at height y over x in [x_first, x_end) and z in [z_first, z_end).
inline void fill_layer(voxel::world::World& world, int32_t y, int32_t x_first, int32_t x_end, int32_t z_first,
                       int32_t z_end, voxel::block::BlockId id) {
  for (int32_t x = x_first; x < x_end; ++x) {
    for (int32_t z = z_first; z < z_end; ++z) world.set_block(x, y, z, id);
  }
}

}  // namespace game::world_fixture
