/*
 * Checks block edits together with the light and the set of dirty columns they leave behind. Most
 * tests build a small lit world and a streamer without workers, edit one block, then read back the
 * returned previous block, the light bytes and the streamer's dirty set. The cave world is closed
 * on top, so a torch can be studied without daylight, while the last test builds an open column
 * for sky light. Columns are 16 by 16 blocks, and an edit on a border also concerns the columns
 * next to it.
 */
#include "voxel/edit.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "voxel/chunk.hpp"
#include "voxel/light.hpp"
#include "voxel/stream.hpp"
#include "voxel/world.hpp"

namespace {

using voxel::chunk::ChunkPos;
using voxel::chunk::ChunkSet;

// A streamer with no workers: edits only need its dirty set.
voxel::stream::ChunkStreamer idle_streamer() {
  // Returned as a temporary, the streamer is built directly in the caller's variable, with no copy
  // or move.
  return voxel::stream::ChunkStreamer(
      1, 4, [](uint64_t, int32_t, int32_t) { return voxel::chunk::Chunk(); },
      [] { return std::chrono::nanoseconds(0); }, 0);
}

// 3 x 3 columns around (0, 0): stone with a closed cave at y 10..12, lit and merged.
voxel::world::World cave_world() {
  voxel::world::World world(7);
  for (int cz = -1; cz <= 1; ++cz) {
    for (int cx = -1; cx <= 1; ++cx) {
      voxel::chunk::Chunk column;
      std::memset(column.blocks.get(), 3, voxel::chunk::CELL_COUNT);
      // A layer is 256 consecutive cells, so the cave fills indices 2560 to 3327. It is cut into
      // each column and therefore runs on across their borders.
      for (int y = 10; y <= 12; ++y) {
        for (int i = 0; i < 256; ++i) column.blocks[static_cast<size_t>(y * 256 + i)] = 0;
      }
      voxel::light::init_chunk_light(column);
      world.chunks.insert_or_assign(ChunkPos{cx, cz}, std::move(column));
    }
  }
  // Merging waits until all nine columns are stored and lit, because it carries light between
  // neighbours.
  for (int cz = -1; cz <= 1; ++cz) {
    for (int cx = -1; cx <= 1; ++cx) {
      ChunkSet ignored;
      voxel::light::merge_border_light(world, cx, cz, ignored);
    }
  }
  return world;
}

// Joins the light of the nine columns in a fixed order, so two snapshots compare byte for byte.
// All nine must be loaded, as the found pointer is used unchecked.
std::vector<uint8_t> all_light(const voxel::world::World& world) {
  std::vector<uint8_t> bytes;
  for (int cz = -1; cz <= 1; ++cz) {
    for (int cx = -1; cx <= 1; ++cx) {
      const voxel::chunk::Chunk* column = world.find(ChunkPos{cx, cz});
      bytes.insert(bytes.end(), column->light.get(), column->light.get() + voxel::chunk::CELL_COUNT);
    }
  }
  return bytes;
}

TEST(SetBlockAndRelight, ReportsNothingWhenNothingChanges) {
  voxel::world::World world = cave_world();
  voxel::stream::ChunkStreamer streamer = idle_streamer();
  // The cases share one world and one streamer, so a column wrongly marked by one case also fails
  // those after it. The heights 256 and -1 lie just outside the world, and x 100 falls in column
  // 6, which is not loaded.
  struct Case {
    const char* what;
    int x, y, z;
    uint8_t block;
  } cases[] = {
      {"the block already there", 5, 11, 5, 0},
      {"stone over stone", 5, 20, 5, 3},
      {"above the world", 5, 256, 5, 9},
      {"below the world", 5, -1, 5, 9},
      {"unloaded column", 100, 11, 5, 9},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(game::interact::set_block_and_relight(world, streamer, c.x, c.y, c.z, c.block)) << c.what;
    EXPECT_TRUE(streamer.dirty.empty()) << c.what;
  }
  EXPECT_EQ(world.get_block(5, 20, 5), 3);
}

TEST(SetBlockAndRelight, ReturnsThePreviousBlock) {
  voxel::world::World world = cave_world();
  voxel::stream::ChunkStreamer streamer = idle_streamer();
  // A stored byte of BLOCK_COUNT or more reads as air before the edit.
  world.find(ChunkPos{0, 0})->blocks[voxel::chunk::cell_index(4, 11, 4)] = 200;
  // The answer is 0 and not the raw 200 stored above.
  EXPECT_EQ(game::interact::set_block_and_relight(world, streamer, 4, 11, 4, 9), 0);
  EXPECT_EQ(game::interact::set_block_and_relight(world, streamer, 4, 11, 4, 0), 9);
  EXPECT_EQ(world.get_block(4, 11, 4), 0);
}

TEST(SetBlockAndRelight, CornerEditMarksFourColumns) {
  voxel::world::World world = cave_world();
  voxel::stream::ChunkStreamer streamer = idle_streamer();
  // Local (0, y, 15) of column (0, 0); a block inside solid stone changes no light.
  ASSERT_TRUE(game::interact::set_block_and_relight(world, streamer, 0, 30, 15, 9));
  // x 0 borders column -1 and z 15 borders column 1, so both sides and the diagonal between them
  // are marked.
  EXPECT_EQ(streamer.dirty, (ChunkSet{{0, 0}, {-1, 0}, {0, 1}, {-1, 1}}));
}

TEST(MarkBlockDirty, BordersAndCorners) {
  // Negative coordinates must round down: x -16 is local 0 of column -1 and so also marks -2,
  // while z 31 is local 15 of column 1 and also marks 2.
  struct Case {
    int x, z;
    ChunkSet expected;
  } cases[] = {
      {5, 5, {{0, 0}}},
      {0, 5, {{0, 0}, {-1, 0}}},
      {15, 5, {{0, 0}, {1, 0}}},
      {5, 0, {{0, 0}, {0, -1}}},
      {-1, -1, {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}},
      {-16, 31, {{-1, 1}, {-2, 1}, {-1, 2}, {-2, 2}}},
  };
  for (const Case& c : cases) {
    // A fresh streamer for each case, since the dirty set accumulates.
    voxel::stream::ChunkStreamer streamer = idle_streamer();
    streamer.mark_block_dirty(c.x, c.z);
    EXPECT_EQ(streamer.dirty, c.expected) << "x=" << c.x << " z=" << c.z;
  }
}

TEST(SetBlockAndRelight, TorchPlacedAndRemovedRestoresEveryLightByte) {
  voxel::world::World world = cave_world();
  voxel::stream::ChunkStreamer streamer = idle_streamer();
  const std::vector<uint8_t> before = all_light(world);
  ASSERT_EQ(game::interact::set_block_and_relight(world, streamer, 8, 11, 8, 17), 0);
  // The low four bits hold block light, which drops by one per step: 14 at the torch, 13 beside
  // it, and 6 at x 16, the first cell of the next column.
  EXPECT_EQ(world.get_light(8, 11, 8).value() & 15, 14);
  EXPECT_EQ(world.get_light(9, 11, 8).value() & 15, 13);
  EXPECT_TRUE(streamer.dirty.contains(ChunkPos{0, 0}));
  EXPECT_TRUE(streamer.dirty.contains(ChunkPos{1, 0}));  // the light reaches across the border
  ASSERT_EQ(game::interact::set_block_and_relight(world, streamer, 8, 11, 8, 0), 17);
  // Comparing all nine columns also catches light left behind beyond the torch's own column.
  EXPECT_EQ(all_light(world), before);
}

TEST(SetBlockAndRelight, DiggingUnderOpenSkyLetsItIn) {
  voxel::world::World world(3);
  voxel::chunk::Chunk column;
  for (int y = 0; y < 256; ++y) {
    for (int i = 0; i < 256; ++i) column.blocks[static_cast<size_t>(y * 256 + i)] = y < 100 ? 3 : 0;
  }
  // A single stone in the top layer shades the cells under it down to the ground at y 99.
  column.blocks[voxel::chunk::cell_index(3, 255, 3)] = 3;
  voxel::light::init_chunk_light(column);
  world.chunks.insert_or_assign(ChunkPos{0, 0}, std::move(column));
  voxel::stream::ChunkStreamer streamer = idle_streamer();
  ASSERT_TRUE(game::interact::set_block_and_relight(world, streamer, 3, 255, 3, 0));
  // The high four bits hold sky light. Full light falls straight down without loss, so it is 15 at
  // y 255 and still 15 at y 100.
  EXPECT_EQ(world.get_light(3, 255, 3).value() >> 4, 15);
  EXPECT_EQ(world.get_light(3, 100, 3).value() >> 4, 15);
  ASSERT_TRUE(game::interact::set_block_and_relight(world, streamer, 3, 99, 3, 0));
  EXPECT_EQ(world.get_light(3, 99, 3).value() >> 4, 15);
}

}  // namespace
