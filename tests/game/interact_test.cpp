/*
 * Runs the player's digging, tilling and placing frame by frame through Interact::update against a
 * small world, then checks the returned events, the changed blocks and the state left in the hand.
 * The fixture builds a new world for each test, and its helpers hold down one button for one
 * frame. Dig progress, the use cooldown and the ore glows carry over from call to call, so the
 * order and length of the updates matter. An update with both buttons up clears the dig and the
 * cooldown but still lets the glows run down. The last test needs no world and checks the digging
 * times directly.
 */
#include "game/interact.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "game/items.hpp"
#include "game/player.hpp"
#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/stream.hpp"
#include "voxel/world.hpp"
#include "world_fixture.hpp"

namespace {

using game::interact::Interact;
using game::interact::InteractEvent;
using game::items::Item;
namespace block = voxel::block;

using game::world_fixture::FRAME;

// A stone floor (top at y 10) over column (0, 0), the player on it at (8.5, 10, 8.5)
// looking along +x at eye height 11.62, and a streamer that generates nothing.
struct Hand : ::testing::Test {
  voxel::world::World world{5};
  // The generator returns empty chunks and the clock function always reports zero, so real time
  // has no influence on the results.
  voxel::stream::ChunkStreamer streamer{
      5, 2, [](uint64_t, int32_t, int32_t) { return voxel::chunk::Chunk{}; },
      [] { return std::chrono::nanoseconds{0}; }, 0};
  game::player::Player player;
  Interact hand;

  void SetUp() override {
    game::world_fixture::load_columns(world, -1, 1, -1, 1);
    game::world_fixture::fill_layer(world, 9, 0, 16, 0, 16, block::STONE);
    // From here the level ray runs through the cells (x, 11, 8) with x rising from 8, which is why
    // the tests put their targets at y 11 and z 8.
    player.position = {8.5f, 10.0f, 8.5f};
    player.yaw = 0.0f;
    player.pitch = 0.0f;
  }

  // Holds the dig button for one frame. Progress builds up in the hand, so a slow block needs
  // repeated calls without a release between them.
  std::vector<InteractEvent> dig(std::optional<Item> held = std::nullopt, float dt = FRAME) {
    return hand.update(world, streamer, player, true, false, std::nullopt, held, dt);
  }
  // Holds the use button for one frame. The block to place and the held item are separate
  // arguments, so a test can offer a block while a tool is in hand.
  std::vector<InteractEvent> use(std::optional<block::BlockId> place, std::optional<Item> held = std::nullopt,
                                 float dt = FRAME) {
    return hand.update(world, streamer, player, false, true, place, held, dt);
  }
  // A cell for which the world has no block reads as 255 instead of ending the test with an
  // exception.
  uint8_t at(int32_t x, int32_t y, int32_t z) const { return world.get_block(x, y, z).value_or(255); }
};

TEST_F(Hand, BareHandBreaksStoneWhenTheFramesSumTo1_4Seconds) {
  world.set_block(10, 11, 8, block::STONE);
  float summed = 0.0f;
  float last_crack = 0.0f;
  int frame = 0;
  std::vector<InteractEvent> events;
  for (; frame < 200; ++frame) {
    // Added up in the same float steps as the dig itself, so both round alike and the breaking
    // frame can be compared exactly.
    summed += FRAME;
    events = dig();
    if (!events.empty()) break;
    EXPECT_GT(hand.crack, last_crack);
    EXPECT_LT(hand.crack, 1.0f);
    EXPECT_NEAR(hand.crack, summed / 1.4f, 1e-5f);
    last_crack = hand.crack;
  }
  EXPECT_GE(summed, 1.4f);
  EXPECT_LT(summed - FRAME, 1.4f);
  // The loop leaves by break before its increment, so the number of updates is one more than the
  // index.
  EXPECT_EQ(frame + 1, 85);  // 84 frames of 1/60 s sum to just under 1.4 in f32
  EXPECT_GT(last_crack, 0.97f);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (InteractEvent{game::interact::EVENT_BROKEN, block::STONE, 10, 11, 8}));
  EXPECT_EQ(at(10, 11, 8), block::AIR);
  EXPECT_EQ(hand.crack, 0.0f);
  EXPECT_FALSE(hand.dig.has_value());
}

