/*
 * Walks the block grid along a ray, face by face, until a cell holds a block that stops rays. For
 * each axis t_max keeps the distance to the next face and t_delta the distance between faces, so a
 * step picks the smallest t_max and moves one cell on that axis.
 */
#include "voxel/raycast.hpp"

#include <cmath>
#include <limits>

#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/vec.hpp"

namespace voxel::raycast {

namespace {
constexpr int kMaxCells = 512;  // bounds the walk whatever max_dist says

bool stops_rays(uint8_t id) { return id != block::AIR && !block::is_water(id); }
}  // namespace

std::optional<RayHit> raycast(const world::World& world, std::array<float, 3> origin,
                              std::array<float, 3> direction, float max_dist) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::array<float, 3> d = vec::normalise_or_zero(direction);
  if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) return std::nullopt;

  int32_t cell[3];
  int32_t step[3];
  float t_max[3];
  float t_delta[3];
  for (int a = 0; a < 3; ++a) {
    cell[a] = base::num::floor_i32(origin[a]);
    step[a] = d[a] > 0.0f ? 1 : -1;
    float boundary = static_cast<float>(cell[a]);
    if (d[a] > 0.0f) {
      // From x = 2.25 straight along +x the next face is at 3, so t_max is 0.75 and t_delta 1:
      // cells 3 and 4 are entered at 0.75 and 1.75.
      t_max[a] = (boundary + 1.0f - origin[a]) / d[a];
    } else if (d[a] < 0.0f) {
      t_max[a] = (boundary - origin[a]) / d[a];
    } else {
      t_max[a] = inf;
    }
    t_delta[a] = d[a] != 0.0f ? 1.0f / std::fabs(d[a]) : inf;
  }

  if (world.chunks.empty()) return std::nullopt;

  float t = 0.0f;
  int32_t prev[3] = {cell[0], cell[1], cell[2]};
  for (int examined = 0; examined < kMaxCells; ++examined) {
    std::optional<block::BlockId> id = world.get_block(cell[0], cell[1], cell[2]);
    if (id && stops_rays(*id)) {
      return RayHit{cell[0], cell[1], cell[2], prev[0], prev[1], prev[2], t, *id};
    }
    // Ties go to z before y before x.
    int axis = 2;
    if (t_max[0] < t_max[1] && t_max[0] < t_max[2]) {
      axis = 0;
    } else if (t_max[1] < t_max[2]) {
      axis = 1;
    }
    float crossing = t_max[axis];
    // Tested before the move, so a cell entered exactly at max_dist is still examined.
    if (crossing > max_dist) return std::nullopt;
    prev[0] = cell[0];
    prev[1] = cell[1];
    prev[2] = cell[2];
    cell[axis] = base::num::wrap_add(cell[axis], step[axis]);
    t = crossing;
    t_max[axis] = t_max[axis] + t_delta[axis];
  }
  return std::nullopt;
}

}  // namespace voxel::raycast
