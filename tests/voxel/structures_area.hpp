// Test helper: the chunk columns covering a block rectangle, filled by any column
// generator, with block reads in world coordinates. Lets structure tests look at a
// building that spans several chunk columns as the player would see it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "base/num.hpp"
#include "voxel/chunk.hpp"

namespace structures_test {

using ColumnFill = std::function<void(int32_t cx, int32_t cz, std::span<uint8_t> blocks)>;

// A stand-in terrain for layout tests: stone up to stone_top, water source up to
// water_top (the sea), air above.
inline void fill_flat(std::span<uint8_t> blocks, int32_t stone_top, int32_t water_top) {
  for (int32_t y = 0; y <= 255; ++y) {
    uint8_t b = y <= stone_top ? 3 : y <= water_top ? 16 : 0;
    for (size_t i = 0; i < 256; ++i) blocks[static_cast<size_t>(y) * 256 + i] = b;
  }
}

struct Area {
  int32_t cx1 = 0, cz1 = 0, cx2 = 0, cz2 = 0;  // chunk columns covered, inclusive
  std::map<voxel::chunk::ChunkPos, std::vector<uint8_t>> columns;

  Area(int32_t x1, int32_t z1, int32_t x2, int32_t z2, const ColumnFill& fill)
      : cx1(base::num::floor_div(x1, 16)), cz1(base::num::floor_div(z1, 16)),
        cx2(base::num::floor_div(x2, 16)), cz2(base::num::floor_div(z2, 16)) {
    for (int32_t cz = cz1; cz <= cz2; ++cz) {
      for (int32_t cx = cx1; cx <= cx2; ++cx) {
        std::vector<uint8_t> blocks(voxel::chunk::CELL_COUNT, 0);
        fill(cx, cz, blocks);
        columns.emplace(voxel::chunk::ChunkPos{cx, cz}, std::move(blocks));
      }
    }
  }

  // The stored byte; 255 for a cell outside the area or outside 0..255.
  uint8_t at(int32_t x, int32_t y, int32_t z) const {
    if (y < 0 || y > 255) return 255;
    auto it = columns.find(voxel::chunk::ChunkPos::of_block(x, z));
    if (it == columns.end()) return 255;
    return it->second[voxel::chunk::cell_index(x & 15, y, z & 15)];
  }
  // The highest non-air cell of a column, -1 when the column is all air.
  int32_t top(int32_t x, int32_t z) const {
    for (int32_t y = 255; y >= 0; --y) {
      uint8_t b = at(x, y, z);
      if (b != 0 && b != 255) return y;
    }
    return -1;
  }
};

}  // namespace structures_test
