// Water flow: sources (16) feed flowing water of levels 3, 2, 1 (69, 68, 67), which falls,
// spreads and dries up. Only disturbed cells are examined, at most 192 per batch and one
// batch every 0.22 s, so water moves one cell per batch. Event-loop thread only; run where
// the world's truth lives (single play or the host).
#pragma once
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "voxel/world.hpp"

namespace voxel::stream {
struct ChunkStreamer;
}

namespace voxel::water {

constexpr float TICK_SECONDS = 0.22f;  // one batch per period, whatever the frame rate
constexpr size_t BATCH_CELLS = 192;    // cells examined per batch; the rest wait

struct WaterSim {
  std::deque<world::Cell> queue;  // cells to examine, oldest first
  std::set<world::Cell> queued;   // exactly the cells in `queue`
  float timer = 0.0f;              // seconds until the next batch

  // Queues the cell and its six neighbours (self, +y, -y, +x, -x, +z, -z), skipping
  // those already queued. Cells outside the world are queued too; `tick` skips them.
  void disturb(int32_t x, int32_t y, int32_t z);
  // Runs one batch when due and returns the block changes it made, in order; each went
  // through set_block_and_relight, so light and re-meshing follow.
  std::vector<world::WorldEdit> tick(world::World& world, stream::ChunkStreamer& streamer, float dt);
};

}  // namespace voxel::water
