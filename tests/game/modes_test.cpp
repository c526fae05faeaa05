/*
 * Checks how a game mode's goals advance and what finishing them pays. Collected items enter
 * through on_event and passing time through tick, and both return the messages raised by that
 * call. A goal ends once, either done or expired, and from then on neither call changes its
 * outcome.
 */
#include "game/modes.hpp"
#include "voxel/block.hpp"

#include <gtest/gtest.h>

using game::items::Item;
using game::items::Material;
using game::items::ToolKind;
using game::modes::GameMode;
using game::modes::ModeMessage;
using Messages = std::vector<ModeMessage>;
namespace block = voxel::block;

// Progress stops at the target: 3 + 4 would be 7, but 5 is kept. The message comes only with the
// event that reaches it, so later events stay silent.
TEST(GameMode, GoalCountsOnce) {
  const Item diamond_ore = Item::block(block::DIAMOND_ORE);
  GameMode mode = GameMode::with_goal(0, 0.0f, 5, diamond_ore);
  EXPECT_EQ(mode.on_event(3, diamond_ore), Messages{});
  EXPECT_EQ(mode.goals[0].progress, 3u);
  EXPECT_EQ(mode.on_event(2, Item::block(block::GOLD_ORE)), Messages{});  // gold ore is not diamond ore
  EXPECT_EQ(mode.goals[0].progress, 3u);
  EXPECT_EQ(mode.on_event(4, diamond_ore), Messages{game::modes::GOAL_REACHED});
  EXPECT_EQ(mode.goals[0].progress, 5u);
  EXPECT_TRUE(mode.goals[0].done);
  EXPECT_EQ(mode.on_event(4, diamond_ore), Messages{});
  EXPECT_EQ(mode.goals[0].progress, 5u);
  // A huge amount neither wraps nor overshoots.
  GameMode big = GameMode::with_goal(0, 0.0f, 10, diamond_ore);
  big.on_event(5, diamond_ore);
  // In 32 bits 5 + UINT32_MAX would wrap to 4 and leave the goal open, so the sum has to be
  // limited before it can overflow.
  EXPECT_EQ(big.on_event(UINT32_MAX, diamond_ore), Messages{game::modes::GOAL_REACHED});
  EXPECT_EQ(big.goals[0].progress, 10u);

  // Items are matched by full equality, so a pickaxe of another material does not count.
  GameMode tools = GameMode::with_goal(0, 0.0f, 1, Item::tool(Material::Iron, ToolKind::Pickaxe));
  EXPECT_EQ(tools.on_event(1, Item::tool(Material::Stone, ToolKind::Pickaxe)), Messages{});
  EXPECT_EQ(tools.on_event(1, Item::tool(Material::Iron, ToolKind::Pickaxe)), Messages{game::modes::GOAL_REACHED});
}

// The first argument of with_goal decides whether the limit applies: 1 is timed, 0 is not. Expiry
// comes when the elapsed time reaches the limit, so 299 + 1 = 300 is already too late.
TEST(GameMode, TimedGoalExpiresOnce) {
  GameMode mode = GameMode::with_goal(1, 300.0f, 3, Item::block(block::TRUNK));
  EXPECT_EQ(mode.tick(299.0f), Messages{});
  EXPECT_FALSE(mode.goals[0].expired);
  EXPECT_EQ(mode.tick(1.0f), Messages{game::modes::TIME_UP});
  EXPECT_TRUE(mode.goals[0].expired);
  EXPECT_EQ(mode.tick(1.0f), Messages{});
  EXPECT_FLOAT_EQ(mode.goals[0].elapsed, 300.0f);  // a finished goal no longer runs
  EXPECT_EQ(mode.on_event(3, Item::block(block::TRUNK)), Messages{});  // too late
  EXPECT_EQ(mode.goals[0].progress, 0u);

  // Untimed goals count time but never expire, whatever the limit holds.
  GameMode untimed = GameMode::with_goal(0, 5.0f, 3, Item::block(block::TRUNK));
  EXPECT_EQ(untimed.tick(1000.0f), Messages{});
  EXPECT_FALSE(untimed.goals[0].expired);
  EXPECT_FLOAT_EQ(untimed.goals[0].elapsed, 1000.0f);

  // A done goal never expires.
  GameMode won = GameMode::with_goal(1, 10.0f, 1, Item::block(block::TRUNK));
  EXPECT_EQ(won.on_event(1, Item::block(block::TRUNK)), Messages{game::modes::GOAL_REACHED});
  EXPECT_EQ(won.tick(20.0f), Messages{});
  EXPECT_FALSE(won.goals[0].expired);

  // A mode without goals accepts both calls and reports nothing.
  GameMode none;
  EXPECT_EQ(none.tick(1.0f), Messages{});
  EXPECT_EQ(none.on_event(1, Item::block(block::TRUNK)), Messages{});
}

// Prizes 0 and 1 have lists of their own, and the larger numbers tried here all get the third, so
// a high index still pays out. The order of the entries is part of the check.
TEST(GameMode, Prizes) {
  using Prize = std::vector<game::items::ItemCount>;
  EXPECT_EQ(game::modes::prize_items(0), (Prize{{Item::tool(Material::Diamond, ToolKind::Pickaxe), 1},
                                                {Item::tool(Material::Diamond, ToolKind::Sword), 1},
                                                {Item::tool(Material::Diamond, ToolKind::Axe), 1},
                                                {Item::diamond(), 10}}));
  EXPECT_EQ(game::modes::prize_items(1), (Prize{{Item::gold(), 30}, {Item::block(block::GOLD_BLOCK), 3}, {Item::cake(), 3}}));
  Prize third = {{Item::block(block::DIAMOND_BLOCK), 2}, {Item::block(block::GLOWSTONE), 12}, {Item::block(block::OBSIDIAN), 12}, {Item::block(block::LAPIS_BLOCK), 4}};
  EXPECT_EQ(game::modes::prize_items(2), third);
  EXPECT_EQ(game::modes::prize_items(7), third);
  EXPECT_EQ(game::modes::prize_items(255), third);
}
