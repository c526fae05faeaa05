/*
 * Places carts on hand-built rails, steps them with Carts::update and checks speed, heading and
 * position afterwards. update takes the time step, the throttle and the request to leave, and
 * returns the spot where a rider is set down, if there is one. The rider is stored as an index
 * into the same list that update removes carts from, so the two have to stay in step. The expected
 * numbers also fix the order within a step: throttle, then damping, then the cap, then the move
 * with the resulting speed.
 */
#include "game/carts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/structures_spawns.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"
#include "world_fixture.hpp"

namespace {

using game::carts::Cart;
using game::carts::Carts;
using game::carts::Cell;
using game::carts::Vec3;
using voxel::world::World;
namespace block = voxel::block;

using game::world_fixture::FRAME;
constexpr float PI = std::numbers::pi_v<float>;
// Yaw 0 heads along +x and HALF_PI along +z, so these are the headings of the two rail directions.
constexpr float HALF_PI = PI / 2.0f;

// Columns 0..11 along x and 0..1 along z loaded over a stone floor at y 9, with an
// east-west rail at y 10, z 8 from x first to x last.
World rail_world(int32_t first = 0, int32_t last = 191) {
  World world(1);
  game::world_fixture::load_columns(world, 0, 11, 0, 1);
  game::world_fixture::fill_layer(world, 9, 0, 192, 0, 32, block::STONE);
  for (int32_t x = first; x <= last; ++x) world.set_block(x, 10, 8, block::RAIL);
  return world;
}

// 10.08 is the floor of the rail cell plus the riding height of 0.08, and 8.5 is the middle of the
// cell at z 8. A cart placed here is already centred, so a step changes only its x.
Cart on_line(float x, float yaw = 0.0f, float speed = 0.0f) { return Cart{{x, 10.08f, 8.5f}, yaw, speed}; }

TEST(Rails, CellQueries) {
  World world = rail_world(3, 6);
  world.set_block(20, 10, 20, block::RAIL);  // isolated
  world.set_block(30, 10, 20, block::RAIL);  // with a north neighbour only
  world.set_block(30, 10, 21, block::RAIL);
  world.set_block(40, 10, 20, block::RAIL);  // neighbours both ways
  world.set_block(40, 10, 21, block::RAIL);
  world.set_block(41, 10, 20, block::RAIL);
  world.set_block(0, 10, 0, block::RAIL);  // its west and north neighbours are unloaded
  world.set_block(0, 10, 1, block::RAIL);

  // The cell holding the position is tried first, then the one below it. If neither is a rail, the
  // lower one is returned: y 12.0 gives 11, and y -0.5 lies in cell -1 and gives -2.
  struct RailCase { Vec3 p; bool rail; Cell cell; } rails[] = {
      {{4.5f, 10.08f, 8.5f}, true, {4, 10, 8}},
      {{4.5f, 11.9f, 8.5f}, true, {4, 10, 8}},   // the rail one cell below
      {{4.5f, 12.0f, 8.5f}, false, {4, 11, 8}},  // two cells up is too far
      {{7.5f, 10.08f, 8.5f}, false, {7, 9, 8}},
      {{-3.5f, 10.08f, 8.5f}, false, {-4, 9, 8}},  // unloaded
      {{4.5f, -0.5f, 8.5f}, false, {4, -2, 8}},
      {{4.5f, 300.0f, 8.5f}, false, {4, 299, 8}},
  };
  for (const RailCase& c : rails) {
    EXPECT_EQ(game::carts::cell_is_rail(world, c.p), c.rail) << c.p[0] << " " << c.p[1];
    EXPECT_EQ(game::carts::rail_cell(world, c.p), c.cell) << c.p[0] << " " << c.p[1];
  }

  // East-west is the answer unless a rail lies to the north or south and none to the east or west.
  // That makes it the default for a lone rail and for heights outside the world. The cell (0, 10,
  // 0) is north-south through its loaded south neighbour.
  struct AxisCase { int32_t x, y, z; bool east_west; const char* what; } axes[] = {
      {4, 10, 8, true, "inside an east-west line"},
      {20, 10, 20, true, "isolated"},
      {30, 10, 20, false, "north neighbour only"},
      {30, 10, 21, false, "south neighbour only"},
      {40, 10, 20, true, "east wins over north"},
      {0, 10, 0, false, "unloaded neighbours count as none"},
      {5, -1, 8, true, "below the world"},
      {5, 256, 8, true, "above the world"},
  };
  for (const AxisCase& c : axes) EXPECT_EQ(game::carts::rail_east_west(world, c.x, c.y, c.z), c.east_west) << c.what;
}

TEST(Carts, FreeCartDampsAndStops) {
  World world = rail_world();
  Carts carts;
  carts.carts = {on_line(20.5f, 0.0f, 5.0f)};
  carts.update(world, FRAME, 0.0f, false);
  EXPECT_NEAR(carts.carts[0].speed, 5.0f * 0.96f, 1e-5f);
  // The distance uses 4.8, not 5.0, so damping comes before the move.
  EXPECT_NEAR(carts.carts[0].position[0], 20.5f + 4.8f * FRAME, 1e-4f);

  int frames = 1;
  // Keeps the speed from just before the stop, to show that a free cart is cut to exactly zero
  // only once it is below 0.05.
  float last_moving = carts.carts[0].speed;
  while (carts.carts[0].speed != 0.0f && frames < 1000) {
    last_moving = carts.carts[0].speed;
    carts.update(world, FRAME, 0.0f, false);
    ++frames;
  }
  EXPECT_NEAR(frames, 113, 1) << "5 x 0.96^n falls below 0.05 after 113 frames";
  EXPECT_GE(last_moving, 0.05f);

  // Damping depends on time, not on the frame rate.
  Carts slow;
  slow.carts = {on_line(20.5f, 0.0f, 5.0f)};
  slow.update(world, 0.1f, 0.0f, false);
  // One step of 0.1 s has to damp as much as six frames of 1/60 s, hence the power of 6.
  EXPECT_NEAR(slow.carts[0].speed, 5.0f * std::pow(0.96f, 6.0f), 1e-4f);
}

TEST(Carts, ThrottleCapAndCoasting) {
  World world = rail_world();
  Carts carts;
  carts.carts = {on_line(2.5f)};
  carts.ridden = 0;
  carts.update(world, FRAME, 1.0f, false);
  // The throttle adds 14 per second and the sum is then damped by the ridden factor: 14 / 60 *
  // 0.985 is about 0.23.
  EXPECT_NEAR(carts.carts[0].speed, 14.0f * FRAME * 0.985f, 1e-5f);

  float top = 0.0f;
  for (int frame = 0; frame < 180; ++frame) {
    carts.update(world, FRAME, 1.0f, false);
    top = std::max(top, carts.carts[0].speed);
  }
  // Exactly 9 is reached because the cap comes after damping: (9 + 0.233) * 0.985 is 9.09, cut to
  // 9. Capping first would leave 8.865.
  EXPECT_EQ(top, 9.0f);
  EXPECT_EQ(carts.carts[0].speed, 9.0f);

  for (int frame = 0; frame < 600; ++frame) {
    const float before = carts.carts[0].speed;
    carts.update(world, FRAME, 0.0f, false);
    // Stops at the first wrong frame, because each expectation builds on the speed before it.
    // After 600 frames 0.985^600 leaves about 0.001 of the original 9.
    ASSERT_NEAR(carts.carts[0].speed, before * 0.985f, 1e-5f) << "frame " << frame;
  }
  EXPECT_GT(carts.carts[0].speed, 0.0f) << "a ridden cart coasts on below 0.05";
  EXPECT_LT(carts.carts[0].speed, 0.05f);

  // Backing up from rest runs the other way, to the same cap.
  Carts back;
  back.carts = {on_line(100.5f)};
  back.ridden = 0;
  for (int frame = 0; frame < 180; ++frame) back.update(world, FRAME, -1.0f, false);
  EXPECT_EQ(back.carts[0].speed, -9.0f);
  EXPECT_LT(back.carts[0].position[0], 100.5f);

  // A throttle that is not a number coasts.
  back.update(world, FRAME, std::numeric_limits<float>::quiet_NaN(), false);
  // A NaN carried into the speed would spread to the position; here the cart only damps, as with
  // no throttle.
  EXPECT_NEAR(back.carts[0].speed, -9.0f * 0.985f, 1e-4f);
}

TEST(Carts, HeadingSnapsByWrappedDifference) {
  World world = rail_world();
  for (int32_t z = 20; z <= 22; ++z) world.set_block(50, 10, z, block::RAIL);  // north-south
  // The difference from the rail's axis is wrapped by whole turns, and a heading within 1 of the
  // axis or its reverse takes that value. The result is the axis or the axis plus PI, not a
  // wrapped angle: -HALF_PI - 0.1 is 0.1 from the reverse of HALF_PI and becomes HALF_PI + PI. A
  // yaw of 1.2 is 1.2 from one and 1.94 from the other, so it stays.
  struct Case { float yaw; bool north_south; float want; const char* what; } cases[] = {
      {0.3f, false, 0.0f, "near the axis"},
      {-0.5f, false, 0.0f, "near it from below"},
      {1.0f, false, 0.0f, "exactly 1 away"},
      {PI - 0.4f, false, PI, "near the reverse heading"},
      {2.0f * PI + 0.3f, false, 0.0f, "a whole turn up"},
      {-2.0f * PI - 0.3f, false, 0.0f, "a whole turn down"},
      {-PI + 0.2f, false, PI, "reverse, seen from below"},
      {5.0f * PI + 0.1f, false, PI, "several turns and reverse"},
      {1.2f, false, 1.2f, "too far from either"},
      {-HALF_PI - 0.1f, true, HALF_PI + PI, "a player who turned around, on a north-south rail"},
      {HALF_PI + 2.0f * PI, true, HALF_PI, "north-south, a whole turn up"},
      {0.2f, true, 0.2f, "across a north-south rail"},
  };
  for (const Case& c : cases) {
    Carts carts;
    // Spawned carts have speed 0, so only the heading can change in the step.
    carts.spawn(c.north_south ? Vec3{50.5f, 10.08f, 21.5f} : Vec3{60.5f, 10.08f, 8.5f}, c.yaw);
    carts.update(world, FRAME, 0.0f, false);
    EXPECT_NEAR(carts.carts[0].yaw, c.want, 1e-5f) << c.what;
  }

  Carts odd;
  // Taking whole turns off an infinite yaw never brings it into range, so a loop doing that would
  // not end.
  odd.spawn({60.5f, 10.08f, 8.5f}, std::numeric_limits<float>::infinity());
  odd.update(world, FRAME, 0.0f, false);  // finishes; the heading stays as it was
  EXPECT_TRUE(std::isinf(odd.carts[0].yaw));
}

TEST(Carts, KeepToTheCentreLine) {
  World world = rail_world();
  // This line starts at z 12, clear of the one at z 8, so its cells have only north and south
  // neighbours.
  for (int32_t z = 12; z <= 30; ++z) world.set_block(70, 10, z, block::RAIL);
  Carts carts;
  // Both carts start off centre, and the second is high enough that its rail is found in the cell
  // below. The rail's direction decides which coordinates are pinned: y and z on the first, x and
  // y on the second.
  carts.carts = {Cart{{30.2f, 10.6f, 8.1f}, 0.0f, 3.0f}, Cart{{70.9f, 11.3f, 20.0f}, HALF_PI, 3.0f}};
  carts.update(world, FRAME, 0.0f, false);
  EXPECT_FLOAT_EQ(carts.carts[0].position[1], 10.08f);
  EXPECT_FLOAT_EQ(carts.carts[0].position[2], 8.5f);
  EXPECT_GT(carts.carts[0].position[0], 30.2f);
  EXPECT_FLOAT_EQ(carts.carts[1].position[0], 70.5f);
  EXPECT_FLOAT_EQ(carts.carts[1].position[1], 10.08f);
  EXPECT_GT(carts.carts[1].position[2], 20.0f);
}

TEST(Carts, StopsAtTheEndOfTheLine) {
  World world = rail_world(0, 9);
  for (float start_speed : {6.0f, -6.0f, 0.08f}) {
    Carts carts;
    carts.carts = {on_line(5.5f, 0.0f, start_speed)};
    for (int frame = 0; frame < 240; ++frame) {
      carts.update(world, FRAME, 0.0f, false);
      // Checked after every frame, so a cart that left the line and came back would be caught too.
      ASSERT_TRUE(game::carts::cell_is_rail(world, carts.carts[0].position)) << "frame " << frame;
    }
    EXPECT_EQ(carts.carts[0].speed, 0.0f) << start_speed;
    EXPECT_EQ(carts.carts[0].position[1], 10.08f);
  }

  // One frame at the very end: the rail ahead is gone, so the heading turns and the speed
  // shrinks to -0.4 of itself, which keeps the cart pressing the same way.
  Carts end;
  end.carts = {on_line(9.99f, 0.0f, 3.0f)};
  end.update(world, FRAME, 0.0f, false);
  // The damped speed of 2.88 would carry the cart 0.048 to 10.038, into a cell without a rail, so
  // the move is not made.
  EXPECT_FLOAT_EQ(end.carts[0].position[0], 9.99f);
  EXPECT_NEAR(end.carts[0].yaw, PI, 1e-6f);
  EXPECT_NEAR(end.carts[0].speed, -0.4f * 3.0f * 0.96f, 1e-5f);
}

TEST(Carts, OffTheRailsSinksThenLeavesTheWorld) {
  World world = rail_world();
  world.set_block(120, 5, 20, block::RAIL);  // buried under the floor
  Carts carts;
  carts.carts = {Cart{{120.5f, 20.08f, 20.5f}, 0.0f, 4.0f}};
  carts.update(world, 0.25f, 0.0f, false);
  EXPECT_EQ(carts.carts[0].speed, 0.0f);
  // Off the rails a cart loses its speed and sinks 12 per second, which is 3 in this step.
  EXPECT_FLOAT_EQ(carts.carts[0].position[1], 20.08f - 3.0f);
  // Steps of 3 from 17.08 pass 14.08, 11.08 and 8.08 and reach 5.08, inside the buried rail's
  // cell. The remaining steps have to leave it there.
  for (int i = 0; i < 20; ++i) carts.update(world, 0.25f, 0.0f, false);
  EXPECT_TRUE(game::carts::cell_is_rail(world, carts.carts[0].position)) << "through the floor onto the rail";
  EXPECT_FLOAT_EQ(carts.carts[0].position[1], 5.08f);

  // With nothing below, a free cart is removed once under y 0 and the ridden index
  // follows its cart down the list.
  Carts falling;
  // Sinking 1.2 takes the first and last cart from 0.5 to -0.7, below the world. Removing index 0
  // moves the ridden cart from 1 to 0; removing the one behind it must not move the index again.
  falling.carts = {Cart{{130.5f, 0.5f, 20.5f}, 0.0f, 0.0f}, on_line(40.5f, 0.0f, 0.0f),
                   Cart{{140.5f, 0.5f, 20.5f}, HALF_PI, 0.0f}};
  falling.ridden = 1;
  // Nothing is returned, because the cart with the rider stays and nobody is set down.
  EXPECT_FALSE(falling.update(world, 0.1f, 1.0f, false));
  ASSERT_EQ(falling.carts.size(), 1u);
  EXPECT_EQ(falling.ridden, 0u);
  EXPECT_GT(falling.carts[0].speed, 0.0f) << "the ridden cart still answers the throttle";

  // A ridden cart that falls out sets its rider down first.
  Carts ridden;
  ridden.carts = {Cart{{150.5f, 0.5f, 20.5f}, HALF_PI, 0.0f}};
  ridden.ridden = 0;
  std::optional<Vec3> set_down = ridden.update(world, 0.1f, 0.0f, false);
  ASSERT_TRUE(set_down);
  EXPECT_NEAR((*set_down)[0], 150.5f - 0.9f, 1e-5f);
  // The height is the one after sinking, -0.7, plus the 0.36 that a rider is lifted on leaving.
  EXPECT_NEAR((*set_down)[1], 0.5f - 1.2f + 0.36f, 1e-5f);
  EXPECT_NEAR((*set_down)[2], 20.5f, 1e-5f);
  EXPECT_TRUE(ridden.carts.empty());
  EXPECT_FALSE(ridden.ridden);

  // A cart whose height is not a number is gone at once rather than sinking for ever.
  Carts broken;
  // Ordered comparisons with NaN are false, so a test for y < 0 alone would keep this cart.
  broken.carts = {Cart{{160.5f, std::numeric_limits<float>::quiet_NaN(), 20.5f}, 0.0f, 0.0f}};
  broken.update(world, FRAME, 0.0f, false);
  EXPECT_TRUE(broken.carts.empty());
}

TEST(Carts, WaitInUnloadedColumns) {
  World world = rail_world();
  Carts carts;
  const Cart away{{500.5f, 40.08f, 8.5f}, 0.0f, 2.0f};  // column 31: not loaded
  carts.carts = {away};
  // Ten seconds at 12 per second would sink a stepped cart 120 blocks, far below y 0 from 40.08,
  // and it would be removed.
  for (int i = 0; i < 600; ++i) carts.update(world, FRAME, 0.0f, false);
  ASSERT_EQ(carts.carts.size(), 1u);
  EXPECT_EQ(carts.carts[0], away);
}

TEST(Carts, LeavingACart) {
  World world = rail_world();
  // The rider is set down 0.9 to the side at (-sin yaw, cos yaw), which is +z for yaw 0 and -x for
  // HALF_PI, and 0.36 above the cart: 10.08 + 0.36 = 10.44.
  struct Case { float yaw; Vec3 want; } cases[] = {
      {0.0f, {30.5f, 10.44f, 8.5f + 0.9f}},
      {HALF_PI, {30.5f - 0.9f, 10.44f, 8.5f}},
      {PI, {30.5f, 10.44f, 8.5f - 0.9f}},
  };
  for (const Case& c : cases) {
    Carts carts;
    carts.carts = {on_line(30.5f, c.yaw, 3.0f), on_line(60.5f, 0.0f, 2.0f)};
    carts.ridden = 0;
    // Full throttle is given together with the request to leave, and leaving wins: the carts are
    // compared unchanged below.
    std::optional<Vec3> out = carts.update(world, FRAME, 1.0f, true);
    ASSERT_TRUE(out);
    for (size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR((*out)[axis], c.want[axis], 1e-5f) << c.yaw;
    EXPECT_FALSE(carts.ridden);
    EXPECT_EQ(carts.carts[0], on_line(30.5f, c.yaw, 3.0f)) << "no cart moves in that frame";
    EXPECT_EQ(carts.carts[1], on_line(60.5f, 0.0f, 2.0f));
  }

  // Jump without a rider, or with an index the list no longer has: nobody rides, and the
  // carts step as usual.
  for (std::optional<size_t> rider : {std::optional<size_t>{}, std::optional<size_t>{5}}) {
    Carts carts;
    carts.carts = {on_line(30.5f, 0.0f, 3.0f)};
    carts.ridden = rider;
    EXPECT_FALSE(carts.update(world, FRAME, 1.0f, true));
    EXPECT_FALSE(carts.ridden);
    // The factor 0.96 is that of a free cart, so the throttle did not reach it and no ridden
    // damping applied.
    EXPECT_NEAR(carts.carts[0].speed, 3.0f * 0.96f, 1e-5f);
  }

  // An invalid rider index without the jump does not throttle anything.
  Carts stale;
  stale.carts = {on_line(30.5f)};
  stale.ridden = 3;
  stale.update(world, FRAME, 1.0f, false);
  EXPECT_EQ(stale.carts[0].speed, 0.0f);
}

TEST(Carts, Pick) {
  Carts carts;
  EXPECT_FALSE(carts.pick({0, 0, 0}, {1, 0, 0}, 5.0f));
  // Picking measures to a middle 0.35 above the cart's position, so y -0.35 puts the middles at
  // height 0.
  carts.carts = {Cart{{3, -0.35f, 0}, 0, 0}, Cart{{2, -0.35f, 0.5f}, 0, 0}, Cart{{2, -0.35f, -0.5f}, 0, 0},
                 Cart{{-2, -0.35f, 0}, 0, 0}};
  // Middles at (3, 0, 0), (2, 0, +-0.5) and (-2, 0, 0).
  EXPECT_EQ(carts.pick({0, 0, 0}, {1, 0, 0}, 5.0f), 2u) << "nearest along the ray, the later of a tie";
  EXPECT_EQ(carts.pick({0, 0.6f, 0}, {1, 0, 0}, 5.0f), 0u) << "0.6 from the middle counts, 0.78 does not";
  // The nearest middle is 2 along the ray, past the limit of 1.5.
  EXPECT_FALSE(carts.pick({0, 0, 0}, {1, 0, 0}, 1.5f)) << "beyond max";
  // The cart at x -2 is a full block from this ray, more than the pick radius, which lies between
  // 0.6 and 0.78.
  EXPECT_FALSE(carts.pick({-1, 0, 0}, {0, 0, 1}, 5.0f)) << "beside the ray";
  EXPECT_FALSE(carts.pick({4, 0, 0}, {1, 0, 0}, 5.0f)) << "all behind except none near";
  EXPECT_EQ(carts.pick({4, 0, 0}, {-1, 0, 0}, 5.0f), 0u);
}

TEST(Carts, SeedSavedAndPlaced) {
  for (uint64_t seed : {1ull, 20260826ull}) {
    Carts carts = Carts::from_seed(seed);
    const auto mines = voxel::structures::mineshaft_cart_spawns(seed);
    ASSERT_EQ(carts.carts.size(), mines.size() + 1);
    // The mineshaft carts come first, in the order of their spawns, and the home cart is last.
    for (size_t i = 0; i < mines.size(); ++i) {
      EXPECT_EQ(carts.carts[i], (Cart{{mines[i].x, mines[i].y, mines[i].z}, mines[i].yaw, 0.0f}));
    }
    const int32_t h = std::clamp(voxel::worldgen::surface_height(seed, 8, 8), 97, 232);
    const Cart& home = carts.carts.back();
    EXPECT_EQ(home.position[0], 16.5f);
    // One cell above the clamped surface plus the riding height of 0.08.
    EXPECT_NEAR(home.position[1], static_cast<float>(h) + 1.08f, 1e-4f);
    EXPECT_EQ(home.position[2], 5.5f);
    EXPECT_NEAR(home.yaw, HALF_PI, 1e-6f);
    EXPECT_FALSE(carts.ridden);

    // A snapshot holds the carts but not the rider, so a loaded list starts with nobody riding.
    Carts again = Carts::from_saved(carts.snapshot());
    EXPECT_EQ(again.carts, carts.carts);
    EXPECT_FALSE(again.ridden);
  }
  Carts placed;
  // Set before the snapshot, so that the empty result at the end shows the index is not saved with
  // the carts.
  placed.ridden = 0;
  placed.spawn({1, 2, 3}, 0.5f);
  EXPECT_EQ(placed.carts.back(), (Cart{{1, 2, 3}, 0.5f, 0.0f}));
  EXPECT_EQ(Carts::from_saved(placed.snapshot()).ridden, std::nullopt);
}

}  // namespace
