/*
 * Runs the monsters through spawning, chasing, attacking, being hit and being removed, on small
 * worlds built for each test. One update call takes the world, the player's position, whether it
 * is night, whether monsters are enabled and the time step, and returns the events of that frame.
 * Random choices come from one generator state inside the monsters object, so the tests replay the
 * same draws alongside or check that the state did not move. Many tests set the spawn timer
 * themselves: 0 forces an attempt, a large value keeps newcomers out.
 */
#include "game/monsters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/rng.hpp"
#include "voxel/world.hpp"
#include "world_fixture.hpp"

namespace {

using game::monsters::Monster;
using game::monsters::MonsterEvent;
using game::monsters::Monsters;
using game::monsters::Vec3;
using voxel::world::World;
namespace block = voxel::block;

using game::world_fixture::FRAME;
using game::world_fixture::load_columns;
using game::world_fixture::TWO_PI;
using voxel::rng::Rng;

// Far from the home: columns 10..14 on both axes loaded, a stone floor at y 50 (top 51),
// all dark. The player stands in the middle, so every spawn candidate lands on it.
constexpr Vec3 PLAYER{200.5f, 51.0f, 200.5f};

// The loaded columns cover blocks 160 to 239. Spawn points lie at most 22 blocks from the player
// at 200.5, so they stay between 178.5 and 222.5, well inside the floor.
World arena() {
  World world(7);
  load_columns(world, 10, 14, 10, 14);
  game::world_fixture::fill_layer(world, 50, 160, 240, 160, 240, block::STONE);
  return world;
}

// A whole layer of the arena.
void fill_layer(World& world, int32_t y, uint8_t id) { game::world_fixture::fill_layer(world, y, 160, 240, 160, 240, id); }

// Writes the light byte straight into each loaded chunk and changes no block. The low four bits
// are block light and the high four sky light, so 0x04 is block light 4 and 0xF0 is full sky
// light.
void set_light_layer(World& world, int32_t y, uint8_t light) {
  for (auto& [pos, chunk] : world.chunks) {
    for (int32_t lx = 0; lx < 16; ++lx) {
      for (int32_t lz = 0; lz < 16; ++lz) chunk.light[voxel::chunk::cell_index(lx, y, lz)] = light;
    }
  }
}

// Monsters due to try a spawn on the next update; stepping with dt 0 leaves a new
// monster where it appeared.
Monsters due(uint32_t state) {
  Monsters m;
  m.rng = state;
  m.spawn_timer = 0.0f;
  return m;
}

// Gives the kind's full health and leaves the other fields at their defaults. Tests that need a
// monster standing from the first frame set on_ground themselves.
Monster at(uint8_t kind, Vec3 feet) {
  Monster m;
  m.kind = kind;
  m.position = feet;
  m.health = game::monsters::kind_info(kind).health;
  return m;
}

// The product is taken in 64 bits and cut to its low 32. Seed 0x5EED cancels itself in the xor and
// would give 0, which is why that state is replaced by 1.
TEST(Monsters, NewSeedsItsGenerator) {
  for (uint64_t seed : {0ull, 1ull, 20260826ull, 0xFFFFFFFFFFFFFFFFull}) {
    Monsters m(seed);
    EXPECT_TRUE(m.monsters.empty());
    EXPECT_EQ(m.spawn_timer, 3.0f);
    EXPECT_EQ(m.rng, static_cast<uint32_t>((seed ^ 0x5EED) * 0x9E3779B1ull));
  }
  EXPECT_EQ(Monsters(0x5EED).rng, 1u) << "the dead state 0 becomes 1";
}

TEST(Monsters, DaybreakAndPeaceRemoveEveryone) {
  World world = arena();
  // The three combinations in which monsters may not exist; only night with monsters enabled keeps
  // them.
  for (auto [night, enabled] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
    Monsters m(3);
    m.spawn_timer = 1.25f;
    m.monsters = {at(game::monsters::ZOMBIE, {190, 51, 190}), at(game::monsters::SPIDER, {191, 52, 190}),
                  at(game::monsters::GOBLIN, {192, 53, 190})};
    const uint32_t rng = m.rng;
    std::vector<MonsterEvent> events = m.update(world, PLAYER, night, enabled, FRAME);
    ASSERT_EQ(events.size(), 3u);
    // Removal events are placed above the feet by an amount that depends on the kind, so the three
    // different heights also show that events keep the list's order.
    const float middle[] = {51 + 1.14f, 52 + 0.42f, 53 + 0.72f};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(events[i].kind, game::monsters::EVENT_GONE);
      EXPECT_EQ(events[i].position, (Vec3{190.0f + static_cast<float>(i), middle[i], 190}));
    }
    EXPECT_TRUE(m.monsters.empty());
    EXPECT_EQ(m.spawn_timer, 1.25f) << "the timer waits for the night";
    EXPECT_EQ(m.rng, rng);
    // A second update has nobody left to report.
    EXPECT_TRUE(m.update(world, PLAYER, night, enabled, FRAME).empty());
  }
}

