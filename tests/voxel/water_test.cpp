#include "voxel/water.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "voxel/chunk.hpp"
#include "voxel/edit.hpp"
#include "voxel/light.hpp"
#include "voxel/stream.hpp"
#include "voxel/world.hpp"

namespace voxel::water {
namespace {

// One column with a stone floor up to y `floor`, open sky above, and a streamer whose
// dirty set the edits fill.
struct Pool {
  world::World world{5};
  stream::ChunkStreamer streamer{
      5, 4, [](uint64_t, int32_t, int32_t) { return chunk::Chunk(); },
      [] { return std::chrono::nanoseconds(0); }, 0};
  WaterSim sim;

  explicit Pool(int floor = 10) {
    chunk::Chunk column;
    std::memset(column.blocks.get(), 3, static_cast<size_t>(floor + 1) * 256);
    light::init_chunk_light(column);
    world.chunks.insert_or_assign(chunk::ChunkPos{0, 0}, std::move(column));
  }
  // Places a block the way the game does: through the edit path, then disturbing water.
  void place(int x, int y, int z, uint8_t id) {
    ASSERT_TRUE(game::interact::set_block_and_relight(world, streamer, x, y, z, id));
    sim.disturb(x, y, z);
  }
  std::vector<world::WorldEdit> batch() { return sim.tick(world, streamer, TICK_SECONDS); }
  void batches(int n) {
    for (int i = 0; i < n; ++i) batch();
  }
  uint8_t at(int x, int y, int z) const { return world.get_block(x, y, z).value(); }
};

TEST(WaterSim, SpreadsOnAFlatFloorToDistanceThree) {
  Pool pool;
  pool.place(8, 11, 8, 16);
  pool.batches(6);
  for (int z = 2; z <= 14; ++z) {
    for (int x = 2; x <= 14; ++x) {
      const int distance = std::abs(x - 8) + std::abs(z - 8);
      const uint8_t expected = distance == 0 ? 16 : distance == 1 ? 69 : distance == 2 ? 68 : distance == 3 ? 67 : 0;
      EXPECT_EQ(pool.at(x, 11, z), expected) << "x=" << x << " z=" << z;
    }
  }
  // Settled: more batches change nothing.
  pool.batches(3);
  EXPECT_TRUE(pool.sim.queue.empty());
  EXPECT_EQ(pool.sim.queue.size(), pool.sim.queued.size());
}

TEST(WaterSim, ReportsItsEditsInOrderAndKeepsItsPace) {
  Pool pool;
  pool.place(8, 11, 8, 16);
  std::vector<world::WorldEdit> first = pool.batch();
  ASSERT_GE(first.size(), 4u);  // the source first: +x, -x, +z, -z
  EXPECT_EQ(first[0], (world::WorldEdit{9, 11, 8, 69}));
  EXPECT_EQ(first[1], (world::WorldEdit{7, 11, 8, 69}));
  EXPECT_EQ(first[2], (world::WorldEdit{8, 11, 9, 69}));
  EXPECT_EQ(first[3], (world::WorldEdit{8, 11, 7, 69}));
  for (const world::WorldEdit& edit : first) EXPECT_EQ(pool.at(edit.x, edit.y, edit.z), edit.block);
  EXPECT_EQ(pool.at(11, 11, 8), 0);
  // The next batch is not due before 0.22 s have passed.
  EXPECT_TRUE(pool.sim.tick(pool.world, pool.streamer, 0.1f).empty());
  EXPECT_FALSE(pool.sim.tick(pool.world, pool.streamer, 0.2f).empty());
  EXPECT_EQ(pool.at(11, 11, 8), 67);
}

TEST(WaterSim, FallingWaterSpreadsOnlyAfterLanding) {
  Pool pool;
  pool.place(8, 20, 8, 16);
  auto dry_beside_the_fall = [&](int top) {
    for (int y = 11; y <= top; ++y) {
      for (auto [x, z] : {std::pair{9, 8}, {7, 8}, {8, 9}, {8, 7}}) {
        if (pool.at(x, y, z) != 0) return false;
      }
    }
    return true;
  };
  int batches = 0;
  while (pool.at(8, 11, 8) != 69 && batches < 20) {
    pool.batch();
    ++batches;
    EXPECT_EQ(pool.at(8, 20, 8), 16);
    if (pool.at(8, 11, 8) != 69) {
      EXPECT_TRUE(dry_beside_the_fall(20)) << "batch " << batches;
    }
  }
  ASSERT_EQ(pool.at(8, 11, 8), 69);
  EXPECT_GE(batches, 4);
  pool.batches(2);
  // Landed on the floor, it spreads at its own level; the column above stays narrow.
  for (auto [x, z] : {std::pair{9, 8}, {7, 8}, {8, 9}, {8, 7}}) EXPECT_EQ(pool.at(x, 11, z), 68);
  EXPECT_EQ(pool.at(10, 11, 8), 67);
  for (int y = 12; y <= 20; ++y) {
    EXPECT_EQ(pool.at(9, y, 8), 0) << y;
    if (y < 20) {
      EXPECT_EQ(pool.at(8, y, 8), 69) << y;
    }
  }
}

TEST(WaterSim, FallsIntoPlantsButKeepsPortals) {
  struct Case {
    uint8_t below;
    uint8_t after;
  } cases[] = {{17, 69}, {19, 69}, {52, 69}, {67, 69}, {80, 80}, {81, 81}, {3, 3}};
  for (const Case& c : cases) {
    Pool pool;
    pool.place(8, 11, 8, c.below);
    pool.place(8, 12, 8, 16);
    std::vector<world::WorldEdit> edits = pool.batch();
    pool.batches(4);
    EXPECT_EQ(pool.at(8, 11, 8), c.after) << int(c.below);
    if (c.after == 69) {
      ASSERT_FALSE(edits.empty());
      EXPECT_EQ(edits[0], (world::WorldEdit{8, 11, 8, 69}));
    } else {
      // Resting on it as on a floor, the source spreads sideways instead.
      EXPECT_EQ(pool.at(9, 12, 8), 69) << int(c.below);
    }
  }
}

TEST(WaterSim, BottomLayerWaterStaysPut) {
  Pool pool(-1);  // no floor: the source sits in the bottom layer
  pool.place(8, 0, 8, 16);
  pool.place(4, 0, 4, 69);
  pool.place(5, 0, 4, 16);  // feeds the 69 beside it
  EXPECT_TRUE(pool.batch().empty());
  for (auto [x, z] : {std::pair{9, 8}, {7, 8}, {8, 9}, {8, 7}, {3, 4}, {4, 5}, {4, 3}, {6, 4}, {5, 5}, {5, 3}}) {
    EXPECT_EQ(pool.at(x, 0, z), 0) << "x=" << x << " z=" << z;
  }
  EXPECT_EQ(pool.at(4, 0, 4), 69);
}

TEST(WaterSim, RemovingTheSourceDrains) {
  Pool pool;
  pool.place(8, 11, 8, 16);
  pool.batches(6);
  ASSERT_EQ(pool.at(10, 11, 8), 68);
  pool.place(8, 11, 8, 0);
  for (int i = 0; i < 20 && !pool.sim.queue.empty(); ++i) pool.batch();
  EXPECT_TRUE(pool.sim.queue.empty());
  for (int z = 0; z < 16; ++z) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pool.at(x, 11, z), 0) << "x=" << x << " z=" << z;
  }
}

