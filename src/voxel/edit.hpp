// The one operation that edits a block of the loaded world during play: it writes the
// block, relights around it and marks the columns whose meshes show the change. Its name
// is game::interact's (digging and placing call it), but it lives in the voxel library
// because the water simulation edits the world through it too. Event-loop thread only.
#pragma once
#include <cstdint>
#include <optional>

#include "voxel/block.hpp"

namespace voxel::world {
struct World;
}
namespace voxel::stream {
struct ChunkStreamer;
}

namespace game::interact {

// Sets cell (x, y, z) to `block` (an id 0..82) and relights. Returns the id the cell held
// before, or none when nothing changed: y outside 0..255, the column not loaded, or the
// cell already holding `block` (then no light work and nothing marked).
std::optional<voxel::block::BlockId> set_block_and_relight(voxel::world::World& world,
                                                           voxel::stream::ChunkStreamer& streamer,
                                                           int32_t x, int32_t y, int32_t z,
                                                           uint8_t block);

}  // namespace game::interact
