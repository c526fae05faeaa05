/*
 * Puts hand-made animals on a flat stone floor, steps them with Animals::update and compares the
 * resulting state with numbers worked out here. Movement against blocks is also tested alone
 * through move_aabb, and picking through ray_pick and ray_aabb, without a herd update. The random
 * state lives in the herd, not in the animal, so a test can set it, replay the same draws with its
 * own Rng and see from the final state how many were used. Long action timers keep an animal from
 * making a new decision while something else is measured.
 */
#include "game/animals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/rng.hpp"
#include "voxel/structures_spawns.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"
#include "world_fixture.hpp"

namespace {

using game::animals::Animal;
using game::animals::Animals;
using game::animals::Vec3;
using voxel::world::World;
namespace block = voxel::block;

using game::world_fixture::FRAME;
using game::world_fixture::TWO_PI;
using voxel::rng::Rng;

// Columns cx, cz in 0..n-1 loaded, with a stone floor whose top is at y 10.
World floor_world(int32_t n = 2) {
  World world(1);
  game::world_fixture::load_columns(world, 0, n - 1, 0, n - 1);
  game::world_fixture::fill_layer(world, 9, 0, 16 * n, 0, 16 * n, block::STONE);
  return world;
}

// Fields other than kind and position keep the defaults of Animal; tests then set the timer,
// heading or flags they depend on.
Animal standing(uint8_t kind, Vec3 feet) {
  Animal a;
  a.kind = kind;
  a.position = feet;
  return a;
}

// Field by field: the bytes between the fields are no part of the animal and hold anything.
bool same_animal(const Animal& a, const Animal& b) {
  auto fields = [](const Animal& x) {
    // std::tie makes a tuple of references, so == compares the fields by value. A field missing
    // from this list could change without the frozen-animal test noticing, and a NaN in one would
    // make an animal differ from itself.
    return std::tie(x.position, x.velocity, x.yaw, x.walk_phase, x.action_timer, x.react_timer, x.kind,
                    x.on_ground, x.walking);
  };
  return fields(a) == fields(b);
}

TEST(Animals, FrozenInUnloadedColumns) {
  World world = floor_world(1);  // only column (0, 0)
  Animals herd;
  // A known state, so that a single draw by either animal would show up as a change.
  herd.rng = 12345;
  Animal far = standing(game::animals::SHEEP, {40.5f, 30.0f, 8.5f});  // column (2, 0): not loaded
  far.action_timer = 0.01f;  // would decide anew if stepped
  far.react_timer = 0.5f;
  far.velocity = {0.0f, -3.0f, 0.0f};
  Animal near = standing(game::animals::CHICKEN, {8.5f, 10.0f, 8.5f});
  // Longer than the half second stepped below, so the timer runs down without reaching a decision.
  near.action_timer = 5.0f;
  herd.animals = {far, near};

  for (int frame = 0; frame < 30; ++frame) herd.update(world, FRAME);
  EXPECT_TRUE(same_animal(herd.animals[0], far)) << "timers, velocity and position all stay";
  EXPECT_EQ(herd.rng, 12345u) << "the loaded chicken never decided, the frozen sheep drew nothing";
  EXPECT_LT(herd.animals[1].action_timer, 5.0f);

  // A world with no columns at all steps nothing, not even timers of nearby animals.
  World empty(1);
  Animals alone;
  alone.animals = {near};
  alone.update(empty, 1.0f);
  EXPECT_TRUE(same_animal(alone.animals[0], near));
}

TEST(Animals, StartersAtHomeAndInPens) {
  for (uint64_t seed : {1ull, 20260826ull, 0xDEADBEEFull}) {
    Animals herd = Animals::starters(seed);
    // Feet stand one above the top surface cell, and the surface is clamped to 97..232 first: a
    // height of 60 gives 98, a height of 240 gives 233.
    const float y = static_cast<float>(std::clamp(voxel::worldgen::surface_height(seed, 8, 8), 97, 232) + 1);
    const std::vector<voxel::structures::AnimalSpawn> pens = voxel::structures::settlement_animal_spawns(seed);
    // The three home animals come first and the pens follow from index 3. A wrong size ends the
    // test before the loops below index past the end.
    ASSERT_EQ(herd.animals.size(), 3 + pens.size()) << "seed " << seed;
    if (seed == 20260826) {
      EXPECT_FALSE(pens.empty()) << "the title world has pens near its home";
    }

    struct Home { uint8_t kind; float x, z, yaw; } home[] = {
        {game::animals::CHICKEN, 11.5f, 4.5f, 0.7f},
        {game::animals::BUNNY, 13.5f, 6.5f, 2.4f},
        {game::animals::SHEEP, 12.5f, 5.5f, 4.0f}};
    for (size_t i = 0; i < 3; ++i) {
      const Animal& a = herd.animals[i];
      EXPECT_EQ(a.kind, home[i].kind);
      EXPECT_EQ(a.position, (Vec3{home[i].x, y, home[i].z}));
      EXPECT_EQ(a.yaw, home[i].yaw);
    }
    for (size_t i = 0; i < pens.size(); ++i) {
      const Animal& a = herd.animals[3 + i];
      EXPECT_EQ(a.position, (Vec3{pens[i].x, pens[i].y, pens[i].z}));
      EXPECT_EQ(a.yaw, pens[i].yaw);
      // Kinds above 2 are cut down to 2, the sheep, just as from_spawn does with a saved record.
      EXPECT_EQ(a.kind, std::min<uint8_t>(pens[i].kind, 2));
    }
    for (const Animal& a : herd.animals) {
      EXPECT_EQ(a.velocity, (Vec3{0, 0, 0}));
      EXPECT_EQ(a.walk_phase, 0.0f);
      EXPECT_EQ(a.action_timer, 1.0f);
      EXPECT_EQ(a.react_timer, 0.0f);
      EXPECT_FALSE(a.on_ground);
      EXPECT_FALSE(a.walking);
    }
    // The product is taken in 64 bits and only its low 32 bits are kept, so the high half of the
    // seed has no effect on the state.
    EXPECT_EQ(herd.rng, static_cast<uint32_t>((seed ^ 0xa11a) * 0x9E3779B1ull));
  }
  // A seed whose low bits cancel the salt would give the dead state 0.
  EXPECT_EQ(Animals::seed_rng(0xa11a), 1u);
  // Here the XOR leaves 2^32, and any multiple of that has 32 zero low bits, so the cast gives 0
  // and the state is replaced by 1.
  EXPECT_EQ(Animals::seed_rng(0x100000000ull | 0xa11a), 1u);
}

TEST(Animals, SavedRecordsBecomeRestingAnimals) {
  Animal a = Animal::from_spawn({3.5f, 70.0f, -2.5f, 7, 1.25f});
  EXPECT_EQ(a.kind, game::animals::SHEEP) << "an unknown kind reads as a sheep";
  EXPECT_EQ(a.position, (Vec3{3.5f, 70.0f, -2.5f}));
  EXPECT_EQ(a.action_timer, 1.0f);
  const voxel::structures::AnimalSpawn back = a.to_spawn();
  EXPECT_EQ(back.x, 3.5f);
  EXPECT_EQ(back.y, 70.0f);
  EXPECT_EQ(back.z, -2.5f);
  EXPECT_EQ(back.kind, 2);
  EXPECT_EQ(back.yaw, 1.25f);
}

TEST(Animals, DecisionsDrawInOrder) {
  World world = floor_world();
  // Find states whose first draw walks and whose first draw idles.
  for (bool want_walk : {true, false}) {
    // Tries states upward from 1, each with a fresh Rng, until the first draw falls on the wanted
    // side of 0.6. The herd then starts from that same state, which makes its first decision known
    // in advance.
    uint32_t state = 1;
    while ((Rng{state}.next_f32() < 0.6f) != want_walk) ++state;
    Animals herd;
    herd.rng = state;
    Animal a = standing(game::animals::SHEEP, {8.5f, 10.0f, 8.5f});
    // Less than one frame of 1/60 s, so the timer runs out in the first update and forces a
    // decision.
    a.action_timer = 0.01f;
    herd.animals = {a};
    herd.update(world, FRAME);

    // Replays the herd's stream from the same start. The expectations below have to draw in the
    // order the update does: walk or idle, then the heading for a walker, then the timer.
    Rng expect{state};
    const Animal& got = herd.animals[0];
    EXPECT_EQ(got.walking, expect.next_f32() < 0.6f);
    if (want_walk) {
      EXPECT_FLOAT_EQ(got.yaw, expect.next_f32() * TWO_PI);
      EXPECT_FLOAT_EQ(got.action_timer, 1.0f + 2.5f * expect.next_f32());
      // Whatever the heading, its x and z parts combine to the sheep's walking speed of 0.6.
      EXPECT_NEAR(std::hypot(got.velocity[0], got.velocity[2]), 0.6f, 1e-5f);
    } else {
      EXPECT_FLOAT_EQ(got.action_timer, 0.8f + 2.0f * expect.next_f32());
      EXPECT_EQ(got.velocity[0], 0.0f);
      EXPECT_EQ(got.velocity[2], 0.0f);
    }
    EXPECT_EQ(herd.rng, expect.state) << "walking draws three times, idling twice";
  }
}

TEST(Animals, FallingIsCappedAndLands) {
  World world = floor_world();
  Animals herd;
  Animal a = standing(game::animals::CHICKEN, {8.5f, 200.0f, 8.5f});
  // Keeps the chicken from deciding anew during the fall, so only gravity and the landing are at
  // work.
  a.action_timer = 1000.0f;
  herd.animals = {a};
  // Holds the lowest vertical velocity seen, which is the fastest fall. The exact comparison with
  // -30 works because the velocity is clamped to that value rather than approaching it.
  float slowest = 0.0f;
  // Falling 190 blocks at no more than 30 per second takes at least 380 frames. The limit of 600
  // ends the loop if the animal never lands.
  for (int frame = 0; frame < 600 && !herd.animals[0].on_ground; ++frame) {
    herd.update(world, FRAME);
    slowest = std::min(slowest, herd.animals[0].velocity[1]);
  }
  EXPECT_EQ(slowest, -30.0f);
  EXPECT_TRUE(herd.animals[0].on_ground);
  EXPECT_EQ(herd.animals[0].position[1], 10.0f) << "feet on the top of the floor";
  EXPECT_EQ(herd.animals[0].velocity[1], 0.0f);
}

TEST(Animals, WallsStopOrSlide) {
  World world = floor_world();
  for (int32_t z = 0; z < 32; ++z) world.set_block(12, 10, z, block::STONE);  // a wall at x 12

  Animals herd;
  Animal straight = standing(game::animals::SHEEP, {11.0f, 10.0f, 8.5f});
  straight.walking = true;
  straight.action_timer = 10.0f;
  straight.yaw = 0.0f;  // into the wall
  straight.on_ground = true;
  Animal diagonal = standing(game::animals::SHEEP, {11.0f, 10.0f, 20.5f});
  diagonal.walking = true;
  diagonal.action_timer = 10.0f;
  diagonal.yaw = std::numbers::pi_v<float> / 4.0f;  // +x and +z
  diagonal.on_ground = true;
  herd.animals = {straight, diagonal};

  int stopped_frame = -1;
  // The sheep has 0.7 blocks to go at 0.6 per second, about 70 frames, so 120 leave room.
  for (int frame = 0; frame < 120 && stopped_frame < 0; ++frame) {
    herd.update(world, FRAME);
    // Being blocked zeroes the timer, and the decision itself waits for the next update. The loop
    // has to end at this frame, because one more update could give the sheep a new heading and
    // velocity before they are checked.
    if (herd.animals[0].action_timer == 0.0f) stopped_frame = frame;
  }
  ASSERT_GE(stopped_frame, 0) << "a walker blocked by a wall decides again";
  // The near face of the wall, less half the body width, less a gap of 0.001 that keeps the box
  // from touching the cell: 11.699.
  EXPECT_FLOAT_EQ(herd.animals[0].position[0], 12.0f - 0.3f - 0.001f);
  EXPECT_EQ(herd.animals[0].velocity[0], 0.0f);
  EXPECT_GT(herd.animals[1].position[2], 20.5f + 0.1f) << "the diagonal walker slides along z";
  EXPECT_LE(herd.animals[1].position[0], 12.0f - 0.3f);
}

TEST(Animals, BunniesHopOnlyFromTheGround) {
  World world = floor_world();
  Animals herd;
  Animal bunny = standing(game::animals::BUNNY, {8.5f, 10.0f, 8.5f});
  bunny.walking = true;
  bunny.action_timer = 100.0f;
  bunny.on_ground = true;
  Animal airborne = standing(game::animals::BUNNY, {24.5f, 30.0f, 24.5f});
  airborne.walking = true;
  airborne.action_timer = 100.0f;
  herd.animals = {bunny, airborne};
  herd.update(world, FRAME);
  // The full hop speed is still there after the step, so no gravity is taken off it in the frame
  // of the take-off.
  EXPECT_FLOAT_EQ(herd.animals[0].velocity[1], 4.2f);
  EXPECT_GT(herd.animals[0].position[1], 10.0f);
  EXPECT_LT(herd.animals[1].velocity[1], 0.0f) << "no hop in the air";

  // Over a whole second the walking bunny keeps hopping: it leaves the ground again
  // after every landing.
  int hops = 0;
  bool was_on_ground = false;
  for (int frame = 0; frame < 120; ++frame) {
    herd.update(world, FRAME);
    // A hop is a frame that begins on the ground and ends with nearly the full 4.2 upward.
    // was_on_ground starts out false, so the first frame of the loop cannot count.
    if (was_on_ground && herd.animals[0].velocity[1] > 4.0f) ++hops;
    was_on_ground = herd.animals[0].on_ground;
  }
  EXPECT_GE(hops, 2);
}

TEST(Animals, OverlappingAnimalsPassThroughEachOther) {
  World world = floor_world();
  Animals herd;
  for (int i = 0; i < 2; ++i) {
    Animal a = standing(game::animals::SHEEP, {8.5f, 10.0f, 8.5f});
    a.walking = true;
    a.action_timer = 100.0f;
    // The two start at the same spot and head in opposite directions, +x and -x, so their boxes
    // overlap from the first frame.
    a.yaw = i == 0 ? 0.0f : std::numbers::pi_v<float>;
    herd.animals.push_back(a);
  }
  for (int frame = 0; frame < 30; ++frame) herd.update(world, FRAME);
  // Half a second at 0.6 per second is 0.3 blocks; 0.2 leaves a margin but still fails if the
  // sheep hold each other back.
  EXPECT_GT(herd.animals[0].position[0], 8.5f + 0.2f);
  EXPECT_LT(herd.animals[1].position[0], 8.5f - 0.2f);
}

TEST(MoveAabb, StopsAtFacesOnEveryAxis) {
  World world = floor_world();
  // The cell fills y 12 to 13. A box 0.9 high with its feet at 11.5 reaches 12.4 and so hits the
  // cell sideways, while one walking on the floor passes beneath it.
  world.set_block(5, 12, 5, block::STONE);  // a ceiling cell over (5, 5)
  struct Case {
    Vec3 from, velocity;
    Vec3 to;
    bool on_ground;
    const char* what;
  } cases[] = {
      {{5.5f, 10.5f, 5.5f}, {0, -60, 0}, {5.5f, 10.0f, 5.5f}, true, "lands on the floor"},
      {{5.5f, 10.0f, 5.5f}, {0, 90, 0}, {5.5f, 12.0f - 0.9f - 0.001f, 5.5f}, false, "head against the ceiling"},
      {{8.5f, 10.0f, 8.5f}, {0, 0, 0}, {8.5f, 10.0f, 8.5f}, false, "standing still is not on the ground"},
      {{4.2f, 11.5f, 5.5f}, {60, 0, 0}, {5.0f - 0.3f - 0.001f, 11.5f, 5.5f}, false, "+x into the cell at x 5"},
      {{6.8f, 11.5f, 5.5f}, {-60, 0, 0}, {6.0f + 0.3f + 0.001f, 11.5f, 5.5f}, false, "-x into it"},
      {{5.5f, 11.5f, 4.2f}, {0, 0, 60}, {5.5f, 11.5f, 5.0f - 0.3f - 0.001f}, false, "+z into it"},
  };
  for (const Case& c : cases) {
    // move_aabb changes position and velocity in place, so each row works on copies. A velocity of
    // 60 is one block in this frame: from x 4.2 the box would end with its right side at 5.5,
    // inside the cell that starts at 5.
    Vec3 p = c.from, v = c.velocity;
    // Starts as true so that the rows expecting false prove that the call clears the flag.
    bool on_ground = true;
    game::animals::move_aabb(world, p, v, on_ground, 0.3f, 0.9f, FRAME);
    for (size_t axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(p[axis], c.to[axis]) << c.what << " axis " << axis;
    EXPECT_EQ(on_ground, c.on_ground) << c.what;
  }

  // Unloaded columns and cells outside the world are open.
  Vec3 p{100.5f, 10.0f, 100.5f}, v{0, -60, 0};
  bool on_ground = false;
  game::animals::move_aabb(world, p, v, on_ground, 0.3f, 0.9f, FRAME);
  // The whole step of one block is taken, from 10 to 9, since nothing there stops it.
  EXPECT_FLOAT_EQ(p[1], 9.0f);
  EXPECT_FALSE(on_ground);
}

TEST(MoveAabb, NonFiniteValuesFinish) {
  World world = floor_world();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // No end position is asserted: the test passes when the calls return. 3e9 is finite but outside
  // the int32_t range, so it cannot be cast directly to a cell index.
  for (Vec3 start : {Vec3{inf, 10, 8}, Vec3{nan, nan, nan}, Vec3{-inf, -inf, inf}, Vec3{3e9f, 100, -3e9f}}) {
    Vec3 p = start, v{inf, -inf, nan};
    bool on_ground = false;
    game::animals::move_aabb(world, p, v, on_ground, 0.3f, 0.9f, FRAME);
  }
  // A box without a finite size stays put instead of walking every cell of the range.
  for (float size : {inf, nan, -1.0f}) {
    Vec3 p{8.5f, 10.0f, 8.5f}, v{1, 1, 1};
    // True beforehand, to show that the flag is cleared even when the box is not moved.
    bool on_ground = true;
    game::animals::move_aabb(world, p, v, on_ground, size, size, 1.0f);
    EXPECT_EQ(p, (Vec3{8.5f, 10.0f, 8.5f}));
    EXPECT_FALSE(on_ground);
  }
  Animals herd;
  herd.animals = {standing(game::animals::BUNNY, {8.5f, 10.0f, 8.5f})};
  // The three updates run on the same herd, so the later ones also start from whatever state the
  // earlier ones left.
  herd.update(world, nan);
  herd.update(world, inf);
  herd.update(world, -inf);
}

TEST(Animals, RayPick) {
  Animals herd;
  EXPECT_FALSE(herd.ray_pick({0, 0, 0}, {1, 0, 0}, 100.0f));

  // A chicken box 0.4 wide, a sheep box 0.6 wide, both on the +x line at eye level 0.3.
  herd.animals = {standing(game::animals::CHICKEN, {5.0f, 0.0f, 0.0f}),
                  standing(game::animals::SHEEP, {3.0f, 0.0f, 0.0f}),
                  standing(game::animals::SHEEP, {3.0f, 0.0f, 0.0f})};
  // The distance is that to the face where the ray enters: 3.0 less half the sheep's width is 2.7,
  // and from x 6 the chicken's face at 5.2 is 0.8 away. Both sheep give 2.7, and index 1 is
  // expected over index 2.
  struct Case {
    Vec3 origin, dir;
    float max;
    std::optional<std::pair<size_t, float>> want;
    const char* what;
  } cases[] = {
      {{0, 0.3f, 0}, {1, 0, 0}, 10.0f, std::pair<size_t, float>{1, 2.7f}, "nearest wins, the earlier of a tie"},
      {{0, 0.3f, 0}, {1, 0, 0}, 2.6f, std::nullopt, "entry beyond max"},
      {{0, 0.3f, 0}, {1, 0, 0}, 2.7f, std::pair<size_t, float>{1, 2.7f}, "entry exactly at max"},
      {{3.0f, 0.5f, 0}, {0, 1, 0}, 0.0f, std::pair<size_t, float>{1, 0.0f}, "starting inside"},
      {{0, 0.3f, 1.0f}, {1, 0, 0}, 10.0f, std::nullopt, "parallel ray outside the z slab"},
      {{0, 5.0f, 0}, {1, 0, 0}, 10.0f, std::nullopt, "passes above"},
      {{6.0f, 0.3f, 0}, {-1, 0, 0}, 10.0f, std::pair<size_t, float>{0, 0.8f}, "from the other side"},
  };
  for (const Case& c : cases) {
    auto got = herd.ray_pick(c.origin, c.dir, c.max);
    // Once both sides agree on having a value, the check below skips the rows that expect none.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->first, c.want->first) << c.what;
    EXPECT_NEAR(got->second, c.want->second, 1e-5f) << c.what;
  }
  // The ray has no x or y part, so on those axes it counts only that the origin lies between -1
  // and 1. The opposite direction on the next line leaves the box behind the origin.
  EXPECT_TRUE(game::animals::ray_aabb({0, 0, 0}, {0, 0, -1}, {-1, -1, -50}, {1, 1, -40}));
  EXPECT_FALSE(game::animals::ray_aabb({0, 0, 0}, {0, 0, 1}, {-1, -1, -50}, {1, 1, -40}));
}

}  // namespace
