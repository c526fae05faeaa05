/*
 * Moves each dropped item through one time step: ageing, pull toward the nearest player, drag and
 * gravity, movement, contact with blocks, then pickup. Survivors are written back over the front
 * of the same vector, so expired and collected items vanish without disturbing the order.
 */
#include "game/drops.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/world.hpp"

namespace game::drops {
namespace {

// Divided by the distance to give an acceleration: 13 at two blocks, and about 43 at 0.6 or
// nearer.
constexpr float PULL = 26.0f;
constexpr float PULL_NEAREST = 0.6f;  // closer than this pulls no harder
constexpr float GRAVITY = 18.0f;
constexpr float REST_MARGIN = 0.02f;

// The IEEE total order, so that a NaN distance never wins over a real one.
bool total_less(float a, float b) {
  // Among negative floats a larger magnitude has the larger integer pattern, so the low 31 bits
  // are flipped to put -2 before -1.
  auto key = [](float v) {
    auto bits = std::bit_cast<int32_t>(v);
    return bits < 0 ? bits ^ INT32_MAX : bits;
  };
  return key(a) < key(b);
}

// A position for which the world returns no block counts as open, so items fall through it.
bool solid_cell(const voxel::world::World& world, int32_t x, int32_t y, int32_t z) {
  std::optional<voxel::block::BlockId> block = world.get_block(x, y, z);
  return block && *block != voxel::block::AIR && voxel::block::is_solid(*block);
}

}  // namespace

std::vector<Pickup> update(std::vector<DroppedItem>& drops, const voxel::world::World& world,
                           std::span<const PlayerFeet> players, float dt) {
  std::vector<Pickup> pickups;
  size_t kept = 0;
  for (size_t i = 0; i < drops.size(); ++i) {
    DroppedItem drop = drops[i];
    drop.age += dt;
    if (drop.age > LIFETIME) continue;

    const PlayerFeet* nearest = nullptr;
    float distance = 0.0f;
    std::array<float, 3> toward{};
    for (const PlayerFeet& player : players) {
      const std::array<float, 3> offset{player.second[0] - drop.position[0],
                                        player.second[1] + 0.5f - drop.position[1],
                                        player.second[2] - drop.position[2]};
      const float d = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
      if (nearest == nullptr || total_less(d, distance)) {
        nearest = &player;
        distance = d;
        toward = offset;
      }
    }

    if (nearest != nullptr && drop.age > SETTLE_AGE && distance < ATTRACT_RANGE) {
      // At distance 0 the inverse is infinite; n then stays zero and the velocity is spared a NaN.
      const float inv = 1.0f / distance;
      std::array<float, 3> n{};
      if (std::isfinite(inv) && inv > 0.0f) n = {toward[0] * inv, toward[1] * inv, toward[2] * inv};
      const float reach = std::max(distance, PULL_NEAREST);
      for (int a = 0; a < 3; ++a) drop.velocity[a] += n[a] * dt * PULL / reach;
    }

    // The cap keeps a long step from reversing the motion: dt = 0.05 keeps 0.8 of the speed, 0.125
    // or more keeps half.
    const float k = 1.0f - std::min(4.0f * dt, 0.5f);
    drop.velocity[0] *= k;
    drop.velocity[2] *= k;
    drop.velocity[1] -= GRAVITY * dt;
    for (int a = 0; a < 3; ++a) drop.position[a] += drop.velocity[a] * dt;

    const int32_t fx = base::num::floor_i32(drop.position[0]);
    const int32_t fy = base::num::floor_i32(drop.position[1]);
    const int32_t fz = base::num::floor_i32(drop.position[2]);
    if (solid_cell(world, fx, fy, fz)) {
      drop.position[1] = static_cast<float>(fy) + 1.0f;  // pops up out of the block
      drop.velocity[1] = 0.0f;
    } else if (drop.velocity[1] < 0.0f && fy > INT32_MIN && solid_cell(world, fx, fy - 1, fz) &&
               static_cast<float>(fy) + REST_MARGIN > drop.position[1]) {
      // At y = 64.01 above a solid cell 63, 64.02 > 64.01 holds and the item settles at 64.
      drop.position[1] = static_cast<float>(fy);
      drop.velocity[1] = 0.0f;
    }

    // Uses the distance measured before this step's movement.
    if (nearest != nullptr && drop.age > SETTLE_AGE && distance < PICKUP_RANGE) {
      pickups.push_back({nearest->first, drop.item, drop.count});
      continue;
    }
    drops[kept++] = drop;
  }
  drops.resize(kept);
  return pickups;
}

}  // namespace game::drops