TEST_F(Hand, ToolsDigFasterAndSoftBlocksBreakAtOnce) {
  world.set_block(10, 11, 8, block::STONE);
  const Item pickaxe = Item::tool(game::items::Material::Stone, game::items::ToolKind::Pickaxe);
  const float needed = 1.4f / pickaxe.break_speed(block::STONE);
  ASSERT_LT(needed, 1.4f);
  int frames = 0;
  while (dig(pickaxe).empty() && frames < 200) ++frames;
  // The loop counts only the updates that broke nothing, hence the + 1. The dig can end only on a
  // whole frame, hence the tolerance of one. If the block never broke, 201 frames would be about
  // 3.35 s and fail here.
  EXPECT_NEAR((frames + 1) * FRAME, needed, FRAME);

  world.set_block(10, 11, 8, block::TORCH);  // 0.05 s: less than one frame
  EXPECT_EQ(dig(std::nullopt, 0.1f).size(), 1u);
}

TEST_F(Hand, ANewTargetRestartsTheDig) {
  world.set_block(10, 11, 8, block::STONE);
  world.set_block(10, 11, 9, block::STONE);
  for (int i = 0; i < 60; ++i) dig();
  // Sixty frames are 1 s of the 1.4 s that stone needs, which is 60 of 84 frames, or about 0.714.
  EXPECT_NEAR(hand.crack, 60.0f / 84.0f, 1e-3f);
  // Over the 1.5 to the face at x = 10 the ray drifts 1.5 * tan(0.45), about 0.72, so it arrives
  // at z 9.22, in the neighbouring block.
  player.yaw = 0.45f;  // now the ray meets (10, 11, 9)
  dig();
  ASSERT_TRUE(hand.target.has_value());
  EXPECT_EQ(hand.target->z, 9);
  // Only the current frame counts towards the new block; the 60 frames spent on the first are
  // dropped, not carried over.
  EXPECT_NEAR(hand.crack, 1.0f / 84.0f, 1e-4f);
  // Releasing the button resets too.
  hand.update(world, streamer, player, false, false, std::nullopt, std::nullopt, FRAME);
  EXPECT_EQ(hand.crack, 0.0f);
  EXPECT_FALSE(hand.dig.has_value());
}

TEST_F(Hand, AirWaterAndPortalsCannotBeDug) {
  for (uint8_t id : {block::AIR, block::WATER, block::PORTAL, block::END_PORTAL}) {
    world.set_block(10, 11, 8, id);
    world.set_block(13, 11, 8, id);
    // 400 frames are about 6.7 s, longer than the slowest block in the table at 4.5 s, so a block
    // that could be dug would have broken.
    for (int i = 0; i < 400; ++i) EXPECT_TRUE(dig().empty());
    EXPECT_EQ(hand.crack, 0.0f) << int(id);
    EXPECT_EQ(at(10, 11, 8), id);
  }
}

TEST_F(Hand, HoeTillsGrassOnlyAndNeverPlaces) {
  const Item hoe = Item::tool(game::items::Material::Wood, game::items::ToolKind::Hoe);
  world.set_block(10, 11, 8, block::STONE);
  EXPECT_TRUE(use(block::PLANKS, hoe).empty());
  EXPECT_EQ(at(9, 11, 8), block::AIR);
  // A use that does nothing starts no cooldown, which is why the grass below can be tilled by the
  // very next call.
  EXPECT_EQ(hand.cooldown, 0.0f);

  world.set_block(10, 11, 8, block::GRASS);
  auto events = use(block::PLANKS, hoe);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, game::interact::EVENT_TILLED);
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(at(10, 11, 8), block::DIRT);
  EXPECT_EQ(at(9, 11, 8), block::AIR);
  EXPECT_EQ(hand.cooldown, 0.25f);
}