// An attempt is made once the timer has run down to 0, not only below it: three steps of 1.0 use
// up 3.0, then 2.0 + 0.5 uses up 2.5. These values are exact in binary, so the timer can be
// compared without a tolerance.
TEST(Monsters, FirstAttemptAfterThreeSecondsThenEveryTwoAndAHalf) {
  World world = arena();
  Monsters m(11);
  const uint32_t start = m.rng;
  m.update(world, PLAYER, true, true, 1.0f);
  m.update(world, PLAYER, true, true, 1.0f);
  EXPECT_TRUE(m.monsters.empty());
  EXPECT_EQ(m.rng, start) << "no draws before the first attempt";
  m.update(world, PLAYER, true, true, 1.0f);
  EXPECT_EQ(m.monsters.size(), 1u);
  EXPECT_EQ(m.spawn_timer, 2.5f);
  m.update(world, PLAYER, true, true, 2.0f);
  EXPECT_EQ(m.monsters.size(), 1u);
  m.update(world, PLAYER, true, true, 0.5f);
  EXPECT_EQ(m.monsters.size(), 2u);
}

TEST(Monsters, SpawnsOnTheRingWithDrawsInOrder) {
  World world = arena();
  std::set<uint8_t> kinds;
  for (uint32_t state = 1; state < 400; state += 7) {
    // The multiplication spreads the small counter over all 32 bits, and setting the lowest bit
    // rules out state 0.
    Monsters m = due(state * 2654435761u | 1u);
    // A second generator with the same state repeats the draws in the order update must make them:
    // angle, distance, kind, yaw. Swapping two of them in update would break the exact comparisons
    // below.
    Rng expect{m.rng};
    const float angle = expect.next_f32() * TWO_PI;
    const float distance = 13.0f + 9.0f * expect.next_f32();
    const uint8_t kind = static_cast<uint8_t>(expect.next_u32() % 3);
    expect.next_f32();  // the spawn yaw, overwritten by the chase in the same frame

    EXPECT_TRUE(m.update(world, PLAYER, true, true, 0.0f).empty());
    ASSERT_EQ(m.monsters.size(), 1u) << "state " << state;
    const Monster& got = m.monsters[0];
    EXPECT_EQ(got.position[0], PLAYER[0] + distance * std::cos(angle));
    EXPECT_EQ(got.position[1], 51.0f) << "standing on the floor";
    EXPECT_EQ(got.position[2], PLAYER[2] + distance * std::sin(angle));
    const float ring = std::hypot(got.position[0] - PLAYER[0], got.position[2] - PLAYER[2]);
    // The distance is 13 + 9 * f with f from 0 up to 1. The small margin covers float rounding,
    // since the offset is recovered from coordinates near 200.
    EXPECT_GE(ring, 13.0f - 1e-3f);
    EXPECT_LE(ring, 22.0f + 1e-3f);
    EXPECT_EQ(got.kind, kind);
    EXPECT_EQ(got.health, kind == game::monsters::ZOMBIE ? 4.0f : 3.0f);
    EXPECT_EQ(got.attack_cooldown, 0.0f);
    EXPECT_EQ(got.hurt_timer, 0.0f);
    EXPECT_EQ(m.rng, expect.state) << "four draws for a spawn";
    EXPECT_EQ(m.spawn_timer, 2.5f);
    kinds.insert(got.kind);
  }
  // Shows that the states tried above did produce each of the three kinds.
  EXPECT_EQ(kinds.size(), 3u);
}

