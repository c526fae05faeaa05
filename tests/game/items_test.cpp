/*
 * Checks items from several sides: the ids they are saved under, equality, stack limits, labels,
 * icons, break speeds and crafting costs. An item is a tag with two further fields, a and b, and
 * how far those two count depends on the tag. The tests build items through the factory functions
 * and hold them against tables of expected values. Where the type's own equality would skip a
 * field, a stricter helper compares all three. No state is shared between the tests, so they can
 * run in any order.
 */
#include "game/items.hpp"

#include <gtest/gtest.h>

#include <string>

#include "game/save.hpp"
#include "voxel/block.hpp"

using game::items::ArmorPiece;
using game::items::Item;
using game::items::Material;
using game::items::Tag;
using game::items::ToolKind;
namespace block = voxel::block;

namespace {

// Lists the blocks first, then for each material its 5 tools and 4 armor pieces, then the plain
// items. Plain tags start at 3, since the lower ones belong to blocks, tools and armor. The bounds
// 8, 5 and 4 are written out, so a new material, tool kind or armor piece has to be added here by
// hand.
std::vector<Item> every_item() {
  std::vector<Item> all;
  // The counter is an int because a uint8_t would wrap to 0 and loop forever if the block table
  // ever reached 256 entries.
  for (int id = 0; id < voxel::block::BLOCK_COUNT; ++id) all.push_back(Item::block(static_cast<uint8_t>(id)));
  for (uint8_t m = 0; m < 8; ++m) {
    for (uint8_t k = 0; k < 5; ++k) all.push_back(Item::tool(Material(m), ToolKind(k)));
    for (uint8_t p = 0; p < 4; ++p) all.push_back(Item::armor(Material(m), ArmorPiece(p)));
  }
  for (uint8_t t = 3; t < game::items::TAG_COUNT; ++t) all.push_back(Item::plain(Tag(t)));
  return all;
}

// Equality that also looks at unused bytes, so a round trip must give the very same value.
bool same_bytes(Item x, Item y) { return x.tag == y.tag && x.a == y.a && x.b == y.b; }

}  // namespace

TEST(ItemIds, RoundTripEveryItem) {
  std::vector<Item> all = every_item();
  // 8 materials by 5 tool kinds make 40, 8 by 4 armor pieces make 32, and 11 plain tags run from 3
  // up to the last one. Adding a tag changes the sum, so this line has to change with it.
  ASSERT_EQ(all.size(), size_t{block::BLOCK_COUNT} + 40u + 32u + 11u);
  // One flag for each value a uint16_t can hold, so whatever id comes back is a valid index.
  std::vector<bool> seen(65536, false);
  for (Item item : all) {
    uint16_t id = game::save::item_id(item);
    EXPECT_NE(id, game::save::EMPTY_ITEM_ID);
    EXPECT_FALSE(seen[id]) << "id " << id << " used twice";
    seen[id] = true;
    auto back = game::save::item_from_id(id);
    ASSERT_TRUE(back.has_value()) << id;
    EXPECT_TRUE(same_bytes(*back, item)) << id << " " << item.label();
  }
}

// Pins ids that saved worlds depend on. Tool ids fit 100 + kind * 8 + material, so the emerald hoe
// is 100 + 3 * 8 + 6 = 130; armor fits the same steps from 200, giving 200 + 1 * 8 + 1 = 209 for
// the stone chestplate. Blocks start at 256, so 338 is block 82. The gaps below 256 must give no
// item, while ids past the last block still give air.
TEST(ItemIds, FixedIdsLegacyAndUnknown) {
  struct Case {
    uint16_t id;
    std::optional<Item> item;
  } cases[] = {
      {1, Item::tool(Material::Stone, ToolKind::Pickaxe)},
      {2, Item::tool(Material::Stone, ToolKind::Axe)},
      {3, Item::tool(Material::Stone, ToolKind::Shovel)},
      {4, Item::tool(Material::Stone, ToolKind::Sword)},
      {5, Item::stick()}, {6, Item::iron()}, {7, Item::gold()}, {8, Item::apple()},
      {9, Item::carrot()}, {10, Item::cake()}, {11, Item::cart()}, {12, Item::copper()},
      {13, Item::silver()}, {14, Item::diamond()}, {15, Item::emerald()},
      {100, Item::tool(Material::Wood, ToolKind::Pickaxe)},
      {139, Item::tool(Material::Obsidian, ToolKind::Sword)},
      {130, Item::tool(Material::Emerald, ToolKind::Hoe)},
      {200, Item::armor(Material::Wood, ArmorPiece::Helmet)},
      {231, Item::armor(Material::Obsidian, ArmorPiece::Boots)},
      {209, Item::armor(Material::Stone, ArmorPiece::Chestplate)},
      {256, Item::block(block::AIR)}, {338, Item::block(block::CHEST)}, {300, Item::block(block::STONE_BRICK)},
      // The first block id past the table reads as air, however many blocks there are.
      {static_cast<uint16_t>(256 + block::BLOCK_COUNT), Item::block(block::AIR)}, {512, Item::block(block::AIR)}, {0xFFFF, Item::block(block::AIR)},
      {0, std::nullopt}, {16, std::nullopt}, {99, std::nullopt}, {140, std::nullopt},
      {199, std::nullopt}, {232, std::nullopt}, {255, std::nullopt},
  };
  for (const Case& c : cases) {
    auto item = game::save::item_from_id(c.id);
    // Stops the test on a mismatch, because the byte comparison below dereferences both optionals.
    ASSERT_EQ(item.has_value(), c.item.has_value()) << c.id;
    if (item) {
      EXPECT_TRUE(same_bytes(*item, *c.item)) << c.id;
    }
  }
  // Nothing writes the legacy ids: a stone pickaxe is written as its regular id.
  EXPECT_EQ(game::save::item_id(Item::tool(Material::Stone, ToolKind::Pickaxe)), 101);
}

