// The share of a structure that falls into one chunk column being generated.
// Structures are laid out in world coordinates; every write and read goes through
// ColumnCells, which keeps only the cells of its own column and heights 0..255, so
// neighbouring columns stamped on different threads join without seams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/assert.hpp"
#include "base/num.hpp"
#include "voxel/block.hpp"

namespace voxel::structures {

inline constexpr size_t kColumnCells = 16 * 256 * 16;
// What get() reports for a cell outside the column: no block id, so it reads as air.
inline constexpr uint8_t kNoBlock = block::BLOCK_COUNT;

// Coordinates are 64-bit so that layout arithmetic near the i32 limits cannot overflow.
struct ColumnCells {
  std::span<uint8_t> blocks;  // y * 256 + lz * 16 + lx
  int64_t x0 = 0;             // first block column of the chunk
  int64_t z0 = 0;

  ColumnCells(std::span<uint8_t> column_blocks, int32_t cx, int32_t cz)
      : blocks(column_blocks), x0(int64_t{cx} * 16), z0(int64_t{cz} * 16) {
    QV_ASSERT(blocks.size() == kColumnCells && "chunk block array has the wrong size");
  }

  bool holds_column(int64_t x, int64_t z) const { return x >= x0 && x < x0 + 16 && z >= z0 && z < z0 + 16; }
  bool holds(int64_t x, int64_t y, int64_t z) const { return y >= 0 && y <= 255 && holds_column(x, z); }

  size_t index(int64_t x, int64_t y, int64_t z) const {
    return static_cast<size_t>(y * 256 + (z - z0) * 16 + (x - x0));
  }

  void set(int64_t x, int64_t y, int64_t z, uint8_t block) {
    if (holds(x, y, z)) blocks[index(x, y, z)] = block;
  }
  // The stored byte, or kNoBlock for a cell this column does not hold.
  uint8_t get(int64_t x, int64_t y, int64_t z) const { return holds(x, y, z) ? blocks[index(x, y, z)] : kNoBlock; }

  // Whether any column of the rectangle [x1, x2] x [z1, z2] lies in this chunk.
  bool touches(int64_t x1, int64_t z1, int64_t x2, int64_t z2) const {
    return x1 <= x0 + 15 && x2 >= x0 && z1 <= z0 + 15 && z2 >= z0;
  }
};

}  // namespace voxel::structures
