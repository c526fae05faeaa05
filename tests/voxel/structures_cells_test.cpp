/*
 * Writes and reads single cells through a ColumnCells window over one chunk column, checking that
 * a position outside the column or its heights changes nothing and reads as kNoBlock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "voxel/chunk.hpp"
#include "voxel/structures_cells.hpp"

namespace st = voxel::structures;

TEST(ColumnCells, KeepsOnlyItsOwnColumnAndHeights) {
  std::vector<uint8_t> blocks(voxel::chunk::CELL_COUNT, 0);
  st::ColumnCells cells(blocks, -1, 2);  // blocks x -16..-1, z 32..47
  struct Case { int64_t x, y, z; bool held; } cases[] = {
      {-16, 0, 32, true},   {-1, 255, 47, true},  {-17, 10, 40, false}, {0, 10, 40, false},
      {-5, 10, 31, false},  {-5, 10, 48, false},  {-5, -1, 40, false},  {-5, 256, 40, false},
      {-5, 100, 40, true},  {int64_t{1} << 40, 10, 40, false},
  };
  for (const Case& c : cases) {
    cells.set(c.x, c.y, c.z, 9);
    EXPECT_EQ(cells.get(c.x, c.y, c.z), c.held ? 9 : st::kNoBlock) << c.x << "," << c.y << "," << c.z;
  }
  // Three of the ten cases are held; a rejected cell that wrapped into the array could raise this
  // count.
  size_t written = 0;
  for (uint8_t b : blocks) written += b == 9;
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(blocks[voxel::chunk::cell_index(15, 255, 15)], 9);
  // World (-5, 40) is local (11, 8): -5 + 16 and 40 - 32.
  EXPECT_EQ(blocks[voxel::chunk::cell_index(11, 100, 8)], 9);
  EXPECT_TRUE(cells.touches(-30, 47, -16, 60));
  EXPECT_FALSE(cells.touches(-30, 48, -16, 60));
  EXPECT_FALSE(cells.touches(0, 30, 5, 40));
}