TEST_F(Hand, HeldUseRepeatsEveryQuarterSecond) {
  world.set_block(13, 11, 8, block::STONE);  // a wall 4.5 ahead; blocks stack back toward the player
  constexpr float dt = 1.0f / 64.0f;        // 16 frames make 0.25 s exactly
  std::vector<int> placed_at;
  // Sixty frames hold the four uses at 0, 16, 32 and 48 and stop before 64, so the cooldown from
  // the last one is still running afterwards.
  for (int frame = 0; frame < 60; ++frame) {
    for (const InteractEvent& e : use(block::PLANKS, std::nullopt, dt)) {
      EXPECT_EQ(e.kind, game::interact::EVENT_PLACED);
      placed_at.push_back(frame);
    }
  }
  // 12, 11, 10 and 9; the next cell holds the player.
  EXPECT_EQ(placed_at, (std::vector<int>{0, 16, 32, 48}));
  EXPECT_EQ(at(9, 11, 8), block::PLANKS);
  EXPECT_EQ(at(8, 11, 8), block::AIR);

  // Releasing clears the cooldown (still running here), so a fresh click acts at once.
  EXPECT_GT(hand.cooldown, 0.0f);
  // Opens the cell in front of the player again, so that the fresh click has somewhere to place.
  world.set_block(9, 11, 8, block::AIR);
  hand.update(world, streamer, player, false, false, block::PLANKS, std::nullopt, dt);
  EXPECT_EQ(use(block::PLANKS, std::nullopt, dt).size(), 1u);
}

TEST_F(Hand, SolidBlocksStayOutOfThePlayer) {
  // Just short of straight down: the ray drops 1.62 from the eye and drifts only about 0.05, so it
  // meets the floor block (8, 9, 8) and the free cell is (8, 10, 8).
  player.pitch = -1.54f;  // looking down at the floor: the free cell is the feet cell
  EXPECT_TRUE(use(block::PLANKS).empty());
  EXPECT_EQ(at(8, 10, 8), block::AIR);
  // A torch isn't solid, so it may share the player's cell. It goes in without a release first
  // because the refused planks started no cooldown.
  auto events = use(block::TORCH);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (InteractEvent{game::interact::EVENT_PLACED, block::TORCH, 8, 10, 8}));
  // An id the block table does not know places nothing.
  hand.cooldown = 0.0f;
  // With the torch gone and the cooldown at zero, neither an occupied cell nor a wait can explain
  // the refusal that follows.
  world.set_block(8, 10, 8, block::AIR);
  EXPECT_TRUE(use(block::BLOCK_COUNT).empty());
}

TEST_F(Hand, OnlyReplaceableCellsTakeABlock) {
  world.set_block(12, 11, 8, block::STONE);
  world.set_block(11, 11, 8, block::WATER);  // rays pass water, and a block replaces it
  auto events = use(block::PLANKS);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (InteractEvent{game::interact::EVENT_PLACED, block::PLANKS, 11, 11, 8}));

  // With the eye inside leaves the free cell is the leaves' own cell, which is not
  // replaceable.
  world.set_block(8, 11, 8, block::LEAVES);
  // The planks placed above started the cooldown; left running, it would refuse the torch by
  // itself and hide the rule being tested.
  hand.cooldown = 0.0f;
  EXPECT_TRUE(use(block::TORCH).empty());
  EXPECT_EQ(at(8, 11, 8), block::LEAVES);
}