// Which fields count follows from the tag: none for plain items, a for blocks, and both material
// and kind for tools. Gear does not stack, while blocks and plain items go up to 128.
TEST(Item, EqualityAndStackLimit) {
  EXPECT_EQ((Item{10, 3, 9}), (Item{10, 0, 0}));  // plain items: the tag alone decides
  EXPECT_EQ((Item{0, 4, 7}), Item::block(block::COBBLESTONE));      // a block ignores b
  EXPECT_NE(Item::block(block::COBBLESTONE), Item::block(block::STONE));
  EXPECT_NE(Item::tool(Material::Stone, ToolKind::Pickaxe), Item::tool(Material::Iron, ToolKind::Pickaxe));
  EXPECT_NE(Item::tool(Material::Stone, ToolKind::Pickaxe), Item::tool(Material::Stone, ToolKind::Axe));
  EXPECT_NE(Item::iron(), Item::gold());
  EXPECT_NE(Item::block(block::AIR), Item::tool(Material::Wood, ToolKind::Pickaxe));  // same bytes, other tag
  EXPECT_EQ(Item::tool(Material::Gold, ToolKind::Sword).stack_limit(), 1u);
  EXPECT_EQ(Item::armor(Material::Gold, ArmorPiece::Boots).stack_limit(), 1u);
  EXPECT_EQ(Item::block(block::PLANKS).stack_limit(), 128u);
  EXPECT_EQ(Item::cart().stack_limit(), 128u);
}

// Tool and armor labels put the material before the kind, but the icon ignores the material: the
// wood and the obsidian pickaxe both show 35.
TEST(Item, LabelsAndIcons) {
  struct Case {
    Item item;
    const char* label;
    uint8_t icon;
  } cases[] = {
      {Item::block(block::GRASS), "FŰ", 0},
      {Item::block(block::GRASS_TUFT), "FŰCSÓMÓ", 104},
      {Item::block(block::TRUNK), "FA", 7},
      {Item::block(block::CHEST), "LÁDA", 168},
      {Item::tool(Material::Wood, ToolKind::Pickaxe), "FA CSÁKÁNY", 35},
      {Item::tool(Material::Obsidian, ToolKind::Pickaxe), "OBSZIDIÁN CSÁKÁNY", 35},
      {Item::tool(Material::Stone, ToolKind::Axe), "KŐ FEJSZE", 36},
      {Item::tool(Material::Silver, ToolKind::Shovel), "EZÜST ÁSÓ", 37},
      {Item::tool(Material::Gold, ToolKind::Hoe), "ARANY KAPA", 154},
      {Item::tool(Material::Obsidian, ToolKind::Sword), "OBSZIDIÁN KARD", 38},
      {Item::armor(Material::Wood, ArmorPiece::Helmet), "FA SISAK", 155},
      {Item::armor(Material::Diamond, ArmorPiece::Chestplate), "GYÉMÁNT MELLVÉRT", 156},
      {Item::armor(Material::Emerald, ArmorPiece::Leggings), "SMARAGD LÁBVÉRT", 157},
      {Item::armor(Material::Obsidian, ArmorPiece::Boots), "OBSZIDIÁN CSIZMA", 158},
      {Item::stick(), "BOT", 42},    {Item::iron(), "VAS", 43},      {Item::gold(), "ARANY", 44},
      {Item::copper(), "RÉZ", 136},  {Item::silver(), "EZÜST", 159}, {Item::diamond(), "GYÉMÁNT", 160},
      {Item::emerald(), "SMARAGD", 161}, {Item::apple(), "ALMA", 39}, {Item::carrot(), "RÉPA", 40},
      {Item::cake(), "TORTA", 41},   {Item::cart(), "CSILLE", 145},
  };
  for (const Case& c : cases) {
    // Turning the label into a std::string makes the check compare the text, accented bytes
    // included, and not pointers.
    EXPECT_EQ(std::string(c.item.label()), c.label);
    EXPECT_EQ(c.item.icon(), c.icon) << c.label;
  }
  // Other blocks show their side tile.
  for (int id = 2; id < voxel::block::BLOCK_COUNT; ++id) {
    // Ids 0, 1 and 32 stay outside the side tile rule, so this loop says nothing about their
    // icons.
    if (id == 32) continue;
    EXPECT_EQ(Item::block(uint8_t(id)).icon(), voxel::block::INFOS[id].tile_side) << id;
  }
}

