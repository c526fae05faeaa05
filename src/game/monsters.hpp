// The hostile creatures (zombies, spiders, goblins): at night in adventure worlds they
// spawn one at a time on dark ground 13 to 22 blocks around the player, chase the player
// within 18 blocks and strike at close range; by day or in peaceful worlds they all
// vanish. What happened comes back as events for the frame to turn into damage, sound and
// particles. Never saved. Event-loop thread only; positions are feet points in blocks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace voxel::world {
struct World;
}

namespace game::monsters {

using Vec3 = std::array<float, 3>;

constexpr uint8_t ZOMBIE = 0, SPIDER = 1, GOBLIN = 2;

struct KindInfo {
  float chase_speed;   // blocks per second
  float half_width;
  float height;
  float health;        // at spawn
  float event_height;  // above the feet: the middle of the body, where effects go
};
inline constexpr std::array<KindInfo, 3> KINDS = {{
    {1.2f, 0.3f, 1.9f, 4.0f, 1.14f},   // zombie
    {1.7f, 0.45f, 0.7f, 3.0f, 0.42f},  // spider
    {1.5f, 0.25f, 1.2f, 3.0f, 0.72f},  // goblin
}};
// Any kind byte above the last reads as a goblin.
constexpr const KindInfo& kind_info(uint8_t kind) { return KINDS[kind < KINDS.size() ? kind : GOBLIN]; }

constexpr size_t MAX_MONSTERS = 6;
constexpr float SPAWN_INTERVAL = 2.5f;   // seconds between spawn attempts
constexpr float FIRST_SPAWN = 3.0f;      // seconds before the first attempt
constexpr float SPAWN_MIN_DISTANCE = 13.0f;
constexpr float SPAWN_DISTANCE_SPREAD = 9.0f;  // so 13 to 22 blocks from the player
constexpr float HOME_X = 4.5f, HOME_Z = 5.5f;
constexpr float HOME_RADIUS = 26.0f;     // the home stays safe
constexpr float CHASE_RANGE = 18.0f;
constexpr float ATTACK_RANGE = 1.4f;
constexpr float ATTACK_COOLDOWN = 1.6f;
constexpr float HURT_TIME = 0.25f;

// kind 0: gone (vanished or killed), at the middle of its body; kind 1: struck the
// player, at its feet.
struct MonsterEvent {
  uint32_t kind = 0;
  Vec3 position{};
};
constexpr uint32_t EVENT_GONE = 0, EVENT_ATTACK = 1;

struct Monster {
  Vec3 position{};  // feet point
  Vec3 velocity{};  // blocks per second
  float yaw = 0.0f; // faces (cos yaw, 0, sin yaw)
  float walk_phase = 0.0f;
  float health = 3.0f;
  float attack_cooldown = 0.0f;  // seconds until the next blow may land
  float hurt_timer = 0.0f;       // 0.25 after a hit, counts down
  uint8_t kind = ZOMBIE;         // 0 zombie, 1 spider, 2 goblin (call sound = kind + 9)
  bool on_ground = false;
};

struct Monsters {
  std::vector<Monster> monsters;
  uint32_t rng = 1;  // xorshift32 state, never 0
  float spawn_timer = FIRST_SPAWN;

  Monsters() = default;
  // No monsters, the generator seeded from the world seed, the first attempt in 3 s.
  explicit Monsters(uint64_t seed);

  // night: the sun is below 0.06; enabled: an adventure world.
  std::vector<MonsterEvent> update(const voxel::world::World& world, Vec3 player_feet, bool night, bool enabled,
                                   float dt);
  // The player's blow on the monster at index: damage, the hurt flash and knockback away
  // from the player. A killing blow removes it and reports where it fell; an index that
  // is no longer in the list does nothing.
  std::optional<MonsterEvent> hit(size_t index, float damage, Vec3 player_feet);
  // The nearest monster whose box the ray enters within max: index and entry distance.
  std::optional<std::pair<size_t, float>> ray_pick(Vec3 origin, Vec3 dir, float max) const;

 private:
  void try_spawn(const voxel::world::World& world, Vec3 player_feet);
};

}  // namespace game::monsters
