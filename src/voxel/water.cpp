/*
 * Moves water through a queue of cells that may have to change. `disturb` queues a cell with its
 * neighbours, and `tick` takes a batch from the front and passes each cell to an Examiner, which
 * dries it up, lets it fall or spreads it. Each successful change is recorded for the caller and
 * disturbs its surroundings again, so a flow carries itself on from batch to batch and stops when
 * nothing changes any more.
 */
#include "voxel/water.hpp"

#include <algorithm>
#include <optional>

#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/edit.hpp"
#include "voxel/stream.hpp"
#include "voxel/world.hpp"

namespace voxel::water {

namespace {

// Water level of a block: 4 for a source, 3..1 for flowing water, 0 for anything else.
int level_of(uint8_t id) {
  switch (id) {
    case block::WATER: return 4;
    case block::WATER_3: return 3;
    case block::WATER_2: return 2;
    case block::WATER_1: return 1;
    default: return 0;
  }
}

// Expects 1 to 3; any other level would come out as WATER_1.
uint8_t flowing_id(int level) {
  return level == 3 ? block::WATER_3 : (level == 2 ? block::WATER_2 : block::WATER_1);
}

// Portals can be neither dug nor rebuilt, so water losing one to a fall would lose it
// for good: water treats them like a solid floor.
bool blocks_water(uint8_t id) {
  return block::INFOS[id].solid != 0 || id == block::PORTAL || id == block::END_PORTAL;
}

struct Examiner {
  world::World& world;
  stream::ChunkStreamer& streamer;
  WaterSim& sim;
  std::vector<world::WorldEdit>& edits;

  // The block of a cell in a loaded column; none elsewhere.
  std::optional<uint8_t> block(int32_t x, int32_t y, int32_t z) const { return world.get_block(x, y, z); }

  // A refused change is neither reported nor followed up, so nothing is queued for it.
  void change(int32_t x, int32_t y, int32_t z, uint8_t id) {
    if (!game::interact::set_block_and_relight(world, streamer, x, y, z, id)) return;
    edits.push_back(world::WorldEdit{x, y, z, id});
    sim.disturb(x, y, z);
  }

  // Water above feeds at any strength, but a neighbour beside must be strictly stronger: level 2
  // needs a 3 or a source. Equal cells therefore cannot keep each other alive once the source is
  // gone. A column that is not loaded feeds nothing.
  bool fed(int32_t x, int32_t y, int32_t z, int level) const {
    if (y < 255 && level_of(block(x, y + 1, z).value_or(0)) > 0) return true;
    constexpr int32_t sides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& side : sides) {
      std::optional<uint8_t> id = block(base::num::wrap_add(x, side[0]), y, base::num::wrap_add(z, side[1]));
      if (id && level_of(*id) > level) return true;
    }
    return false;
  }

  void examine(const world::Cell& c) {
    const int32_t x = c.x, y = c.y, z = c.z;
    if (y < 0 || y > 255) return;
    std::optional<uint8_t> here = block(x, y, z);
    if (!here) return;
    const int level = level_of(*here);
    if (level == 0) return;

    // Sources are level 4 and skip this test, so they never dry up.
    if (level <= 3 && !fed(x, y, z, level)) {
      change(x, y, z, block::AIR);
      return;
    }

    // Water in the bottom layer neither falls nor spreads.
    if (y == 0) return;
    const uint8_t below = block(x, y - 1, z).value_or(block::AIR);
    // Over a source, water spreads as over a floor. Anything else that does not block water is
    // replaced by level 3 whatever the level above, so a level 1 trickle regains strength by
    // falling.
    if (below != block::WATER) {
      if (below == block::WATER_3) return;  // a falling column is already below
      if (!blocks_water(below)) {
        change(x, y - 1, z, block::WATER_3);
        return;  // water that can fall does not spread sideways
      }
    }

    const int spread_level = level - 1;
    if (spread_level == 0) return;
    const uint8_t spread_id = flowing_id(spread_level);
    constexpr int32_t sides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& side : sides) {
      const int32_t tx = base::num::wrap_add(x, side[0]), tz = base::num::wrap_add(z, side[1]);
      std::optional<uint8_t> target = block(tx, y, tz);
      if (!target) continue;
      // Only air or weaker water is overwritten. A source gives 3, then 2, then 1 at growing
      // distance, and equal levels are left alone, which lets the spreading end.
      const bool open = *target == block::AIR || (*target == block::WATER_1 && spread_level >= 2) ||
                        (*target == block::WATER_2 && spread_level >= 3);
      if (!open) continue;
      change(tx, y, tz, spread_id);
    }
  }
};

}  // namespace

void WaterSim::disturb(int32_t x, int32_t y, int32_t z) {
  using base::num::wrap_add;
  const world::Cell cells[7] = {{x, y, z},
                                 {x, wrap_add(y, 1), z},
                                 {x, wrap_add(y, -1), z},
                                 {wrap_add(x, 1), y, z},
                                 {wrap_add(x, -1), y, z},
                                 {x, y, wrap_add(z, 1)},
                                 {x, y, wrap_add(z, -1)}};
  for (const world::Cell& cell : cells) {
    // The set turns down cells already waiting, while the deque keeps their order.
    if (queued.insert(cell).second) queue.push_back(cell);
  }
}

std::vector<world::WorldEdit> WaterSim::tick(world::World& world, stream::ChunkStreamer& streamer, float dt) {
  std::vector<world::WorldEdit> edits;
  timer -= dt;
  if (queue.empty() || timer > 0.0f) return edits;
  // Set afresh, not added to, so a long frame runs one batch and the lost time is not made up.
  timer = TICK_SECONDS;
  // Fixed before the loop: cells queued by this batch's own changes wait for a later one.
  const size_t batch = std::min(queue.size(), BATCH_CELLS);
  Examiner examiner{world, streamer, *this, edits};
  for (size_t i = 0; i < batch; ++i) {
    const world::Cell cell = queue.front();
    queue.pop_front();
    // Must precede examine, or a change there could not queue this same cell again.
    queued.erase(cell);
    examiner.examine(cell);
  }
  return edits;
}

}  // namespace voxel::water
