/*
 * Runs the monsters of the night: update spawns them around the player, steers and moves them, and
 * reports attacks and disappearances as events for the caller to act on. ray_pick finds the
 * monster a ray meets first and returns its index, which hit takes to apply a blow. Such an index
 * holds only until the list changes, since update can clear or extend the list and hit erases from
 * it. The random state and the spawn timer carry over from one update to the next.
 */
#include "game/monsters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/num.hpp"
#include "game/animals.hpp"
#include "game/physics.hpp"
#include "voxel/block.hpp"
#include "voxel/rng.hpp"
#include "voxel/vec.hpp"
#include "voxel/world.hpp"

namespace game::monsters {

namespace {

constexpr float MAX_FALL = 30.0f;
constexpr float JUMP_SPEED = 7.0f;
constexpr float STEP_PROBE = 0.6f;    // how far ahead a chaser looks for a step to jump
constexpr float STEP_PROBE_Y = 0.4f;
constexpr float WALK_PHASE_RATE = 5.0f;
constexpr float KNOCKBACK = 5.0f;
constexpr float KNOCKBACK_UP = 3.5f;
constexpr int32_t SCAN_START_ABOVE = 8;  // the ground scan starts this far above the player
constexpr int32_t SCAN_DEPTH = 40;
constexpr int32_t SCAN_FLOOR = 3;
constexpr uint8_t DARK_ENOUGH = 4;       // block light below this lets monsters spawn

// Cells outside the world or not readable count as not solid, so a chaser does not jump at them
// and a spawn finds no ground there. The range check comes before the casts, as `y` may lie
// outside 0..255.
bool solid_at(const voxel::world::World& world, int64_t x, int64_t y, int64_t z) {
  if (y < 0 || y > 255) return false;
  std::optional<voxel::block::BlockId> id =
      world.get_block(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
  return id && voxel::block::is_solid(*id);
}

// Cells that cannot be read (above the world, unloaded) count as open air.
bool air_at(const voxel::world::World& world, int32_t x, int64_t y, int32_t z) {
  if (y < 0) return false;
  if (y > 255) return true;
  std::optional<voxel::block::BlockId> id = world.get_block(x, static_cast<int32_t>(y), z);
  return !id || *id == voxel::block::AIR;
}

// A monster's position is at its feet; event_height lifts the reported point up to the body.
Vec3 body_middle(const Monster& monster) {
  return {monster.position[0], monster.position[1] + kind_info(monster.kind).event_height, monster.position[2]};
}

}  // namespace

Monsters::Monsters(uint64_t seed) {
  const uint32_t state = static_cast<uint32_t>((seed ^ 0x5EEDull) * 0x9E3779B1ull);
  // The state never starts at zero: seed 0x5EED makes the product 0, and 1 is used in its place.
  rng = state == 0 ? 1u : state;
}

void Monsters::try_spawn(const voxel::world::World& world, Vec3 player_feet) {
  using voxel::rng::next_f32;
  // The draws come in a fixed order: angle, distance, then kind and yaw only when the place is
  // accepted. Reordering them changes what a given seed produces.
  const float angle = next_f32(rng) * (2.0f * std::numbers::pi_v<float>);
  const float distance = SPAWN_MIN_DISTANCE + SPAWN_DISTANCE_SPREAD * next_f32(rng);
  const float x = player_feet[0] + distance * std::cos(angle);
  const float z = player_feet[2] + distance * std::sin(angle);
  // Written so that a candidate that is not a number is refused too.
  if (!(std::hypot(x - HOME_X, z - HOME_Z) >= HOME_RADIUS)) return;

  // The first solid block from a little above the player downward is the ground. The
  // scan runs in 64 bits so a saturated start cannot overflow.
  const int32_t cx = base::num::floor_i32(x), cz = base::num::floor_i32(z);
  const int64_t y0 = base::num::trunc_i32(player_feet[1] + static_cast<float>(SCAN_START_ABOVE));
  // With the player's feet at 70 the scan runs from 78 down to 38; at 20 it runs from 28 and stops
  // at 3 rather than -12. A start below 4 tests just that one cell.
  const int64_t y_end = y0 < SCAN_FLOOR + 1 ? y0 : std::max<int64_t>(SCAN_FLOOR, y0 - SCAN_DEPTH);
  std::optional<int64_t> ground;
  for (int64_t y = y0; y >= y_end; --y) {
    if (solid_at(world, cx, y, cz)) {
      ground = y;
      break;
    }
  }
  if (!ground) return;
  const int64_t g = *ground;
  // Three cells of air are required above the ground, whatever the kind, because the kind is drawn
  // only afterwards.
  for (int64_t above = 1; above <= 3; ++above) {
    if (!air_at(world, cx, g + above, cz)) return;
  }
  // Only the low four bits are compared, so a value of 4 or more there refuses the place. A cell
  // with no light reading, or one above the world, does not refuse it.
  if (g + 1 <= 255) {
    std::optional<uint8_t> light = world.get_light(cx, static_cast<int32_t>(g + 1), cz);
    if (light && (*light & 15) >= DARK_ENOUGH) return;
  }

  Monster monster;
  monster.kind = static_cast<uint8_t>(voxel::rng::next_u32(rng) % 3);
  monster.yaw = next_f32(rng) * (2.0f * std::numbers::pi_v<float>);
  // The feet go on top of the ground block, one above its own y.
  monster.position = {x, static_cast<float>(g + 1), z};
  monster.health = kind_info(monster.kind).health;
  monsters.push_back(monster);
}

std::vector<MonsterEvent> Monsters::update(const voxel::world::World& world, Vec3 player_feet, bool night,
                                           bool enabled, float dt) {
  std::vector<MonsterEvent> events;
  // By day, or when monsters are disabled, the whole list goes at once with one event per monster.
  // The spawn timer stands still meanwhile.
  if (!(night && enabled)) {
    for (const Monster& monster : monsters) events.push_back({EVENT_GONE, body_middle(monster)});
    monsters.clear();
    return events;
  }

  // A step of no real length moves nothing: it must not turn every monster into NaN.
  if (!std::isfinite(dt)) dt = 0.0f;
  spawn_timer -= dt;
  // The timer keeps falling while the list is full, so a freed place is tried at the next update.
  // It restarts before the attempt, so a refused place also costs a full interval, and a long `dt`
  // still brings only one attempt.
  if (spawn_timer <= 0.0f && monsters.size() < MAX_MONSTERS) {
    spawn_timer = SPAWN_INTERVAL;
    try_spawn(world, player_feet);
  }

  for (Monster& monster : monsters) {
    const KindInfo& info = kind_info(monster.kind);
    // Clamped to exactly 0, which the equality test before an attack depends on.
    monster.attack_cooldown = std::max(monster.attack_cooldown - dt, 0.0f);
    monster.hurt_timer = std::max(monster.hurt_timer - dt, 0.0f);
    const float dx = player_feet[0] - monster.position[0];
    const float dy = player_feet[1] - monster.position[1];
    const float dz = player_feet[2] - monster.position[2];
    // Measured before the move and used for both the chase and the attack, so an attack is judged
    // by where the monster stood at the start of the step.
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);

    if (d < CHASE_RANGE) {
      // Yaw 0 faces +x and grows towards +z, hence cosine for x and sine for z. Height plays no
      // part in the heading, so a chaser runs at full speed even when the player is far above.
      monster.yaw = std::atan2(dz, dx);
      const float c = std::cos(monster.yaw), s = std::sin(monster.yaw);
      monster.velocity[0] = c * info.chase_speed;
      monster.velocity[2] = s * info.chase_speed;
      const int64_t px = base::num::floor_i32(monster.position[0] + STEP_PROBE * c);
      const int64_t py = base::num::floor_i32(monster.position[1] + STEP_PROBE_Y);
      const int64_t pz = base::num::floor_i32(monster.position[2] + STEP_PROBE * s);
      // The probe looks 0.6 ahead and 0.4 above the feet: with feet at 64.0 it tests layer 64, the
      // block that would stop the walk. on_ground still dates from before this step's move, and
      // requiring it prevents a second jump in the air.
      if (monster.on_ground && solid_at(world, px, py, pz)) monster.velocity[1] = JUMP_SPEED;
    } else {
      monster.velocity[0] = 0.0f;
      monster.velocity[2] = 0.0f;
    }
    // Gravity comes after the jump, so a jump loses one step of it at once; falling speed is
    // capped at 30.
    monster.velocity[1] = std::max(monster.velocity[1] - physics::GRAVITY * dt, -MAX_FALL);

    animals::move_aabb(world, monster.position, monster.velocity, monster.on_ground, info.half_width, info.height,
                       dt);
    monster.walk_phase += std::hypot(monster.velocity[0], monster.velocity[2]) * dt * WALK_PHASE_RATE;

    if (d < ATTACK_RANGE && monster.attack_cooldown == 0.0f) {
      // Restarting the cooldown here limits a monster in range to one attack event per
      // ATTACK_COOLDOWN.
      monster.attack_cooldown = ATTACK_COOLDOWN;
      events.push_back({EVENT_ATTACK, monster.position});
    }
  }
  return events;
}

// Returns an event only when the blow kills. An empty result means that the monster survived or
// that the blow was ignored.
std::optional<MonsterEvent> Monsters::hit(size_t index, float damage, Vec3 player_feet) {
  // The index comes from a pick earlier in the frame; a list that changed since, or a
  // blow that is not a number, must not touch anything.
  if (index >= monsters.size() || !std::isfinite(damage)) return std::nullopt;
  Monster& monster = monsters[index];
  monster.health -= damage;
  monster.hurt_timer = HURT_TIME;

  const voxel::vec::Vec3 away = voxel::vec::normalise_or_zero(
      {monster.position[0] - player_feet[0], 0.0f, monster.position[2] - player_feet[2]});
  const float dx = away[0], dz = away[2];
  monster.velocity[0] += KNOCKBACK * dx;
  monster.velocity[2] += KNOCKBACK * dz;
  monster.velocity[1] += KNOCKBACK_UP;

  if (!(monster.health <= 0.0f)) return std::nullopt;
  // Built before the erase, because `monster` refers into the vector and would then name the next
  // element or none. Erasing also moves later monsters down by one index.
  MonsterEvent gone{EVENT_GONE, body_middle(monster)};
  monsters.erase(monsters.begin() + static_cast<std::ptrdiff_t>(index));
  return gone;
}

std::optional<std::pair<size_t, float>> Monsters::ray_pick(Vec3 origin, Vec3 dir, float max) const {
  std::optional<std::pair<size_t, float>> best;
  for (size_t i = 0; i < monsters.size(); ++i) {
    const KindInfo& info = kind_info(monsters[i].kind);
    std::optional<float> t =
        animals::feet_box_entry(origin, dir, monsters[i].position, info.half_width, info.height);
    // A hit at exactly `max` counts; the negated test also rejects a distance that is not a
    // number. On equal distances the lower index stays.
    if (!t || !(*t <= max)) continue;
    if (!best || *t < best->second) best = std::pair{i, *t};
  }
  return best;
}

}  // namespace game::monsters