TEST(WaterSim, LoneLowWaterDriesUp) {
  Pool pool;
  pool.place(4, 11, 4, 67);
  pool.place(5, 11, 4, 67);
  pool.batch();
  EXPECT_EQ(pool.at(4, 11, 4), 0);
  EXPECT_EQ(pool.at(5, 11, 4), 0);
}

TEST(WaterSim, ExaminesAtMost192CellsPerBatch) {
  Pool pool;
  // Cells three apart never share a neighbour: 43 disturbances queue 301 distinct cells.
  for (int i = 0; i < 43; ++i) pool.sim.disturb(3 * i, 200, 0);
  ASSERT_EQ(pool.sim.queue.size(), 301u);
  pool.sim.disturb(0, 200, 0);  // already queued: nothing added
  EXPECT_EQ(pool.sim.queue.size(), 301u);
  pool.sim.tick(pool.world, pool.streamer, 0.0f);
  EXPECT_EQ(pool.sim.queue.size(), 301u - 192u);
  EXPECT_EQ(pool.sim.queued.size(), pool.sim.queue.size());
  pool.sim.tick(pool.world, pool.streamer, 0.2f);
  EXPECT_EQ(pool.sim.queue.size(), 301u - 192u);
  pool.sim.tick(pool.world, pool.streamer, 0.05f);
  EXPECT_TRUE(pool.sim.queue.empty());
}

TEST(WaterSim, QuietSpellLeavesTheNextBatchDue) {
  Pool pool;
  pool.sim.tick(pool.world, pool.streamer, 5.0f);  // nothing queued: the timer keeps falling
  pool.place(8, 11, 8, 16);
  std::vector<world::WorldEdit> edits = pool.sim.tick(pool.world, pool.streamer, 0.016f);
  ASSERT_FALSE(edits.empty());
  EXPECT_EQ(edits[0], (world::WorldEdit{9, 11, 8, 69}));
}

}  // namespace
}  // namespace voxel::water
