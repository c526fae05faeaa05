/*
 * Pins the block table by numeric id: which blocks are solid or opaque, their shapes, tiles and
 * labels, and how a stored byte past the table is read. One helper scans the table for ids that
 * match a predicate and the other spells out the ids expected, so comparing the two sets catches a
 * missing id as well as an extra one. The expected ids are literal numbers, so a block inserted
 * mid-table shifts the rows behind it and fails these tests.
 */
#include "voxel/block.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace block = voxel::block;

namespace {
// The predicate is a plain function pointer, so a lambda passed here must capture nothing.
std::set<int> ids_where(bool (*pred)(const block::BlockInfo&)) {
  std::set<int> out;
  for (int id = 0; id < block::BLOCK_COUNT; ++id)
    if (pred(block::INFOS[id])) out.insert(id);
  return out;
}

// Both ends of a span are included: {16, 17} adds 16 and 17, {8, 8} adds just 8.
std::set<int> range(std::initializer_list<std::pair<int, int>> spans) {
  std::set<int> out;
  for (auto [lo, hi] : spans)
    for (int id = lo; id <= hi; ++id) out.insert(id);
  return out;
}
}  // namespace

TEST(BlockTable, SolidAndOpaqueSets) {
  std::set<int> not_solid = range({{0, 0}, {16, 17}, {19, 21}, {31, 32}, {40, 41}, {51, 52},
                                   {67, 69}, {71, 71}, {80, 81}});
  EXPECT_EQ(ids_where([](const block::BlockInfo& r) { return r.solid == 0; }), not_solid);

  // Solid blocks that can be seen past. A solid id missing from this list must be opaque, so a new
  // see-through block has to be added here.
  std::set<int> solid_clear = range({{8, 8}, {10, 10}, {18, 18}, {30, 30}, {66, 66}, {70, 70},
                                     {72, 79}});
  EXPECT_EQ(ids_where([](const block::BlockInfo& r) { return r.solid == 1 && r.opaque == 0; }),
            solid_clear);
  // Nothing is opaque without being solid.
  EXPECT_TRUE(ids_where([](const block::BlockInfo& r) { return r.solid == 0 && r.opaque == 1; })
                  .empty());
}

TEST(BlockTable, ShapesAndTiles) {
  // The tile numbers run top, bottom, side: block 1 has 0 on top, 2 below and 1 around.
  struct Case { int id; block::BlockShape shape; int top, bottom, side; } cases[] = {
      {0, block::BlockShape::Empty, 0, 0, 0},        {1, block::BlockShape::Cube, 0, 2, 1},
      {7, block::BlockShape::Cube, 8, 8, 7},         {17, block::BlockShape::Torch, 27, 27, 27},
      {18, block::BlockShape::Fence, 10, 10, 10},    {19, block::BlockShape::Cross, 18, 18, 18},
      {28, block::BlockShape::Cube, 28, 10, 29},     {29, block::BlockShape::Cube, 31, 31, 30},
      {30, block::BlockShape::Bed, 32, 10, 33},      {31, block::BlockShape::Flag, 34, 34, 34},
      {32, block::BlockShape::Cross, 104, 104, 104}, {50, block::BlockShape::Cube, 127, 10, 126},
      {51, block::BlockShape::Ladder, 128, 128, 128}, {52, block::BlockShape::Rail, 129, 129, 129},
      {65, block::BlockShape::Cube, 143, 143, 142},  {69, block::BlockShape::Cube, 17, 17, 17},
      {70, block::BlockShape::FenceGate, 10, 10, 10}, {71, block::BlockShape::FenceGate, 10, 10, 10},
      {75, block::BlockShape::Stairs, 10, 10, 10},   {76, block::BlockShape::Stairs, 3, 3, 3},
      {80, block::BlockShape::Portal, 166, 166, 166}, {81, block::BlockShape::EndPortal, 167, 167, 167},
      {82, block::BlockShape::Cube, 169, 10, 168},
  };
  for (auto c : cases) {
    const block::BlockInfo& row = block::INFOS[c.id];
    EXPECT_EQ(row.shape, c.shape) << "id=" << c.id;
    EXPECT_EQ(row.tile_top, c.top) << "id=" << c.id;
    EXPECT_EQ(row.tile_bottom, c.bottom) << "id=" << c.id;
    EXPECT_EQ(row.tile_side, c.side) << "id=" << c.id;
  }
  // Cross-shaped plants are exactly the flowers, the grass tuft and the mushrooms.
  EXPECT_EQ(ids_where([](const block::BlockInfo& r) { return r.shape == block::BlockShape::Cross; }),
            (std::set<int>{19, 20, 21, 32, 40, 41}));
  EXPECT_EQ(ids_where([](const block::BlockInfo& r) { return r.shape == block::BlockShape::Stairs; }),
            range({{72, 79}}));
}

