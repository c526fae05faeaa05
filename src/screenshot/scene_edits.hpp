// The block edits of a scene: boxes of one block written straight into the generated
// columns before meshing. No light is recomputed, so a new block keeps the light byte of
// the cell it replaced, as generation left it.
#pragma once
#include <cstdint>
#include <span>

#include "screenshot/scenes.hpp"

namespace voxel::world {
struct World;
}

namespace screenshot::scene_edits {

// Writes every fill in order, y measured from the home ground; cells outside 0..255 or in a
// column that is not in the world are skipped.
void apply(voxel::world::World& world, std::span<const scenes::Fill> edits, int32_t ground);

}  // namespace screenshot::scene_edits