TEST(Monsters, AtMostSix) {
  World world = arena();
  Monsters m(5);
  // They stand more than 30 blocks from the player, too far to wander or attack, so only the spawn
  // logic could move the generator.
  for (int i = 0; i < 6; ++i) m.monsters.push_back(at(game::monsters::SPIDER, {170.5f + i, 51.0f, 170.5f}));
  const uint32_t rng = m.rng;
  for (int i = 0; i < 5; ++i) m.update(world, PLAYER, true, true, 1.0f);
  EXPECT_EQ(m.monsters.size(), 6u);
  EXPECT_EQ(m.spawn_timer, -2.0f) << "the timer keeps running down while full";
  EXPECT_EQ(m.rng, rng);
  m.monsters.pop_back();
  m.update(world, PLAYER, true, true, 0.0f);
  // The timer is set to 2.5 and not increased by it, as -2.0 + 2.5 would leave 0.5. Time spent at
  // the limit therefore does not build up a burst of spawns.
  EXPECT_EQ(m.spawn_timer, 2.5f) << "the first frame with room attempts";
  EXPECT_NE(m.rng, rng);
}

// A spawn needs the floor, three free cells above it at y 51 to 53, and block light below 4. The
// players at y 82 and 83 mark the end of the downward search for ground. Light is an int here so
// that -1 can mean the cells are left as they are.
TEST(Monsters, RefusedSpawnsStillRestartTheTimer) {
  struct Case {
    const char* what;
    Vec3 player;
    int32_t layer_y;  // a layer of layer_block over the floor, when layer_block is not air
    uint8_t layer_block;
    int light;  // the light byte of the cells at y 51, when not negative
    bool spawns;
  } cases[] = {
      {"plain dark floor", PLAYER, 0, block::AIR, -1, true},
      {"inside the home circle", {4.5f, 51, 5.5f}, 0, block::AIR, -1, false},
      {"water over the floor", PLAYER, 51, block::WATER, -1, false},
      {"flowers over the floor", PLAYER, 51, block::RED_FLOWER, -1, false},
      {"a torch two cells up", PLAYER, 52, block::TORCH, -1, false},
      {"tall grass in the third cell", PLAYER, 53, block::GRASS_TUFT, -1, false},
      {"a fourth cell need not be free", PLAYER, 54, block::TORCH, -1, true},
      {"block light 4", PLAYER, 0, block::AIR, 0x04, false},
      {"block light 3", PLAYER, 0, block::AIR, 0x03, true},
      {"full sky light is not looked at", PLAYER, 0, block::AIR, 0xF0, true},
      {"ground 40 below the scan start", {200.5f, 82.0f, 200.5f}, 0, block::AIR, -1, true},
      {"ground 41 below the scan start", {200.5f, 83.0f, 200.5f}, 0, block::AIR, -1, false},
      {"above the world", {200.5f, 1e30f, 200.5f}, 0, block::AIR, -1, false},
  };
  for (const Case& c : cases) {
    World world = arena();
    if (c.layer_block != block::AIR) fill_layer(world, c.layer_y, c.layer_block);
    if (c.light >= 0) set_light_layer(world, 51, static_cast<uint8_t>(c.light));
    // The same state in each case puts the candidate at the same offset from the player, so a
    // different result comes from the case's own terrain, light or player position.
    Monsters m = due(0x12345678u);
    // Angle and distance are drawn before the place is judged; kind and yaw only once it is
    // accepted. A refusal therefore advances the generator by exactly two.
    Rng two{m.rng};
    two.next_u32();
    two.next_u32();
    m.update(world, c.player, true, true, 0.0f);
    EXPECT_EQ(m.monsters.size(), c.spawns ? 1u : 0u) << c.what;
    EXPECT_EQ(m.spawn_timer, 2.5f) << c.what;
    if (!c.spawns) {
      EXPECT_EQ(m.rng, two.state) << c.what << ": a refused attempt draws twice";
    }
  }
}

TEST(Monsters, SpawnPointsKeepAwayFromHome) {
  // The player just outside the home: candidates on the near side are refused, the far
  // side ones stand, and none is ever within 26 blocks of the home.
  World world(7);
  load_columns(world, -1, 5, -4, 4);
  game::world_fixture::fill_layer(world, 50, -16, 96, -64, 80, block::STONE);
  // The player stands 40 blocks east of the home's middle at 4.5, 5.5. With a reach of 22,
  // candidates come as close as 18 blocks to it, inside the 26 that must stay clear, and as far as
  // 62.
  const Vec3 player{4.5f + 40.0f, 51.0f, 5.5f};
  int spawned = 0, refused = 0;
  for (uint32_t state = 1; state < 300; ++state) {
    Monsters m = due(state * 2654435761u | 1u);
    m.update(world, player, true, true, 0.0f);
    if (m.monsters.empty()) {
      ++refused;
      continue;
    }
    ++spawned;
    const Monster& got = m.monsters[0];
    EXPECT_GE(std::hypot(got.position[0] - 4.5f, got.position[2] - 5.5f), 26.0f);
  }
  // Both outcomes must occur, or the distance check above would have proved nothing.
  EXPECT_GT(spawned, 0);
  EXPECT_GT(refused, 0);
}

