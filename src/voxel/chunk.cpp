#include "voxel/chunk.hpp"

#include "voxel/block.hpp"

namespace voxel::chunk {

size_t ChunkPosHash::operator()(const ChunkPos& pos) const noexcept {
  // splitmix64 finaliser over both coordinates: neighbouring columns land far apart.
  uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(pos.cx)) << 32 |
               static_cast<uint32_t>(pos.cz);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return static_cast<size_t>(h);
}

// make_unique value-initialises: zeroed cells, and the allocator aborts when memory runs out.
Chunk::Chunk()
    : blocks(std::make_unique<uint8_t[]>(CELL_COUNT)),
      light(std::make_unique<uint8_t[]>(CELL_COUNT)) {}

Chunk::Chunk(Unlit)
    : blocks(std::make_unique<uint8_t[]>(CELL_COUNT)),
      light(std::make_unique_for_overwrite<uint8_t[]>(CELL_COUNT)) {}

uint8_t Chunk::block_at(int32_t lx, int32_t y, int32_t lz) const {
  return block::from_stored(blocks[cell_index(lx, y, lz)]);
}

}  // namespace voxel::chunk
