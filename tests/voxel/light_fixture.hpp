// What the light tests share: the short names they write the world's parts by, and
// columns whose every block is given by a shape of world coordinates, then lit alone as a
// generation worker lights them.
#pragma once
#include <cstdint>
#include <functional>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/light.hpp"
#include "voxel/world.hpp"

namespace block = voxel::block;
namespace chunk = voxel::chunk;
namespace light = voxel::light;
namespace world = voxel::world;
using chunk::ChunkPos;
using chunk::ChunkSet;

namespace light_fixture {

using Shape = std::function<uint8_t(int32_t x, int32_t y, int32_t z)>;

// Column (cx, cz) shaped by `shape` and lit by init_chunk_light.
inline chunk::Chunk lit_column(int32_t cx, int32_t cz, const Shape& shape) {
  chunk::Chunk column;
  for (int32_t y = 0; y < chunk::CHUNK_HEIGHT; ++y)
    for (int32_t lz = 0; lz < 16; ++lz)
      for (int32_t lx = 0; lx < 16; ++lx)
        column.blocks[chunk::cell_index(lx, y, lz)] = shape(cx * 16 + lx, y, cz * 16 + lz);
  light::init_chunk_light(column);
  return column;
}

}  // namespace light_fixture
