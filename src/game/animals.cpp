/*
 * Steps a world's animals and tests rays and moving boxes against them and its blocks. Each update
 * turns an animal's timers and random draws into a heading and a speed, adds gravity or a hop, and
 * hands the velocity to move_aabb. That call moves the box and zeroes the velocity on blocked
 * axes, which update then reads to notice a wall. All draws come from the one rng in Animals, so
 * the order of animals and of draws shapes what each one does.
 */
#include "game/animals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/num.hpp"
#include "game/physics.hpp"
#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/rng.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace game::animals {

namespace {

constexpr float MAX_FALL = 30.0f;
constexpr float BUNNY_HOP = 4.2f;
constexpr float STUCK_SPEED = 0.05f;  // slower than this while walking means a wall
constexpr float WALK_PHASE_RATE = 6.0f;
constexpr float SKIN = 0.001f;        // keeps a stopped box clear of the face it hit

bool solid_at(const voxel::world::World& world, int32_t x, int32_t y, int32_t z) {
  std::optional<voxel::block::BlockId> id = world.get_block(x, y, z);
  return id && voxel::block::is_solid(*id);
}

// Any solid cell among those the box would cover standing at feet point p. Loop bounds are
// 64-bit so a saturated coordinate cannot overflow the counter.
bool box_hits(const voxel::world::World& world, const Vec3& p, float half_width, float height) {
  using base::num::floor_i32;
  // Taking SKIN off the top keeps a box that exactly fills a cell out of the next: feet 97 and
  // height 1 end at 97.999, cell 97, not 98.
  const int64_t y0 = floor_i32(p[1]), y1 = floor_i32(p[1] + height - SKIN);
  const int64_t z0 = floor_i32(p[2] - half_width), z1 = floor_i32(p[2] + half_width);
  const int64_t x0 = floor_i32(p[0] - half_width), x1 = floor_i32(p[0] + half_width);
  // Cells outside the world never collide, so the y walk stays within it.
  for (int64_t y = std::max<int64_t>(y0, 0); y <= std::min<int64_t>(y1, 255); ++y) {
    for (int64_t z = z0; z <= z1; ++z) {
      for (int64_t x = x0; x <= x1; ++x) {
        if (solid_at(world, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z))) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

Animal Animal::from_spawn(const voxel::structures::AnimalSpawn& spawn) {
  Animal animal;
  animal.position = {spawn.x, spawn.y, spawn.z};
  animal.yaw = spawn.yaw;
  animal.kind = spawn.kind <= BUNNY ? spawn.kind : SHEEP;
  return animal;
}

voxel::structures::AnimalSpawn Animal::to_spawn() const {
  return voxel::structures::AnimalSpawn{position[0], position[1], position[2], kind, yaw};
}

uint32_t Animals::seed_rng(uint64_t seed) {
  // Only the low 32 bits survive, so seeds differing only in their upper half start alike.
  uint32_t state = static_cast<uint32_t>((seed ^ 0xa11aull) * 0x9E3779B1ull);
  // Xorshift can never leave state 0.
  return state == 0 ? 1u : state;
}

Animals Animals::starters(uint64_t seed) {
  Animals out;
  const int32_t ground = std::clamp(voxel::worldgen::surface_height(seed, 8, 8), 97, 232);
  const float y = static_cast<float>(ground + 1);
  out.animals.push_back(Animal::from_spawn({11.5f, y, 4.5f, CHICKEN, 0.7f}));
  out.animals.push_back(Animal::from_spawn({13.5f, y, 6.5f, BUNNY, 2.4f}));
  out.animals.push_back(Animal::from_spawn({12.5f, y, 5.5f, SHEEP, 4.0f}));
  for (const voxel::structures::AnimalSpawn& spawn : voxel::structures::settlement_animal_spawns(seed)) {
    out.animals.push_back(Animal::from_spawn(spawn));
  }
  out.rng = seed_rng(seed);
  return out;
}

void Animals::update(const voxel::world::World& world, float dt) {
  using voxel::rng::next_f32;
  if (animals.empty() || world.chunks.empty()) return;
  for (Animal& animal : animals) {
    const int32_t fx = base::num::floor_i32(animal.position[0]);
    const int32_t fz = base::num::floor_i32(animal.position[2]);
    // The shift rounds down for negative cells: -1 >> 4 is column -1, where -1 / 16 would give 0.
    // Skipping here, before the timers, also means a frozen animal uses no random draws.
    if (!world.is_loaded(fx >> 4, fz >> 4)) continue;  // frozen until its column streams in

    const KindInfo& info = kind_info(animal.kind);
    animal.react_timer = std::max(animal.react_timer - dt, 0.0f);
    animal.action_timer -= dt;
    float speed = 0.0f;
    if (animal.action_timer <= 0.0f) {
      // A walk takes three draws (choice, yaw, duration) and an idle two; changing their number or
      // order shifts the sequence for the animals after it.
      animal.walking = next_f32(rng) < 0.6f;
      if (animal.walking) {
        animal.yaw = next_f32(rng) * (2.0f * std::numbers::pi_v<float>);
        animal.action_timer = 1.0f + 2.5f * next_f32(rng);
        speed = info.walk_speed;
      } else {
        animal.action_timer = 0.8f + 2.0f * next_f32(rng);
      }
    } else if (animal.walking) {
      speed = info.walk_speed;
    }

    animal.velocity[0] = std::cos(animal.yaw) * speed;
    animal.velocity[2] = std::sin(animal.yaw) * speed;
    // Gravity applies on the ground too: the small push into the floor is what makes move_aabb set
    // on_ground again each step.
    animal.velocity[1] = std::max(animal.velocity[1] - physics::GRAVITY * dt, -MAX_FALL);
    // Here on_ground is still the previous move's result, and the hop replaces the fall speed just
    // computed.
    if (animal.kind == BUNNY && animal.walking && animal.on_ground) animal.velocity[1] = BUNNY_HOP;

    move_aabb(world, animal.position, animal.velocity, animal.on_ground, info.half_width, info.height, dt);

    const float moved = std::hypot(animal.velocity[0], animal.velocity[2]);
    // A sheep heading straight into a wall is left with speed 0 and chooses again next update; at
    // a slant the free axis keeps its speed, so it slides along.
    if (moved < STUCK_SPEED && animal.walking) animal.action_timer = 0.0f;
    animal.walk_phase += moved * dt * WALK_PHASE_RATE;
  }
}

std::optional<float> ray_box_entry(Vec3 origin, Vec3 dir, Vec3 min, Vec3 max) {
  // Starting at 0 gives 0 for an origin inside the box and rejects boxes behind it, whose exit is
  // negative.
  float t_enter = 0.0f;
  float t_exit = std::numeric_limits<float>::infinity();
  for (size_t axis = 0; axis < 3; ++axis) {
    // Dividing by a near-zero component could give infinity or NaN; such a ray stays inside this
    // slab or outside it for its whole length.
    if (std::fabs(dir[axis]) < 1e-8f) {
      if (origin[axis] < min[axis] || origin[axis] > max[axis]) return std::nullopt;
      continue;
    }
    const float t1 = (min[axis] - origin[axis]) / dir[axis];
    const float t2 = (max[axis] - origin[axis]) / dir[axis];
    // With a negative direction t1 is the far face, hence min and max. Results are in multiples of
    // dir's length, so they are distances only for a unit dir.
    t_enter = std::max(t_enter, std::min(t1, t2));
    t_exit = std::min(t_exit, std::max(t1, t2));
    if (t_enter > t_exit) return std::nullopt;
  }
  // A NaN anywhere leaves the comparisons above false; such a ray hits nothing.
  if (!(t_enter <= t_exit)) return std::nullopt;
  return t_enter;
}

bool ray_aabb(Vec3 origin, Vec3 dir, Vec3 min, Vec3 max) {
  return ray_box_entry(origin, dir, min, max).has_value();
}

std::optional<float> feet_box_entry(Vec3 origin, Vec3 dir, Vec3 feet, float half_width, float height) {
  return ray_box_entry(origin, dir, {feet[0] - half_width, feet[1], feet[2] - half_width},
                       {feet[0] + half_width, feet[1] + height, feet[2] + half_width});
}

std::optional<std::pair<size_t, float>> Animals::ray_pick(Vec3 origin, Vec3 dir, float max) const {
  std::optional<std::pair<size_t, float>> best;
  for (size_t i = 0; i < animals.size(); ++i) {
    const KindInfo& info = kind_info(animals[i].kind);
    std::optional<float> t = feet_box_entry(origin, dir, animals[i].position, info.half_width, info.height);
    if (!t || !(*t <= max)) continue;
    // On equal distances the lower index stays.
    if (!best || *t < best->second) best = std::pair{i, *t};
  }
  return best;
}

void move_aabb(const voxel::world::World& world, Vec3& position, Vec3& velocity, bool& on_ground,
               float half_width, float height, float dt) {
  on_ground = false;
  // The cell walk spans the box; a box with no finite size would walk the whole range.
  if (!(half_width >= 0.0f && half_width <= 16.0f && height >= 0.0f && height <= 256.0f)) return;
  for (size_t axis = 0; axis < 3; ++axis) {
    const float delta = velocity[axis] * dt;
    if (delta == 0.0f) continue;
    // Starts from the position earlier axes settled on, so a blocked x still lets z move.
    Vec3 candidate = position;
    candidate[axis] += delta;
    if (!box_hits(world, candidate, half_width, height)) {
      position = candidate;
      continue;
    }
    const float c = candidate[axis];
    if (axis == 1) {
      if (delta > 0.0f) {
        position[1] = std::floor(c + height) - height - SKIN;
      } else {
        // Feet aimed at 97.6 in solid cell 97 land on 98.0. No SKIN is needed, since 98.0 already
        // floors to cell 98.
        position[1] = std::floor(c) + 1.0f;
        on_ground = true;
      }
    } else if (delta > 0.0f) {
      // With half width 0.3 and a target of 11.8, the face would reach 12.1; the centre stops at
      // 11.699, its face at 11.999, still in cell 11. Without SKIN the face at 12.0 would count as
      // inside the wall.
      position[axis] = std::floor(c + half_width) - half_width - SKIN;
    } else {
      position[axis] = std::floor(c - half_width) + 1.0f + half_width + SKIN;
    }
    velocity[axis] = 0.0f;
  }
}

}  // namespace game::animals
