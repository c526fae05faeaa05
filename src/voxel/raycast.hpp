// Ray casting through the loaded world: the first block a ray meets and the free cell
// it came from, for digging, placing and picking. Reads the world only; any thread that
// owns the world may call it. Water and air are passed; cells above or below the world
// and unloaded columns are passed too.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "voxel/world.hpp"

namespace voxel::raycast {

struct RayHit {
  int32_t x = 0, y = 0, z = 0;                 // the cell of the block hit
  int32_t prev_x = 0, prev_y = 0, prev_z = 0;  // the cell before it (the hit cell itself
                                               // when the ray starts inside the block)
  float t = 0.0f;  // distance along the ray at which it entered the hit cell
  uint8_t id = 0;  // the block hit
};

// At most 512 cells are examined. The direction need not be normalised; distances are
// along the normalised direction. None for a zero direction or an empty world.
std::optional<RayHit> raycast(const world::World& world, std::array<float, 3> origin,
                              std::array<float, 3> direction, float max_dist);

}  // namespace voxel::raycast
