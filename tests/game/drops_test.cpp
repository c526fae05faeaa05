#include "game/drops.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"
#include "world_fixture.hpp"

namespace {

using game::drops::DroppedItem;
using game::drops::Pickup;
using game::drops::PlayerFeet;
using game::items::Item;
namespace block = voxel::block;

using game::world_fixture::FRAME;

// Column (0, 0) with a stone floor whose top is y 10.
voxel::world::World drops_floor_world() {
  voxel::world::World world(3);
  game::world_fixture::load_columns(world, 0, 0, 0, 0);
  game::world_fixture::fill_layer(world, 9, 0, 16, 0, 16, block::STONE);
  return world;
}

DroppedItem item_at(float x, float y, float z, float age = 0.0f, uint32_t id = 1) {
  DroppedItem drop;
  drop.id = id;
  drop.count = 3;
  drop.position = {x, y, z};
  drop.age = age;
  drop.item = Item::block(block::PLANKS);
  return drop;
}

TEST(Drops, ThrownUpwardRisesThenRestsOnTheFloor) {
  auto world = drops_floor_world();
  std::vector<DroppedItem> drops{item_at(4.5f, 10.2f, 4.5f)};
  drops[0].velocity = {0.0f, 5.0f, 0.0f};
  float highest = 0.0f;
  for (int i = 0; i < 120; ++i) {
    EXPECT_TRUE(game::drops::update(drops, world, {}, FRAME).empty());
    highest = std::max(highest, drops[0].position[1]);
  }
  EXPECT_GT(highest, 10.8f);
  EXPECT_EQ(drops[0].position[1], 10.0f);
  EXPECT_EQ(drops[0].velocity[1], 0.0f);
  for (int i = 0; i < 60; ++i) game::drops::update(drops, world, {}, FRAME);
  EXPECT_EQ(drops[0].position[1], 10.0f);
}

TEST(Drops, PickedOnlyAfterSettling) {
  auto world = drops_floor_world();
  std::vector<DroppedItem> drops{item_at(4.5f, 10.0f, 4.5f)};
  const PlayerFeet local{0, {4.5f, 10.0f, 4.5f}};
  for (int i = 0; i < 47; ++i) {  // 47 frames: 0.783 s
    ASSERT_TRUE(game::drops::update(drops, world, {&local, 1}, FRAME).empty());
  }
  ASSERT_EQ(drops.size(), 1u);
  drops[0].age = 0.8f;  // not older than 0.8 yet
  ASSERT_TRUE(game::drops::update(drops, world, {&local, 1}, 0.0f).empty());
  auto pickups = game::drops::update(drops, world, {&local, 1}, 0.01f);  // 0.81 s
  ASSERT_EQ(pickups.size(), 1u);
  EXPECT_EQ(pickups[0], (Pickup{0, Item::block(block::PLANKS), 3}));
  EXPECT_TRUE(drops.empty());
}

TEST(Drops, NearestPlayerWinsAndTheFirstOnTies) {
  auto world = drops_floor_world();
  const PlayerFeet players[] = {{0, {4.0f, 10.0f, 4.5f}}, {2, {5.0f, 10.0f, 4.5f}}, {3, {4.5f, 10.0f, 4.2f}}};
  std::vector<DroppedItem> drops{item_at(4.5f, 10.5f, 4.5f, 1.0f, 1), item_at(4.4f, 10.5f, 4.5f, 1.0f, 2),
                                 item_at(4.5f, 10.5f, 4.9f, 1.0f, 3)};
  // Players 0 and 2 are 0.5 from the first item, player 3 only 0.3.
  auto pickups = game::drops::update(drops, world, players, 0.0f);
  ASSERT_EQ(pickups.size(), 3u);
  EXPECT_EQ(pickups[0].player, 3);
  EXPECT_EQ(pickups[1].player, 3);
  EXPECT_EQ(pickups[2].player, 0);  // 0.64 from players 0 and 2: the earlier one

  // Out of reach of both: pulled toward the nearer one only.
  const PlayerFeet apart[] = {{0, {2.3f, 10.0f, 4.5f}}, {1, {6.5f, 10.0f, 4.5f}}};
  drops = {item_at(4.5f, 10.5f, 4.5f, 1.0f)};
  EXPECT_TRUE(game::drops::update(drops, world, apart, 0.01f).empty());
  EXPECT_GT(drops[0].velocity[0], 0.0f);

  const PlayerFeet tied[] = {{4, {4.0f, 10.0f, 4.5f}}, {5, {5.0f, 10.0f, 4.5f}}};
  drops = {item_at(4.5f, 10.5f, 4.5f, 1.0f)};
  pickups = game::drops::update(drops, world, tied, 0.0f);
  ASSERT_EQ(pickups.size(), 1u);
  EXPECT_EQ(pickups[0].player, 4);
}

// The pull toward a player within 2.5 blocks falls off as one over the distance, about
// 26 blocks per second squared at one block; farther away there is none.
TEST(Drops, PullWeakensWithDistance) {
  const voxel::world::World nothing(3);  // no columns: nothing to land on
  constexpr float dt = 0.01f;
  auto pulled = [&](float distance) {
    std::vector<DroppedItem> drops{item_at(0.0f, 50.0f, 0.0f, 1.0f)};
    const PlayerFeet player{0, {distance, 49.5f, 0.0f}};  // the player point is feet + 0.5
    EXPECT_TRUE(game::drops::update(drops, nothing, {&player, 1}, dt).empty());
    EXPECT_EQ(drops.at(0).velocity[2], 0.0f);
    return drops.at(0).velocity[0];
  };
  const float at_one = pulled(1.0f);
  EXPECT_GT(at_one, 26.0f * dt * 0.9f);  // what damping takes in one short step is small
  EXPECT_LE(at_one, 26.0f * dt);
  for (float distance : {0.9f, 1.7f, 2.4f})
    EXPECT_NEAR(pulled(distance) * distance, at_one, 1e-5f) << distance;
  EXPECT_EQ(pulled(2.6f), 0.0f);
  EXPECT_LT(pulled(-2.0f), 0.0f);  // toward the player on the other side
  // Too young to be pulled, however close.
  std::vector<DroppedItem> young{item_at(0.0f, 50.0f, 0.0f, 0.5f)};
  const PlayerFeet close{0, {0.3f, 49.5f, 0.0f}};
  game::drops::update(young, nothing, {&close, 1}, dt);
  EXPECT_EQ(young[0].velocity[0], 0.0f);
}

TEST(Drops, ItemsInsideBlocksPopUp) {
  auto world = drops_floor_world();
  world.set_block(6, 10, 6, block::DIRT);
  std::vector<DroppedItem> drops{item_at(6.5f, 10.4f, 6.5f)};
  game::drops::update(drops, world, {}, FRAME);
  EXPECT_EQ(drops[0].position[1], 11.0f);
  EXPECT_EQ(drops[0].velocity[1], 0.0f);
}

TEST(Drops, ExpireAfterSixMinutes) {
  auto world = drops_floor_world();
  const PlayerFeet standing{0, {4.5f, 10.0f, 4.5f}};
  std::vector<DroppedItem> drops{item_at(4.5f, 10.0f, 4.5f, 359.99f, 1), item_at(8.5f, 10.0f, 8.5f, 100.0f, 2)};
  EXPECT_TRUE(game::drops::update(drops, world, {&standing, 1}, 0.02f).empty());
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].id, 2u);

  // No players: items still fall, age and expire.
  std::vector<DroppedItem> alone{item_at(2.5f, 30.0f, 2.5f, 350.0f)};
  for (int i = 0; i < 60 * 5; ++i) game::drops::update(alone, world, {}, FRAME);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].position[1], 10.0f);
  for (int i = 0; i < 60 * 6; ++i) game::drops::update(alone, world, {}, FRAME);
  EXPECT_TRUE(alone.empty());
}

}  // namespace