TEST(Monsters, AttackCadence) {
  World world = arena();
  Monsters m;
  m.spawn_timer = 1000.0f;
  // 1.39 blocks away is within reach, and the 1.41 used at the end of this test is not, which
  // places the limit at about 1.4.
  Monster zombie = at(game::monsters::ZOMBIE, {PLAYER[0] - 1.39f, 51.0f, PLAYER[2]});
  zombie.on_ground = true;
  m.monsters = {zombie};
  std::vector<int> attack_frames;
  for (int frame = 0; frame < 300; ++frame) {
    for (const MonsterEvent& e : m.update(world, PLAYER, true, true, FRAME)) {
      EXPECT_EQ(e.kind, game::monsters::EVENT_ATTACK);
      EXPECT_EQ(e.position, m.monsters[0].position) << "at the monster after its move";
      attack_frames.push_back(frame);
    }
  }
  ASSERT_EQ(attack_frames.size(), 4u) << "at once, then every 1.6 s";
  EXPECT_EQ(attack_frames[0], 0);
  for (size_t i = 1; i < attack_frames.size(); ++i) {
    // 1.6 seconds are 96 frames, so 300 frames hold attacks near 0, 96, 192 and 288. One frame of
    // slack covers rounding in the summed time steps.
    EXPECT_NEAR(attack_frames[i] - attack_frames[i - 1], 96, 1);
  }

  Monsters out_of_reach;
  out_of_reach.spawn_timer = 1000.0f;
  out_of_reach.monsters = {at(game::monsters::ZOMBIE, {PLAYER[0] - 1.41f, 51.0f, PLAYER[2]})};
  EXPECT_TRUE(out_of_reach.update(world, PLAYER, true, true, FRAME).empty());
}

TEST(Monsters, ChaseJumpAndStandStill) {
  World world = arena();
  world.set_block(206, 51, 200, block::STONE);  // a one-block step in the chaser's way
  Monsters m;
  m.spawn_timer = 1000.0f;
  Monster zombie = at(game::monsters::ZOMBIE, {205.5f, 51.0f, 200.5f});
  zombie.on_ground = true;
  Monster spider = at(game::monsters::SPIDER, {195.5f, 51.0f, 200.5f});
  spider.on_ground = true;
  Monster far = at(game::monsters::GOBLIN, {230.5f, 60.0f, 200.5f});  // 30 blocks away, in the air
  m.monsters = {zombie, spider, far};
  // Along x the zombie is 5 blocks from this player, the spider 15 and the goblin 20, so only the
  // goblin lies beyond the 18 block limit for moving.
  const Vec3 player{210.5f, 51.0f, 200.5f};
  m.update(world, player, true, true, FRAME);

  // Gravity already acts in the frame of the jump, so the speed left is 7.0 less one frame's pull
  // of 24.
  EXPECT_FLOAT_EQ(m.monsters[0].velocity[1], 7.0f - 24.0f * FRAME) << "jumps at the step";
  EXPECT_GT(m.monsters[0].position[1], 51.0f);
  EXPECT_FLOAT_EQ(m.monsters[1].velocity[0], 1.7f) << "chases along +x at spider speed";
  EXPECT_EQ(m.monsters[1].velocity[1], 0.0f) << "no step, no jump";
  EXPECT_FLOAT_EQ(m.monsters[1].yaw, 0.0f);
  EXPECT_GT(m.monsters[1].walk_phase, 0.0f);
  EXPECT_EQ(m.monsters[2].velocity[0], 0.0f);
  EXPECT_EQ(m.monsters[2].velocity[2], 0.0f);
  EXPECT_EQ(m.monsters[2].position[0], 230.5f) << "beyond 18 blocks it does not wander";
  EXPECT_LT(m.monsters[2].position[1], 60.0f) << "but it still falls";
  EXPECT_EQ(m.monsters[2].walk_phase, 0.0f);
}

