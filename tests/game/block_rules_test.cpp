// Blocks in a player's hands: the item a broken block gives, stairs turned to the player,
// what a placement takes, break sounds, apples from leaves, food and the blow of a sword.
#include "game/block_rules.hpp"

#include <gtest/gtest.h>

namespace {

namespace rules = game::block_rules;
using game::items::Item;

TEST(BlockRules, SwordDamageByMaterial) {
  using M = game::items::Material;
  auto sword = [](M m) { return Item::tool(m, game::items::ToolKind::Sword); };
  EXPECT_FLOAT_EQ(rules::blow_damage(std::nullopt), 1.0f);
  EXPECT_FLOAT_EQ(rules::blow_damage(Item::block(3)), 1.0f);
  // The axe of the strongest material still gives the bare-hand 1.0: material counts only for
  // swords.
  EXPECT_FLOAT_EQ(rules::blow_damage(Item::tool(M::Obsidian, game::items::ToolKind::Axe)), 1.0f);
  EXPECT_FLOAT_EQ(rules::blow_damage(sword(M::Wood)), 2.0f);
  EXPECT_FLOAT_EQ(rules::blow_damage(sword(M::Gold)), 2.0f);
  EXPECT_FLOAT_EQ(rules::blow_damage(sword(M::Silver)), 3.5f);
  EXPECT_FLOAT_EQ(rules::blow_damage(sword(M::Obsidian)), 5.0f);
}

TEST(BlockRules, BlockToItemMap) {
  // An empty item means that the broken block gives nothing. Blocks 75 and 79 are turned stairs
  // and come back as 72 and 76, the first block of their group of four.
  struct Case {
    uint8_t block;
    std::optional<uint8_t> item;
  };
  const Case cases[] = {{3, 4},  {45, 4},  {48, 4},  {1, 1},   {72, 72}, {75, 72}, {76, 76}, {79, 76},
                        {70, 70}, {71, 70}, {82, 82}, {0, {}},  {15, {}}, {16, {}}, {32, {}}, {80, {}},
                        {81, {}}};
  for (const Case& c : cases) EXPECT_EQ(rules::block_item(c.block), c.item) << int(c.block);
}

TEST(BlockRules, StairsFaceTheWayThePlayerLooks) {
  const float pi = 3.14159265f;
  EXPECT_EQ(rules::placed_block(76, 0.0f), 76) << "facing +x";
  EXPECT_EQ(rules::placed_block(76, pi), 78) << "facing -x";
  // The heading picks the offset within the group: 0 for +x, 1 for pi / 2, 2 for pi and 3 for -pi
  // / 2. The direction already in the block is dropped, so 79 becomes 76 + 1 = 77.
  EXPECT_EQ(rules::placed_block(79, pi / 2), 77);
  EXPECT_EQ(rules::placed_block(72, -pi / 2), 75);
  EXPECT_EQ(rules::placed_block(3, 1.0f), 3);
  // The way back: each stair block maps to the first of its group, and other blocks stay as they
  // are.
  EXPECT_EQ(rules::placed_item(78), 76);
  EXPECT_EQ(rules::placed_item(73), 72);
  EXPECT_EQ(rules::placed_item(9), 9);
}

TEST(BlockRules, BreakSoundsAndApples) {
  EXPECT_EQ(rules::break_sound(9), rules::BreakSound::Wood);
  EXPECT_EQ(rules::break_sound(2), rules::BreakSound::Dig);
  EXPECT_EQ(rules::break_sound(3), rules::BreakSound::Pick);
  int falls = 0;
  for (int32_t x = 0; x < 1000; ++x) {
    const bool f = rules::apple_falls(42, x, 120, -x);
    // A second call has to agree, so the answer can depend only on the seed and the cell, not on a
    // running generator.
    EXPECT_EQ(f, rules::apple_falls(42, x, 120, -x));
    falls += f;
  }
  // A chance of 0.18 gives about 180 falls in 1000 cells, with a standard deviation near 12, so
  // the bounds lie about five deviations out.
  EXPECT_GT(falls, 120);
  EXPECT_LT(falls, 240);
  // Cells of seed 0x5151 by their draw: an apple only below 0.18.
  struct Cell { int32_t x, y, z; float draw; bool falls; } cells[] = {
      {2, 70, 2, 0.169f, true},    {12, 70, 2, 0.177f, true},    {2, 70, 0, 0.187f, false},
      {11, 70, -3, 0.193f, false}, {17, 70, 2, 0.213f, false},   {-30, -5, -30, 0.217f, false},
  };
  // The draw only labels a failure. The rows at 0.177 and 0.187 enclose the limit from both sides.
  for (const Cell& c : cells) EXPECT_EQ(rules::apple_falls(0x5151, c.x, c.y, c.z), c.falls) << "draw " << c.draw;
}

TEST(BlockRules, FoodValues) {
  EXPECT_EQ(rules::food_value(Item::apple()), 2.0f);
  EXPECT_EQ(rules::food_value(Item::carrot()), 1.5f);
  EXPECT_EQ(rules::food_value(Item::cake()), 4.0f);
  EXPECT_FALSE(rules::food_value(Item::block(3)));
}

}  // namespace
