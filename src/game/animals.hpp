// The peaceful creatures of a world (chickens, bunnies, sheep): each idles or walks in a
// random direction, falls, collides with solid blocks as a box, and bunnies hop as they
// walk. Animals never die or despawn. Plain state stepped once per frame on the
// event-loop thread by whoever simulates the world; positions are feet points in blocks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "voxel/structures_spawns.hpp"

namespace voxel::world {
struct World;
}

namespace game::animals {

using Vec3 = std::array<float, 3>;

constexpr uint8_t CHICKEN = 0, BUNNY = 1, SHEEP = 2;

struct KindInfo {
  float walk_speed;  // blocks per second
  float half_width;  // the box is x and z +- this around the feet point
  float height;      // and runs from the feet up by this much
  float event_height;  // above the feet: where its light is read and effects burst
};
inline constexpr std::array<KindInfo, 3> KINDS = {{
    {0.8f, 0.2f, 0.6f, 0.36f},  // chicken
    {1.1f, 0.2f, 0.5f, 0.3f},   // bunny
    {0.6f, 0.3f, 0.9f, 0.54f},  // sheep
}};
// Any kind byte above the last reads as a sheep.
constexpr const KindInfo& kind_info(uint8_t kind) { return KINDS[kind < KINDS.size() ? kind : SHEEP]; }

struct Animal {
  Vec3 position{};         // feet point, the centre of the box's bottom face
  Vec3 velocity{};         // blocks per second
  float yaw = 0.0f;        // walks along (cos yaw, 0, sin yaw)
  float walk_phase = 0.0f; // grows with the distance walked; swings the legs
  float action_timer = 1.0f;  // seconds left of the current walk or idle
  float react_timer = 0.0f;   // seconds until it reacts to the player again; set by the frame
  uint8_t kind = CHICKEN;     // 0 chicken, 1 bunny, 2 sheep (call sound = kind + 6)
  bool on_ground = false;     // landed during the last move
  bool walking = false;

  // A resting animal at a spawn or saved record; a kind above 2 becomes a sheep.
  static Animal from_spawn(const voxel::structures::AnimalSpawn& spawn);
  // The record a save keeps: position, kind and yaw.
  voxel::structures::AnimalSpawn to_spawn() const;
};

struct Animals {
  std::vector<Animal> animals;
  uint32_t rng = 1;  // xorshift32 state, never 0

  // The three home animals, then three in every settlement pen.
  static Animals starters(uint64_t seed);
  // The generator state a world with this seed starts from.
  static uint32_t seed_rng(uint64_t seed);

  // Animals in columns that are not loaded are left exactly as they are.
  void update(const voxel::world::World& world, float dt);
  // The nearest animal whose box the ray enters within max: index and entry distance.
  std::optional<std::pair<size_t, float>> ray_pick(Vec3 origin, Vec3 dir, float max) const;
};

// Where a ray enters a box (0 when it starts inside), or none when it misses it.
std::optional<float> ray_box_entry(Vec3 origin, Vec3 dir, Vec3 min, Vec3 max);
// The same slab test with no distance limit.
bool ray_aabb(Vec3 origin, Vec3 dir, Vec3 min, Vec3 max);
// ray_box_entry for a creature's box: x and z +- half_width around the feet point, y from
// the feet up by height. Monsters are picked by it too.
std::optional<float> feet_box_entry(Vec3 origin, Vec3 dir, Vec3 feet, float half_width, float height);

// Moves a box (x and z +- half_width, y from the feet up by height) by velocity x dt, axis
// by axis x, y, z, against whole solid cells; a blocked axis stops at the face and zeroes
// its velocity. Unloaded columns and cells outside y 0..255 are open. Monsters use it too.
// A box wider than a column or taller than the world, or of no finite size, does not move.
void move_aabb(const voxel::world::World& world, Vec3& position, Vec3& velocity, bool& on_ground,
               float half_width, float height, float dt);

}  // namespace game::animals