// The blow pushes away from the player at 5.0 along the ground and 3.5 upward. From an offset of 3
// and 4 the length is 5, giving the shares 0.6 and 0.8. Directly overhead that length is 0, and
// the push must be left out instead of dividing by it.
TEST(Monsters, HitKnocksBackAndKills) {
  Monsters m;
  m.monsters = {at(game::monsters::ZOMBIE, {10, 5, 10}), at(game::monsters::SPIDER, {20, 5, 20}),
                at(game::monsters::GOBLIN, {30, 5, 30})};
  const Vec3 player{7, 5, 6};  // 3 west and 4 north of the zombie

  EXPECT_FALSE(m.hit(0, 1.5f, player));
  EXPECT_EQ(m.monsters[0].health, 2.5f);
  EXPECT_EQ(m.monsters[0].hurt_timer, 0.25f);
  EXPECT_FLOAT_EQ(m.monsters[0].velocity[0], 5.0f * 0.6f);
  EXPECT_FLOAT_EQ(m.monsters[0].velocity[1], 3.5f);
  EXPECT_FLOAT_EQ(m.monsters[0].velocity[2], 5.0f * 0.8f);

  // Struck from straight above: no horizontal push.
  EXPECT_FALSE(m.hit(2, 1.0f, {30, 9, 30}));
  EXPECT_EQ(m.monsters[2].velocity[0], 0.0f);
  EXPECT_EQ(m.monsters[2].velocity[2], 0.0f);

  // The spider has 3.0 health, so a blow that brings it to exactly 0 kills. Removal keeps the
  // order, and the goblin moves from index 2 to 1; an index held across a kill may thus name
  // another monster or none.
  std::optional<MonsterEvent> gone = m.hit(1, 3.0f, player);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->kind, game::monsters::EVENT_GONE);
  EXPECT_EQ(gone->position, (Vec3{20, 5 + 0.42f, 20}));
  ASSERT_EQ(m.monsters.size(), 2u);
  EXPECT_EQ(m.monsters[0].kind, game::monsters::ZOMBIE);
  EXPECT_EQ(m.monsters[1].kind, game::monsters::GOBLIN);

  // Stale or nonsense blows change nothing.
  const std::vector<Monster> before = m.monsters;
  EXPECT_FALSE(m.hit(2, 100.0f, player));
  EXPECT_FALSE(m.hit(static_cast<size_t>(-1), 100.0f, player));
  EXPECT_FALSE(m.hit(0, std::numeric_limits<float>::quiet_NaN(), player));
  ASSERT_EQ(m.monsters.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // Comparing the raw bytes covers the whole monster, including timers and velocity that a
    // refused blow might have touched.
    EXPECT_EQ(std::memcmp(&m.monsters[i], &before[i], sizeof(Monster)), 0) << i;
  }
}

// The nearest monster wins, whatever its place in the list: the zombie is second but closer. The
// distance runs to its side, 2 - 0.3 = 1.7, so a ray of length 1.6 falls short.
TEST(Monsters, RayPick) {
  Monsters m;
  EXPECT_FALSE(m.ray_pick({0, 1, 0}, {1, 0, 0}, 3.5f));
  m.monsters = {at(game::monsters::SPIDER, {3, 0, 0}), at(game::monsters::ZOMBIE, {2, 0, 0})};
  auto hit = m.ray_pick({0, 0.5f, 0}, {1, 0, 0}, 3.5f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->first, 1u);
  EXPECT_NEAR(hit->second, 1.7f, 1e-5f);
  hit = m.ray_pick({0, 1.5f, 0}, {1, 0, 0}, 3.5f);  // over the spider, into the zombie
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->first, 1u);
  EXPECT_FALSE(m.ray_pick({0, 0.5f, 0}, {1, 0, 0}, 1.6f));
}

TEST(Monsters, NonFinitePlayerPositionsFinish) {
  World world = arena();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // -3e9 is finite but below what an int32_t can hold, so it tests the conversion to block
  // coordinates apart from the NaN and infinity cases.
  for (Vec3 player : {Vec3{nan, nan, nan}, Vec3{inf, inf, inf}, Vec3{-inf, -inf, -inf}, Vec3{200.5f, -3e9f, 200.5f}}) {
    Monsters m = due(99);
    m.monsters = {at(game::monsters::ZOMBIE, {200.5f, 51.0f, 200.5f})};
    for (int i = 0; i < 10; ++i) m.update(world, player, true, true, 1.0f);
    // The player is back at a normal place here and the time step is NaN, which must not leak into
    // positions, speeds or health either.
    m.update(world, PLAYER, true, true, nan);
    for (const auto& monster : m.monsters) {
      for (float v : {monster.position[0], monster.position[1], monster.position[2], monster.velocity[0],
                      monster.velocity[1], monster.velocity[2], monster.yaw, monster.walk_phase, monster.health}) {
        EXPECT_TRUE(std::isfinite(v)) << "a monster's state after a player at " << player[0] << ", " << player[1];
      }
    }
  }
}

}  // namespace