// A tool that suits the block works at its material's speed, and any other pairing gives 1.0. A
// hoe gets only 0.7 of that speed: gold is 5.5 for the axe and pickaxe, and 5.5 * 0.7 = 3.85 for
// the hoe. Swords and items that are not tools stay at 1.0 on the blocks tried here.
TEST(Item, BreakSpeeds) {
  struct Case {
    Item item;
    uint8_t block;
    float speed;
  } cases[] = {
      {Item::tool(Material::Wood, ToolKind::Hoe), 1, 1.4f},
      {Item::tool(Material::Gold, ToolKind::Axe), 82, 5.5f},
      {Item::tool(Material::Gold, ToolKind::Pickaxe), 2, 1.0f},
      {Item::tool(Material::Diamond, ToolKind::Pickaxe), 15, 1.0f},
      {Item::tool(Material::Diamond, ToolKind::Pickaxe), 0, 1.0f},
      {Item::tool(Material::Gold, ToolKind::Pickaxe), 3, 5.5f},
      {Item::tool(Material::Silver, ToolKind::Pickaxe), 79, 4.5f},
      {Item::tool(Material::Obsidian, ToolKind::Pickaxe), 53, 7.0f},
      {Item::tool(Material::Stone, ToolKind::Shovel), 35, 3.0f},
      {Item::tool(Material::Gold, ToolKind::Hoe), 34, 3.85f},
      {Item::tool(Material::Emerald, ToolKind::Axe), 65, 6.5f},
      {Item::tool(Material::Iron, ToolKind::Axe), 70, 4.0f},
      {Item::tool(Material::Iron, ToolKind::Axe), 3, 1.0f},
      {Item::tool(Material::Iron, ToolKind::Shovel), 7, 1.0f},
      {Item::tool(Material::Obsidian, ToolKind::Sword), 8, 1.0f},
      {Item::tool(Material::Obsidian, ToolKind::Sword), 3, 1.0f},
      {Item::tool(Material::Obsidian, ToolKind::Pickaxe), 52, 1.0f},
      {Item::tool(Material::Obsidian, ToolKind::Pickaxe), 200, 1.0f},
      {Item::block(block::COBBLESTONE), 3, 1.0f},
      {Item::apple(), 7, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.item.break_speed(c.block), c.speed) << c.item.label() << " on " << int(c.block);
  }
}

// The material part comes first and the sticks second, and the order matters because vectors are
// compared element by element. Wood, stone and obsidian are paid in blocks, the other materials in
// their plain items. Armor takes no sticks: 5 for a helmet, 8 for a chestplate, 7 for leggings and
// 4 for boots.
TEST(Item, GearCosts) {
  using Cost = std::vector<game::items::ItemCount>;
  EXPECT_EQ(game::items::gear_cost(Item::tool(Material::Wood, ToolKind::Shovel)),
            (Cost{{Item::block(block::PLANKS), 1}, {Item::stick(), 2}}));
  EXPECT_EQ(game::items::gear_cost(Item::tool(Material::Stone, ToolKind::Pickaxe)),
            (Cost{{Item::block(block::COBBLESTONE), 3}, {Item::stick(), 2}}));
  EXPECT_EQ(game::items::gear_cost(Item::tool(Material::Obsidian, ToolKind::Sword)),
            (Cost{{Item::block(block::OBSIDIAN), 2}, {Item::stick(), 1}}));
  EXPECT_EQ(game::items::gear_cost(Item::tool(Material::Silver, ToolKind::Hoe)),
            (Cost{{Item::silver(), 2}, {Item::stick(), 2}}));
  EXPECT_EQ(game::items::gear_cost(Item::armor(Material::Diamond, ArmorPiece::Chestplate)),
            (Cost{{Item::diamond(), 8}}));
  EXPECT_EQ(game::items::gear_cost(Item::armor(Material::Gold, ArmorPiece::Boots)), (Cost{{Item::gold(), 4}}));
  EXPECT_EQ(game::items::gear_cost(Item::armor(Material::Iron, ArmorPiece::Leggings)), (Cost{{Item::iron(), 7}}));
  EXPECT_EQ(game::items::gear_cost(Item::armor(Material::Emerald, ArmorPiece::Helmet)), (Cost{{Item::emerald(), 5}}));
  // Things that are not gear give no cost at all, which differs from an empty list that would read
  // as free.
  EXPECT_FALSE(game::items::gear_cost(Item::apple()).has_value());
  EXPECT_FALSE(game::items::gear_cost(Item::block(block::PLANKS)).has_value());
}
