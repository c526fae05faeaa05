/*
 * Drives the player through update() in small hand-built worlds and checks the position, velocity
 * and needs that come out, then tests turning, the camera, the collision queries and input packing
 * directly. Most movement cases start from player_floor_world() and standing_at(), which give a
 * stone floor at y 10 and a player already settled on it, so the next update shows the effect of a
 * single input. Each test builds its own worlds and players, so the tests run in any order. The
 * speeds, heights and limits are written out as literals, so retuning the movement means changing
 * them here too.
 */
#include "game/player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"
#include "world_fixture.hpp"

namespace {

using game::player::MoveInput;
using game::player::Player;
using voxel::world::World;
namespace block = voxel::block;

using game::world_fixture::FRAME;
constexpr float PI = std::numbers::pi_v<float>;

// Nine loaded columns around the origin, all air; the home area keeps streams away, so
// water here never pushes.
World empty_world(uint64_t seed = 1) {
  World world(seed);
  // The player has to stay inside these columns: in an unloaded one update() changes nothing, as
  // UnloadedColumnFreezesEverything checks.
  game::world_fixture::load_columns(world, -1, 1, -1, 1);
  return world;
}

// A stone floor whose top is at y 10 over the column (0, 0).
World player_floor_world() {
  World world = empty_world();
  game::world_fixture::fill_layer(world, 9, 0, 16, 0, 16, block::STONE);
  return world;
}

// The settling frame runs with no input, so the player comes back at rest with on_ground set.
// Without it, a jump in the test's first update would depend on the ground state of a fresh
// Player. Flying, food or health that a test needs are set afterwards, so this frame does not
// affect them.
Player standing_at(const World& world, float x, float z, float yaw = 0.0f) {
  Player player;
  player.position = {x, 10.0f, z};
  player.yaw = yaw;
  player.update(world, MoveInput{}, FRAME);  // settles onto the floor: on_ground
  return player;
}

// Leaves out the vertical part, so gravity, sinking or climbing cannot disturb a walking speed
// check.
float horizontal_speed(const Player& player) { return std::hypot(player.velocity[0], player.velocity[2]); }

// One update is enough to read a speed because horizontal velocity is set at once, not built up.
// Walking diagonally must still give 4.2: adding the two directions without normalising would give
// about 5.94. Crouching gives 4.2 * 0.55 = 2.31 and an empty stomach 4.2 * 0.7 = 2.94, but neither
// flight nor swimming is slowed by crouching.
TEST(PlayerMove, SpeedsByMode) {
  struct Case {
    const char* name;
    MoveInput input;
    bool flying;
    bool water;
    float food;
    float speed;
  } cases[] = {
      {"walk", {.forward = true}, false, false, 10, 4.2f},
      {"walk sprinting (sprint only speeds flight)", {.forward = true, .sprint = true}, false, false, 10, 4.2f},
      {"walk diagonally", {.forward = true, .right = true}, false, false, 10, 4.2f},
      {"crouch", {.forward = true, .crouch = true}, false, false, 10, 4.2f * 0.55f},
      {"walk starving", {.forward = true}, false, false, 0, 0.7f * 4.2f},
      {"fly", {.forward = true}, true, false, 10, 12.0f},
      {"fly sprinting", {.forward = true, .sprint = true}, true, false, 10, 36.0f},
      {"crouch while flying is flight", {.forward = true, .crouch = true}, true, false, 10, 12.0f},
      {"swim", {.forward = true}, false, true, 10, 2.6f},
      {"swim crouching is not slower", {.forward = true, .crouch = true}, false, true, 10, 2.6f},
      {"keys cancelling", {.forward = true, .back = true}, false, false, 10, 0.0f},
  };
  for (const Case& c : cases) {
    World world = player_floor_world();
    // A single layer at foot level is enough to count as swimming.
    if (c.water) game::world_fixture::fill_layer(world, 10, 0, 16, 0, 16, block::WATER);
    // The odd yaw spreads the velocity over both x and z, so the speed has to hold off the axes as
    // well.
    Player player = standing_at(world, 8.5f, 8.5f, 0.3f);
    player.flying = c.flying;
    player.food = c.food;
    player.update(world, c.input, FRAME);
    EXPECT_NEAR(horizontal_speed(player), c.speed, 1e-4f) << c.name;
    // Flight ignores the crouch key altogether, while a crouching swimmer is still marked as
    // crouching although the speed stays 2.6.
    EXPECT_EQ(player.crouching, c.input.crouch && !c.flying) << c.name;
  }
}

// Yaw 0 looks along +x. The other tests here rely on that when they walk a player at yaw 0 towards
// blocks at a higher x.
TEST(PlayerMove, DirectionsFollowYaw) {
  World world = player_floor_world();
  Player forward = standing_at(world, 8.5f, 8.5f, 0.0f);
  forward.update(world, {.forward = true}, FRAME);
  EXPECT_NEAR(forward.velocity[0], 4.2f, 1e-5f);
  EXPECT_NEAR(forward.velocity[2], 0.0f, 1e-5f);
  Player right = standing_at(world, 8.5f, 8.5f, 0.0f);
  right.update(world, {.right = true}, FRAME);  // right of (1, 0, 0) is (0, 0, 1)
  EXPECT_NEAR(right.velocity[0], 0.0f, 1e-5f);
  EXPECT_NEAR(right.velocity[2], 4.2f, 1e-5f);
}

TEST(PlayerMove, StandingStillStaysPutAndFlightStopsDead) {
  World world = player_floor_world();
  Player player = standing_at(world, 8.5f, 8.5f);
  const auto rest = player.position;
  for (int i = 0; i < 120; ++i) player.update(world, MoveInput{}, FRAME);
  // Exact equality is intended: gravity pulls on each frame, and even a tiny sink or bounce
  // against the floor would add up over 120 frames.
  EXPECT_EQ(player.position, rest);
  EXPECT_TRUE(player.on_ground);

  player.flying = true;
  player.update(world, {.forward = true, .jump = true}, FRAME);
  EXPECT_FLOAT_EQ(player.velocity[1], 12.0f);
  player.update(world, MoveInput{}, FRAME);
  // Flight has no momentum and no gravity: one update without keys clears the forward and the
  // upward speed together.
  EXPECT_EQ(player.velocity, (game::player::Vec3{0, 0, 0}));
}

TEST(PlayerMove, GravityFallCapAndJump) {
  World world = empty_world();
  Player falling;
  falling.position = {8.5f, 200.0f, 8.5f};
  falling.update(world, MoveInput{}, 0.1f);
  EXPECT_FLOAT_EQ(falling.velocity[1], -2.4f);
  for (int i = 0; i < 40; ++i) falling.update(world, {.jump = true}, 0.1f);  // jump in the air does nothing
  EXPECT_FLOAT_EQ(falling.velocity[1], -50.0f);

  World floor = player_floor_world();
  Player jumper = standing_at(floor, 8.5f, 8.5f);
  jumper.update(floor, {.jump = true}, FRAME);
  // The frame that starts the jump keeps the full 8.2; gravity is first taken off in the next
  // frame. Holding the key there does not restart the jump, since on_ground is already false.
  EXPECT_FLOAT_EQ(jumper.velocity[1], 8.2f);
  EXPECT_FALSE(jumper.on_ground);
  jumper.update(floor, {.jump = true}, FRAME);
  EXPECT_FLOAT_EQ(jumper.velocity[1], 8.2f - 24.0f * FRAME);
}

TEST(PlayerMove, StairsAreWalkedUp) {
  World world = player_floor_world();
  world.set_block(10, 10, 8, block::PLANK_STAIRS);  // lower half, step on the +x side
  Player player = standing_at(world, 9.0f, 8.5f, 0.0f);
  int frames = 0;
  // Stops on the first frame that changes the height, so the checks below see the step itself. The
  // exact comparison works because a standing player rests at exactly 10.0.
  for (; frames < 30 && player.position[1] == 10.0f; ++frames) player.update(world, {.forward = true}, FRAME);
  // Lifted 0.001 above the lower half, then settled onto it in the same frame.
  EXPECT_EQ(player.position[1], 10.5f);
  EXPECT_TRUE(player.on_ground);
  // Tells a step from an automatic jump, which would leave an upward speed here.
  EXPECT_LE(player.velocity[1], 0.0f);  // no jump
  // The player reaches 0.3 to each side, so a solid face at x 10 would have held the centre at
  // 9.7.
  EXPECT_GT(player.position[0], 9.7f);
  // The upper half is another half-block step.
  for (int i = 0; i < 30 && player.position[0] < 10.8f; ++i) player.update(world, {.forward = true}, FRAME);
  EXPECT_EQ(player.position[1], 11.0f);
  EXPECT_LE(player.velocity[1], 0.0f);
}

TEST(PlayerMove, AutoJumpNeedsHeadRoom) {
  struct Case {
    const char* name;
    std::vector<std::array<int32_t, 3>> blocks;
    uint8_t id;
    bool jumps;
  } cases[] = {
      {"one-block step", {{10, 10, 8}}, block::STONE, true},
      {"block two above the probe ahead", {{10, 10, 8}, {10, 12, 8}}, block::STONE, false},
      {"block above the head", {{10, 10, 8}, {9, 12, 8}}, block::STONE, false},
      {"two-block wall", {{10, 10, 8}, {10, 11, 8}}, block::STONE, false},
      {"fence is 1.5 high", {{10, 10, 8}}, block::FENCE, false},
      {"closed gate is 1.5 high", {{10, 10, 8}}, block::GATE_CLOSED, false},
  };
  for (const Case& c : cases) {
    World world = player_floor_world();
    for (auto cell : c.blocks) world.set_block(cell[0], cell[1], cell[2], block::STONE);
    // The first cell is the obstacle and gets the case's own block; the others stay stone and only
    // take away head room.
    world.set_block(c.blocks[0][0], c.blocks[0][1], c.blocks[0][2], c.id);
    Player player = standing_at(world, 9.3f, 8.5f, 0.0f);
    bool jumped = false;
    // Leaves the loop on the jump's first frame, before gravity lowers the 8.2 checked below.
    for (int i = 0; i < 30 && !jumped; ++i) {
      player.update(world, {.forward = true}, FRAME);
      jumped = player.velocity[1] > 0.0f;
    }
    EXPECT_EQ(jumped, c.jumps) << c.name;
    if (jumped) {
      EXPECT_FLOAT_EQ(player.velocity[1], 8.2f) << c.name;
    }
    EXPECT_LT(player.position[0], 9.7f) << c.name;  // stopped at the cell boundary
  }
}

// Jumping while walking at a fence or a closed gate never lands on top of it: near the
// top of the jump the feet come within a step of the 1.5-high box, but a fence is a
// wall, not a ledge. A stone block of the same height is still jumped onto.
TEST(PlayerMove, JumpingAtAFenceNeverLandsOnIt) {
  struct Case {
    const char* name;
    uint8_t id;
    float top;  // the block's top above the floor
    bool lands;
  } cases[] = {
      {"fence", block::FENCE, 1.5f, false},
      {"closed gate", block::GATE_CLOSED, 1.5f, false},
      {"one stone block", block::STONE, 1.0f, true},
  };
  for (const Case& c : cases) {
    World world = player_floor_world();
    for (int z = 6; z <= 10; ++z) world.set_block(10, 10, z, c.id);  // a row across the path
    Player player = standing_at(world, 9.3f, 8.5f, 0.0f);
    bool stood_on_top = false;
    float furthest = player.position[0];
    // Keep walking at it and jumping whenever on the ground, for a second and a half.
    for (int i = 0; i < 90; ++i) {
      player.update(world, {.forward = true, .jump = true}, FRAME);
      // The height alone would not do: in the middle of a jump the feet pass above the stone's top
      // at 11.0 without standing on it.
      stood_on_top = stood_on_top || (player.on_ground && player.position[1] >= 10.0f + c.top);
      furthest = std::max(furthest, player.position[0]);
    }
    EXPECT_EQ(stood_on_top, c.lands) << c.name;
    if (!c.lands) {
      EXPECT_LT(furthest, 9.7f) << c.name;  // never got past its face
      // The last jump may still be in the air, so the player gets a further second without the
      // jump key to come down. Walking on against the fence must not lift it again.
      for (int i = 0; i < 60; ++i) player.update(world, {.forward = true}, FRAME);
      EXPECT_FLOAT_EQ(player.position[1], 10.0f) << c.name;  // back on the floor before it
    }
  }
}

// The gate fills both the foot and the head cell, so either one still blocking would stop the
// walk. Thirty frames at 4.2 cover 2.1 blocks, from 9.3 to about 11.4, past the far side at 11.
// The unchanged height shows that the gate was not climbed.
TEST(PlayerMove, OpenGateIsPassable) {
  World world = player_floor_world();
  world.set_block(10, 10, 8, block::GATE_OPEN);
  world.set_block(10, 11, 8, block::GATE_OPEN);
  Player player = standing_at(world, 9.3f, 8.5f, 0.0f);
  for (int i = 0; i < 30; ++i) player.update(world, {.forward = true}, FRAME);
  EXPECT_GT(player.position[0], 11.0f);
  EXPECT_FLOAT_EQ(player.position[1], 10.0f);
}

// The floor drops by one block from x 9 on. The footprint reaches 0.3 back from the centre, so
// support ends at x 9.3. A crouching frame moves about 0.04, which is why the player must come to
// rest between 9.2 and 9.3. The walking player at the end shows that the same edge does not hold
// someone upright.
TEST(PlayerMove, CrouchingStopsAtADrop) {
  World world = player_floor_world();
  for (int32_t x = 9; x < 16; ++x) {
    for (int32_t z = 0; z < 16; ++z) {
      world.set_block(x, 9, z, block::AIR);
      world.set_block(x, 8, z, block::STONE);
    }
  }
  Player crouching = standing_at(world, 8.5f, 8.5f, 0.0f);
  bool stopped = false;
  for (int i = 0; i < 60; ++i) {
    crouching.update(world, {.forward = true, .crouch = true}, FRAME);
    // Remembers a stop in any frame, so the check does not depend on the velocity in the last one.
    stopped = stopped || crouching.velocity[0] == 0.0f;
  }
  EXPECT_TRUE(stopped);
  EXPECT_LT(crouching.position[0], 9.3f);   // the footprint still overhangs the floor
  EXPECT_GT(crouching.position[0], 9.2f);   // but it got to the edge
  EXPECT_FLOAT_EQ(crouching.position[1], 10.0f);

  Player walking = standing_at(world, 8.5f, 8.5f, 0.0f);
  for (int i = 0; i < 60; ++i) walking.update(world, {.forward = true}, FRAME);
  EXPECT_GT(walking.position[0], 10.0f);
  EXPECT_FLOAT_EQ(walking.position[1], 9.0f);
}

// Falling below y 0 puts the player at y 250.2 with x and z kept, whatever the speed was. The fall
// continues at 8 or faster: -1 becomes -3.4 after gravity and is raised to -8, while -20 becomes
// -22.4 and is kept.
TEST(PlayerMove, FallingOutOfTheWorldReturnsFromTheSky) {
  struct Case {
    float vy;
    float expected_vy;
  } cases[] = {{-1.0f, -8.0f}, {-20.0f, -22.4f}};
  for (const Case& c : cases) {
    World world = empty_world();
    Player player;
    player.position = {3.25f, 0.05f, 7.75f};
    player.velocity = {0.0f, c.vy, 0.0f};
    player.update(world, MoveInput{}, 0.1f);
    EXPECT_EQ(player.position, (game::player::Vec3{3.25f, 250.2f, 7.75f}));
    EXPECT_FLOAT_EQ(player.velocity[1], c.expected_vy);
    EXPECT_FALSE(player.on_ground);
  }
}

TEST(PlayerMove, LadderHangsWaterSinksSlowly) {
  World world = player_floor_world();
  // The ladder is one cell above the feet, so it has to be found by the body's reach and not just
  // by the cell the feet are in.
  world.set_block(8, 11, 8, block::LADDER);
  Player player;
  player.position = {8.5f, 10.5f, 8.5f};
  player.velocity = {0.0f, -5.0f, 0.0f};
  player.update(world, MoveInput{}, FRAME);
  // Without keys a ladder cancels the fall within one frame and gravity adds nothing, so both
  // values are exact.
  EXPECT_EQ(player.velocity[1], 0.0f);
  EXPECT_EQ(player.position[1], 10.5f);
  player.update(world, {.jump = true, .descend = true}, FRAME);  // jump wins
  EXPECT_FLOAT_EQ(player.velocity[1], 4.2f);
  player.update(world, {.descend = true}, FRAME);
  EXPECT_FLOAT_EQ(player.velocity[1], -4.2f);

  for (int32_t y = 10; y < 60; ++y) world.set_block(3, y, 3, block::WATER);
  Player swimmer;
  swimmer.position = {3.5f, 55.0f, 3.5f};
  // A second of sinking at no more than 3 moves the swimmer from y 55 to about 52, well inside the
  // water column, so the settled speed is what gets checked.
  for (int i = 0; i < 60; ++i) swimmer.update(world, MoveInput{}, FRAME);
  EXPECT_TRUE(swimmer.in_water);
  EXPECT_FLOAT_EQ(swimmer.velocity[1], -3.0f);
  swimmer.update(world, {.jump = true}, FRAME);
  EXPECT_FLOAT_EQ(swimmer.velocity[1], 3.2f);
  EXPECT_TRUE(swimmer.head_in_water(world));
}

TEST(PlayerMove, StreamsPushSwimmersOnly) {
  // Find a stream column away from the home plot.
  const uint64_t seed = 7;
  std::optional<voxel::worldgen::StreamFlow> flow;
  int32_t sx = 0, sz = 0;
  // Both loops test flow before they touch sx and sz again, so after a hit the two still name the
  // column where the stream was found.
  for (int32_t x = 64; x < 4096 && !flow; x += 3) {
    for (int32_t z = 64; z < 96 && !flow; z += 3) {
      flow = voxel::worldgen::stream_flow(seed, x, z);
      sx = x;
      sz = z;
    }
  }
  ASSERT_TRUE(flow.has_value());
  // The world needs the same seed as the search, since the flow is worked out from the seed and
  // the column. Only this one column is loaded.
  World world(seed);
  world.chunks.emplace(voxel::chunk::ChunkPos::of_block(sx, sz), voxel::chunk::Chunk{});
  world.set_block(sx, 49, sz, block::STONE);
  world.set_block(sx, 50, sz, block::WATER);
  Player swimmer;
  swimmer.position = {static_cast<float>(sx) + 0.5f, 50.0f, static_cast<float>(sz) + 0.5f};
  swimmer.yaw = 0.0f;
  // Velocity is set in full whatever the step length, so a tiny step shows the whole push while
  // the swimmer stays in the stream's column. The push is added on top of swimming: 2.6 forward
  // plus 1.7 times the flow.
  swimmer.update(world, {.forward = true}, 1e-4f);
  EXPECT_NEAR(swimmer.velocity[0], 2.6f + 1.7f * flow->x, 1e-4f);
  EXPECT_NEAR(swimmer.velocity[2], 1.7f * flow->z, 1e-4f);

  world.set_block(sx, 50, sz, block::AIR);
  Player walker = swimmer;
  // Clears the speed left from swimming, so a push seen below could only come from the dry stream
  // column itself.
  walker.velocity = {};
  walker.update(world, {.forward = true}, 1e-4f);
  EXPECT_NEAR(walker.velocity[0], 4.2f, 1e-4f);
  EXPECT_NEAR(walker.velocity[2], 0.0f, 1e-4f);
}

// x 100.5 lies outside the columns loaded around the origin. Gravity, walking, hunger and healing
// all wait there, so a player does not fall through ground that has yet to load.
TEST(PlayerMove, UnloadedColumnFreezesEverything) {
  World world = empty_world();
  Player player;
  player.position = {100.5f, 50.0f, 8.5f};
  player.food = 5.0f;
  player.health = 3.0f;
  const Player before = player;
  player.update(world, {.forward = true}, 0.1f);
  EXPECT_EQ(player.position, before.position);
  EXPECT_EQ(player.velocity, before.velocity);
  EXPECT_EQ(player.food, 5.0f);
  EXPECT_EQ(player.health, 3.0f);
}

// Health comes back at 0.1 per second, so ten seconds take it from 9 to 10, even with no food
// left. Food stops at exactly 0 and health at exactly 10, however long the updates go on.
TEST(PlayerNeeds, FoodDrainsAndHealthReturns) {
  World world = player_floor_world();
  Player player = standing_at(world, 8.5f, 8.5f);
  player.food = 0.05f;
  player.health = 9.0f;
  for (int i = 0; i < 100; ++i) player.update(world, MoveInput{}, 0.1f);
  EXPECT_EQ(player.food, 0.0f);
  EXPECT_EQ(player.speed_factor, 0.7f);
  EXPECT_NEAR(player.health, 10.0f, 1e-5f);
  for (int i = 0; i < 100; ++i) player.update(world, MoveInput{}, 0.1f);
  EXPECT_EQ(player.health, 10.0f);
}

TEST(PlayerLook, TurnClampsPitchAndWrapsYaw) {
  Player player;
  player.turn(1000.0f, -1000.0f, 0.01f);
  // A fresh player looks along yaw -PI / 2. The turn adds 1000 * 0.01 = 10 radians, giving about
  // 8.43, and one full turn is taken off to leave about 2.15.
  EXPECT_NEAR(player.yaw, -PI / 2 + 10.0f - 2 * PI, 1e-5f) << "the same way, within half a turn";
  // A negative dy looks up and a positive one down, and the pitch stops at 1.54, just short of
  // straight up or down.
  EXPECT_FLOAT_EQ(player.pitch, 1.54f);
  player.turn(0.0f, 5000.0f, 0.01f);
  EXPECT_FLOAT_EQ(player.pitch, -1.54f);
  // Turned without end, or by a speed past what a float holds, the yaw stays finite and
  // within half a turn, and a small step still turns it.
  struct Case { float dx, sensitivity; } cases[] = {{1e6f, 3e38f}, {-1e6f, 3e38f}, {3.4e38f, 1.0f}, {1e7f, 0.0048f}};
  // The first two products overflow a float to infinity, and the third would overflow once added
  // up. The last adds 48000 radians a turn: unwrapped, 1000 turns would reach 4.8e7, where
  // neighbouring floats are 4 apart and a step of 0.001 would vanish.
  for (const Case c : cases) {
    Player turned;
    for (int i = 0; i < 1000; ++i) turned.turn(c.dx, 0.0f, c.sensitivity);
    EXPECT_TRUE(std::isfinite(turned.yaw)) << c.dx << " " << c.sensitivity;
    EXPECT_LE(std::abs(turned.yaw), PI) << c.dx << " " << c.sensitivity;
    const float before = turned.yaw;
    turned.turn(1.0f, 0.0f, 0.001f);
    // The remainder compares the angles around the circle, so a small step that crosses from PI to
    // -PI still counts as 0.001.
    EXPECT_NEAR(std::remainder(turned.yaw - before, 2 * PI), 0.001f, 1e-5f) << c.dx << " " << c.sensitivity;
  }
}

TEST(PlayerLook, ThirdPersonCameraDistance) {
  World world = player_floor_world();
  world.set_block(8, 12, 8, block::STONE);
  // Looking along +x from just in front of a block: the camera cannot back off at all.
  EXPECT_EQ(game::player::tps_camera_distance(world, {9.01f, 12.5f, 8.5f}, {1, 0, 0}, 4.0f), 0.0f);
  // With nothing behind the player the camera takes the full distance asked for; a negative
  // distance gives 0.
  EXPECT_EQ(game::player::tps_camera_distance(world, {8.5f, 30.0f, 8.5f}, {1, 0, 0}, 4.0f), 4.0f);
  EXPECT_EQ(game::player::tps_camera_distance(world, {8.5f, 30.0f, 8.5f}, {1, 0, 0}, -1.0f), 0.0f);
  // The camera backs off along -x from 10.5 and meets the block's face at 9.0, so 1.5 is the exact
  // gap. The tolerance leaves room for a search that moves in small steps.
  const float d = game::player::tps_camera_distance(world, {10.5f, 12.5f, 8.5f}, {1, 0, 0}, 4.0f);
  EXPECT_NEAR(d, 1.5f, 0.051f);
}

TEST(PlayerCollision, BoxesAndPointTests) {
  using game::player::collision_boxes;
  EXPECT_EQ(collision_boxes(block::AIR).count, 0u);
  EXPECT_EQ(collision_boxes(block::LADDER).count, 0u);
  EXPECT_EQ(collision_boxes(block::GATE_OPEN).count, 0u);
  EXPECT_EQ(collision_boxes(block::STONE).count, 1u);
  EXPECT_EQ(collision_boxes(block::FENCE).boxes[0].max[1], 1.5f);
  // The number added to the stair id picks the side of the step: 2 puts the upper half at +z,
  // while the plain id used in StairsAreWalkedUp has it at +x.
  auto stairs = collision_boxes(block::STONE_STAIRS + 2);
  ASSERT_EQ(stairs.count, 2u);
  EXPECT_EQ(stairs.boxes[1].min[2], 0.5f);

  World world = player_floor_world();
  world.set_block(3, 10, 3, block::FENCE);
  EXPECT_TRUE(game::player::solid_at(world, {3.5f, 11.4f, 3.5f}));   // the fence's top half-block
  EXPECT_FALSE(game::player::solid_at(world, {3.5f, 11.5f, 3.5f}));  // half-open at 1.5
  EXPECT_TRUE(game::player::solid_at(world, {3.0f, 10.0f, 3.0f}));   // min faces belong to the box
  EXPECT_TRUE(game::player::ground_under(world, {8.5f, 10.0f, 8.5f}));
  EXPECT_FALSE(game::player::ground_under(world, {8.5f, 12.0f, 8.5f}));
  // Touching faces do not overlap.
  EXPECT_TRUE(game::player::overlapping_boxes(world, {8.2f, 10.0f, 8.2f}, {8.8f, 11.8f, 8.8f}).empty());
  // The query starts at y 11.2, a whole cell above the fence's own, yet it must find the box that
  // sticks up to 11.5. A search of only the cells the query covers would miss it.
  EXPECT_EQ(game::player::overlapping_boxes(world, {3.2f, 11.2f, 3.2f}, {3.8f, 12.0f, 3.8f}).size(), 1u);
}

TEST(PlayerInput, BitsRoundTrip) {
  MoveInput input{.forward = true, .jump = true, .crouch = true};
  // Each flag takes a whole byte of the 64-bit value: forward is the lowest, jump the fifth and
  // crouch the highest. The literal pins that layout, which a round trip alone would not notice
  // changing.
  EXPECT_EQ(input.bits(), 0x0100000100000001ull);
  MoveInput back = MoveInput::from_bits(input.bits());
  EXPECT_TRUE(back.forward && back.jump && back.crouch);
  EXPECT_FALSE(back.back || back.left || back.right || back.descend || back.sprint);
}

}  // namespace
