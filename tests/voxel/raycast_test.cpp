#include "voxel/raycast.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "voxel/block.hpp"

namespace block = voxel::block;
namespace chunk = voxel::chunk;
namespace world = voxel::world;
using voxel::raycast::raycast;

namespace {

// Columns (0, 0) and (2, 0) hold a floor of stone at y 0..64; column (1, 0) is missing.
struct FloorWorld : ::testing::Test {
  world::World w{3};
  void SetUp() override {
    for (int cx : {0, 2}) {
      chunk::Chunk column;
      std::memset(column.blocks.get(), block::STONE, 65 * 256);
      w.chunks.emplace(chunk::ChunkPos{cx, 0}, std::move(column));
    }
  }
};

}  // namespace

TEST_F(FloorWorld, HitsTheFloorWithItsPreviousCellAndDistance) {
  auto hit = raycast(w, {0.5f, 70.5f, 0.5f}, {0.0f, -3.0f, 0.0f}, 10.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ((std::array{hit->x, hit->y, hit->z}), (std::array{0, 64, 0}));
  EXPECT_EQ((std::array{hit->prev_x, hit->prev_y, hit->prev_z}), (std::array{0, 65, 0}));
  EXPECT_FLOAT_EQ(hit->t, 5.5f);
  EXPECT_EQ(hit->id, block::STONE);
  // The crossing into the floor lies beyond a reach of 5.
  EXPECT_FALSE(raycast(w, {0.5f, 70.5f, 0.5f}, {0.0f, -1.0f, 0.0f}, 5.0f));
}

TEST_F(FloorWorld, StartInsideStoneHitsAtOnce) {
  auto hit = raycast(w, {3.2f, 10.7f, 4.9f}, {1.0f, 1.0f, 0.0f}, 0.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ((std::array{hit->x, hit->y, hit->z}), (std::array{3, 10, 4}));
  EXPECT_EQ((std::array{hit->prev_x, hit->prev_y, hit->prev_z}), (std::array{3, 10, 4}));
  EXPECT_EQ(hit->t, 0.0f);
}

TEST_F(FloorWorld, DegenerateDirectionsAndEmptyWorld) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(raycast(w, {0.5f, 70.5f, 0.5f}, {0.0f, 0.0f, 0.0f}, 10.0f));
  EXPECT_FALSE(raycast(w, {0.5f, 70.5f, 0.5f}, {nan, -1.0f, 0.0f}, 10.0f));
  world::World empty(1);
  EXPECT_FALSE(raycast(empty, {0.5f, 70.5f, 0.5f}, {0.0f, -1.0f, 0.0f}, 10.0f));
}

TEST_F(FloorWorld, PassesWaterAndStopsAtPlants) {
  chunk::Chunk& column = w.chunks.at({0, 0});
  for (int y : {65, 66}) column.blocks[chunk::cell_index(4, y, 4)] = block::WATER;
  column.blocks[chunk::cell_index(4, 67, 4)] = block::WATER_2;
  column.blocks[chunk::cell_index(4, 68, 4)] = 200;  // not a block: passed like air
  auto hit = raycast(w, {4.5f, 72.5f, 4.5f}, {0.0f, -1.0f, 0.0f}, 20.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->y, 64);
  EXPECT_EQ(hit->prev_y, 65);

  for (uint8_t plant : {block::RED_FLOWER, block::TORCH, block::RAIL, block::PORTAL}) {
    column.blocks[chunk::cell_index(6, 65, 6)] = plant;
    hit = raycast(w, {6.5f, 72.5f, 6.5f}, {0.0f, -1.0f, 0.0f}, 20.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->y, 65) << int(plant);
    EXPECT_EQ(hit->id, plant);
  }
}

TEST_F(FloorWorld, PassesUnloadedColumnsAndCellsAboveTheWorld) {
  // Level through the missing column (1, 0) into a wall in column (2, 0).
  w.chunks.at({2, 0}).blocks[chunk::cell_index(3, 70, 8)] = block::PLANKS;
  auto hit = raycast(w, {15.5f, 70.5f, 8.5f}, {1.0f, 0.0f, 0.0f}, 40.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ((std::array{hit->x, hit->y, hit->z}), (std::array{35, 70, 8}));
  EXPECT_EQ(hit->prev_x, 34);
  EXPECT_FLOAT_EQ(hit->t, 19.5f);

  // From above the world straight down onto a block at the very top.
  w.chunks.at({0, 0}).blocks[chunk::cell_index(2, 255, 2)] = block::GLASS;
  hit = raycast(w, {2.5f, 300.0f, 2.5f}, {0.0f, -1.0f, 0.0f}, 100.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->y, 255);
  EXPECT_EQ(hit->prev_y, 256);
  EXPECT_FLOAT_EQ(hit->t, 44.0f);
}

TEST_F(FloorWorld, TiesStepZThenYThenX) {
  // Exactly diagonal in x and z from a cell centre: the walk goes z first, so the wall
  // at x + 1 is entered from the cell beside it in z.
  w.chunks.at({0, 0}).blocks[chunk::cell_index(5, 80, 5)] = block::STONE;
  auto hit = raycast(w, {4.5f, 80.5f, 4.5f}, {1.0f, 0.0f, 1.0f}, 10.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ((std::array{hit->x, hit->z}), (std::array{5, 5}));
  EXPECT_EQ((std::array{hit->prev_x, hit->prev_z}), (std::array{4, 5}));
}

TEST_F(FloorWorld, GivesUpAfter512Cells) {
  // Straight along x at y 100 the wall 600 cells away is beyond the cell budget.
  chunk::Chunk far;
  std::memset(far.blocks.get(), block::STONE, chunk::CELL_COUNT);
  w.chunks.emplace(chunk::ChunkPos{37, 0}, std::move(far));  // x 592..607
  EXPECT_FALSE(raycast(w, {0.5f, 100.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, 10000.0f));
  EXPECT_TRUE(raycast(w, {100.5f, 100.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, 10000.0f));
  // Saturated far-away origins walk without overflowing.
  EXPECT_FALSE(raycast(w, {3e9f, 100.0f, -3e9f}, {1.0f, 0.0f, -1.0f}, 10000.0f));
}