TEST_F(Hand, RedstoneOreGlowsWhileDugAndAfter) {
  world.set_block(10, 11, 8, block::REDSTONE_ORE);
  // Reads the low four bits of the light value in the cell between the player and the ore.
  auto light_in_front = [&] { return world.get_light(9, 11, 8).value() & 15; };
  auto events = dig();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (InteractEvent{game::interact::EVENT_GLOW, 0, 10, 11, 8}));
  EXPECT_GT(light_in_front(), 0);
  // The glow event comes only when the glow starts. Continued digging sends no more but keeps the
  // remaining time at its full 14 s.
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(dig().empty());
  EXPECT_FLOAT_EQ(hand.glows.at({10, 11, 8}), 14.0f);

  // Let go: the glow lasts 14 s and fades over its last 1.8 s.
  hand.update(world, streamer, player, false, false, std::nullopt, std::nullopt, 13.1f);
  auto lights = hand.redstone_glows();
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(lights[0][0], 10.5f);
  // 14 - 13.1 leaves 0.9 s, halfway through the fade, so the strength is 0.5. The first entry is
  // the middle of the cell along x.
  EXPECT_NEAR(lights[0][3], 0.9f / 1.8f, 1e-4f);
  hand.update(world, streamer, player, false, false, std::nullopt, std::nullopt, 1.0f);
  EXPECT_TRUE(hand.glows.empty());
  // When a glow runs out, its light must leave the world too, not just its entry in the map.
  EXPECT_EQ(light_in_front(), 0);

  // Dug to the end: the glow goes with the ore.
  dig();
  // The limit of 200 frames, about 3.3 s, is well past the ore's 1.7 s and only stops the loop if
  // the ore never breaks.
  for (int i = 0; i < 200 && at(10, 11, 8) == block::REDSTONE_ORE; ++i) dig();
  EXPECT_EQ(at(10, 11, 8), block::AIR);
  EXPECT_TRUE(hand.glows.empty());
  EXPECT_EQ(light_in_front(), 0);
}

TEST_F(Hand, AtMostEightGlowsInCellOrder) {
  // Ten glows go in from the highest x down, so the result shows cell order, not insertion order.
  // Cells 0 to 7 are returned and 8 and 9 are left out.
  for (int32_t i = 9; i >= 0; --i) hand.glows[{i, 5, 5}] = 14.0f;
  auto lights = hand.redstone_glows();
  ASSERT_EQ(lights.size(), 8u);
  for (size_t i = 0; i < lights.size(); ++i) {
    EXPECT_EQ(lights[i][0], static_cast<float>(i) + 0.5f);
    // 14 s left is far more than the 1.8 s fade, so the strength is capped at 1.
    EXPECT_EQ(lights[i][3], 1.0f);
  }
}

TEST(DigTimes, TableRows) {
  struct Case {
    uint8_t id;
    float seconds;  // < 0: cannot be dug
  } cases[] = {{block::AIR, -1},          {block::WATER_2, -1},     {block::END_PORTAL, -1},
               {block::TORCH, 0.05f},     {block::RAIL, 0.05f},     {block::LEAVES, 0.3f},
               {block::GLASS, 0.4f},      {block::PURPLE_WOOL, 0.5f}, {block::GRASS, 0.55f},
               {block::STRAW, 0.55f},     {block::CHEST, 0.9f},     {block::GATE_OPEN, 0.9f},
               {block::STONE, 1.4f},      {block::COPPER_BLOCK, 1.4f}, {block::STONE_STAIRS + 3, 1.4f},
               {block::IRON_BLOCK, 1.6f}, {block::REDSTONE_ORE, 1.7f}, {block::OBSIDIAN, 2.4f},
               {block::BEDROCK, 4.5f},    {200, -1}};
  for (const Case& c : cases) {
    auto seconds = game::interact::hardness(c.id);
    // The negative number exists only in this table; hardness itself reports such a block, or an
    // unknown id like 200, by returning no value.
    if (c.seconds < 0) {
      EXPECT_FALSE(seconds.has_value()) << int(c.id);
    } else {
      ASSERT_TRUE(seconds.has_value()) << int(c.id);
      EXPECT_EQ(*seconds, c.seconds) << int(c.id);
    }
  }
}

}  // namespace