TEST(BlockTable, LabelsAreHungarianUtf8) {
  // Escapes fix the expected bytes whatever encoding the compiler gives to plain literals such as
  // those below.
  EXPECT_STREQ(block::BLOCK_LABELS[0], "LEVEG\xC5\x90");  // Ő as two UTF-8 bytes
  EXPECT_STREQ(block::BLOCK_LABELS[1], "FŰ");
  EXPECT_STREQ(block::BLOCK_LABELS[28], "BARKÁCSASZTAL");
  EXPECT_STREQ(block::BLOCK_LABELS[53], "VILÁGÍTÓKŐ");
  EXPECT_STREQ(block::BLOCK_LABELS[82], "LÁDA");
  for (int id : {67, 68, 69}) EXPECT_STREQ(block::BLOCK_LABELS[id], block::BLOCK_LABELS[16]);
  EXPECT_STREQ(block::BLOCK_LABELS[16], "VÍZ");
  EXPECT_STREQ(block::BLOCK_LABELS[70], block::BLOCK_LABELS[71]);
  for (int id = 73; id <= 75; ++id) EXPECT_STREQ(block::BLOCK_LABELS[id], "DESZKA LÉPCSŐ");
  for (int id = 76; id <= 79; ++id) EXPECT_STREQ(block::BLOCK_LABELS[id], "KŐ LÉPCSŐ");
  // Every other label names one block only.
  std::set<std::string> distinct;
  for (int id = 0; id < block::BLOCK_COUNT; ++id) distinct.insert(block::BLOCK_LABELS[id]);
  // The repeats taken off are 3 for the four water ids, 1 for the pair 70 and 71, and 3 for each
  // run of four stairs, 72 to 75 and 76 to 79.
  EXPECT_EQ(distinct.size(), block::BLOCK_COUNT - 3u - 1u - 3u - 3u);
}

TEST(BlockTable, OutOfRangeBytesReadAsAir) {
  // Each value must be at least BLOCK_COUNT and fit a byte, so a table that grows past 200 blocks
  // needs another number in place of 200.
  for (int stored : {block::BLOCK_COUNT + 0, block::BLOCK_COUNT + 1, 200, 255}) {
    uint8_t b = static_cast<uint8_t>(stored);
    EXPECT_EQ(block::from_stored(b), block::AIR) << stored;
    EXPECT_FALSE(block::is_solid(b)) << stored;
    EXPECT_FALSE(block::is_opaque(b)) << stored;
    EXPECT_EQ(block::shape(b), block::BlockShape::Empty) << stored;
    EXPECT_FALSE(block::is_water(b)) << stored;
    EXPECT_STREQ(block::label(b), "LEVEGŐ") << stored;
  }
  // The last valid id passes through unchanged, which fixes the limit from the other side.
  EXPECT_EQ(block::from_stored(block::BLOCK_COUNT - 1), block::BLOCK_COUNT - 1);
  for (int id : {16, 67, 68, 69}) EXPECT_TRUE(block::is_water(static_cast<uint8_t>(id)));
  EXPECT_FALSE(block::is_water(15));
}
