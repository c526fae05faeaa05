#include "game/inventory.hpp"

#include <gtest/gtest.h>

#include "inventory_fixture.hpp"
#include "voxel/block.hpp"

using game::inventory::Inventory;
using game::inventory::Slot;
using game::inventory_fixture::full_of;
using game::inventory_fixture::PLANKS;
using game::inventory_fixture::TRUNK;
using game::items::ArmorPiece;
using game::items::Item;
using game::items::Material;
using game::items::ToolKind;
namespace block = voxel::block;

namespace {

const Item DIRT = Item::block(block::DIRT);
const Item COBBLE = Item::block(block::COBBLESTONE);
const Item STONE_PICK = Item::tool(Material::Stone, ToolKind::Pickaxe);

Slot stack(Item item, uint32_t count) { return Slot{item, count}; }

uint64_t total_items(const Inventory& inv) {
  uint64_t n = 0;
  auto sum = [&](const Slot& s) { n += s.count; };
  for (const Slot& s : inv.hotbar) sum(s);
  for (const Slot& s : inv.bag) sum(s);
  for (const Slot& s : inv.armor) sum(s);
  for (const Slot& s : inv.grid) sum(s);
  sum(inv.extra);
  sum(inv.held);
  return n;
}

}  // namespace

TEST(InventorySelect, TheHandIsTheSelectedHotbarSlotAndNoOther) {
  Inventory inv;
  inv.select(8);
  inv.hand() = {DIRT, 2};
  EXPECT_EQ(inv.hotbar[8], (Slot{DIRT, 2}));
  EXPECT_DEATH(inv.select(9), "selected hotbar slot out of range");
}

TEST(InventoryAdd, FillsStacksThenEmptySlots) {
  Inventory inv;
  EXPECT_EQ(inv.add(DIRT, 200), 0u);
  EXPECT_EQ(inv.hotbar[0], stack(DIRT, 128));
  EXPECT_EQ(inv.hotbar[1], stack(DIRT, 72));
  EXPECT_TRUE(inv.hotbar[2].empty());
  Inventory before = inv;
  EXPECT_EQ(inv.add(DIRT, 0), 0u);
  EXPECT_EQ(inv.hotbar, before.hotbar);
  // Tops up hotbar 1 before opening a new slot.
  EXPECT_EQ(inv.add(DIRT, 60), 0u);
  EXPECT_EQ(inv.hotbar[1], stack(DIRT, 128));
  EXPECT_EQ(inv.hotbar[2], stack(DIRT, 4));
  // Tools never join: a second pickaxe takes the first empty slot, hotbar before bag.
  inv.add(STONE_PICK, 1);
  EXPECT_EQ(inv.add(STONE_PICK, 1), 0u);
  EXPECT_EQ(inv.hotbar[3], stack(STONE_PICK, 1));
  EXPECT_EQ(inv.hotbar[4], stack(STONE_PICK, 1));
  // A full hotbar spills into the bag.
  Inventory bag_only;
  for (Slot& s : bag_only.hotbar) s = stack(COBBLE, 128);
  EXPECT_EQ(bag_only.add(PLANKS, 5), 0u);
  EXPECT_EQ(bag_only.bag[0], stack(PLANKS, 5));
}

TEST(InventoryAdd, FullInventoryReturnsEverythingAndLeavesExtraAlone) {
  Inventory inv = full_of(COBBLE);
  EXPECT_EQ(inv.add(PLANKS, 7), 7u);
  EXPECT_TRUE(inv.extra.empty());
  EXPECT_TRUE(inv.held.empty());
  // Equal stacks at the limit take nothing either.
  EXPECT_EQ(inv.add(COBBLE, 3), 3u);
}

TEST(InventoryAddLossless, NothingIsLost) {
  // Past the limit onto the first equal stack.
  Inventory inv = full_of(COBBLE);
  inv.hotbar[5] = stack(PLANKS, 100);
  EXPECT_EQ(inv.add_lossless(PLANKS, 40), 0u);
  EXPECT_EQ(inv.hotbar[5], stack(PLANKS, 140));
  // Into the empty selected slot.
  inv = full_of(COBBLE);
  inv.select(4);
  inv.hotbar[4].clear();
  EXPECT_EQ(inv.add_lossless(STONE_PICK, 2), 0u);  // one fits by add, one joins it
  EXPECT_EQ(inv.hotbar[4], stack(STONE_PICK, 2));
  // Into an empty or equal held stack.
  inv = full_of(COBBLE);
  EXPECT_EQ(inv.add_lossless(PLANKS, 5), 0u);
  EXPECT_EQ(inv.held, stack(PLANKS, 5));
  EXPECT_EQ(inv.add_lossless(PLANKS, 5), 0u);
  EXPECT_EQ(inv.held, stack(PLANKS, 10));
  // A held stack of another item is kept; the rest goes back to the caller.
  Inventory before = inv;
  EXPECT_EQ(inv.add_lossless(TRUNK, 9), 9u);
  EXPECT_EQ(inv.held, stack(PLANKS, 10));
  EXPECT_EQ(total_items(inv), total_items(before));
  // Counts never wrap.
  inv = full_of(COBBLE);
  inv.hotbar[0] = stack(PLANKS, UINT32_MAX - 1);
  inv.held = stack(DIRT, 1);
  EXPECT_EQ(inv.add_lossless(PLANKS, 5), 4u);
  EXPECT_EQ(inv.hotbar[0].count, UINT32_MAX);
}

TEST(InventoryRemove, AllOrNothingSelectedFirst) {
  Inventory inv;
  inv.hotbar[0] = stack(Item::apple(), 2);
  inv.bag[4] = stack(Item::apple(), 1);
  inv.extra = stack(Item::apple(), 1);
  EXPECT_EQ(game::inventory::count_matching(inv, Item::apple()), 4u);
  EXPECT_FALSE(inv.remove(Item::apple(), 5));
  EXPECT_EQ(inv.count(Item::apple()), 4u);
  EXPECT_EQ(inv.hotbar[0], stack(Item::apple(), 2));

  inv.select(3);
  inv.hotbar[3] = stack(Item::apple(), 2);
  EXPECT_TRUE(inv.remove(Item::apple(), 3));
  EXPECT_TRUE(inv.hotbar[3].empty());  // the selected slot gives first
  EXPECT_EQ(inv.hotbar[0], stack(Item::apple(), 1));
  EXPECT_TRUE(inv.remove(Item::apple(), 3));  // hotbar, bag, then the extra slot
  EXPECT_TRUE(inv.hotbar[0].empty());
  EXPECT_TRUE(inv.bag[4].empty());
  EXPECT_TRUE(inv.extra.empty());
  EXPECT_EQ(inv.count(Item::apple()), 0u);
  // Items in the grid or the hand are not counted.
  inv.grid[0] = stack(Item::apple(), 3);
  inv.held = stack(Item::apple(), 3);
  EXPECT_EQ(inv.count(Item::apple()), 0u);
}

TEST(InventoryClick, HeldStacksMergeAndSwap) {
  struct Case {
    Slot slot, hand, slot_after, hand_after;
  } cases[] = {
      {stack(COBBLE, 50), stack(COBBLE, 100), stack(COBBLE, 128), stack(COBBLE, 22)},
      {stack(COBBLE, 20), stack(COBBLE, 100), stack(COBBLE, 120), Slot{}},
      {stack(PLANKS, 50), stack(COBBLE, 100), stack(COBBLE, 100), stack(PLANKS, 50)},
      {stack(COBBLE, 5), Slot{}, Slot{}, stack(COBBLE, 5)},
      {Slot{}, stack(COBBLE, 5), stack(COBBLE, 5), Slot{}},
      {Slot{}, Slot{}, Slot{}, Slot{}},
      // Two equal tools stay put: nothing moves, nothing swaps.
      {stack(STONE_PICK, 1), stack(STONE_PICK, 1), stack(STONE_PICK, 1), stack(STONE_PICK, 1)},
      // A stack already past the limit takes nothing.
      {stack(COBBLE, 140), stack(COBBLE, 3), stack(COBBLE, 140), stack(COBBLE, 3)},
  };
  for (const Case& c : cases) {
    for (uint8_t area : {game::inventory::AREA_BAG, game::inventory::AREA_HOTBAR,
                         game::inventory::AREA_EXTRA, game::inventory::AREA_GRID}) {
      Inventory inv;
      Slot& target = area == game::inventory::AREA_BAG      ? inv.bag[26]
                     : area == game::inventory::AREA_HOTBAR ? inv.hotbar[8]
                     : area == game::inventory::AREA_EXTRA  ? inv.extra
                                                            : inv.grid[3];
      size_t index = area == game::inventory::AREA_BAG ? 26 : area == game::inventory::AREA_HOTBAR ? 8 : 3;
      target = c.slot;
      inv.held = c.hand;
      EXPECT_TRUE(inv.click_slot(area, index));
      EXPECT_EQ(target, c.slot_after) << int(area);
      EXPECT_EQ(inv.held, c.hand_after) << int(area);
    }
    Inventory inv;
    Slot chest = c.slot;
    inv.held = c.hand;
    inv.click_external(chest);
    EXPECT_EQ(chest, c.slot_after);
    EXPECT_EQ(inv.held, c.hand_after);
  }
}

TEST(InventoryClick, ArmourSlotsTakeOnlyTheirPiece) {
  const Item helmet = Item::armor(Material::Iron, ArmorPiece::Helmet);
  Inventory inv;
  inv.held = stack(Item::tool(Material::Iron, ToolKind::Sword), 1);
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(inv.click_slot(game::inventory::AREA_ARMOR, i));
  EXPECT_EQ(inv.held, stack(Item::tool(Material::Iron, ToolKind::Sword), 1));

  inv.held = stack(helmet, 1);
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(inv.click_slot(game::inventory::AREA_ARMOR, i));
  EXPECT_TRUE(inv.armor[1].empty());
  EXPECT_TRUE(inv.click_slot(game::inventory::AREA_ARMOR, 0));
  EXPECT_EQ(inv.armor[0], stack(helmet, 1));
  EXPECT_TRUE(inv.held.empty());
  // A different helmet swaps in; an empty hand may empty the slot.
  const Item gold_helmet = Item::armor(Material::Gold, ArmorPiece::Helmet);
  inv.held = stack(gold_helmet, 1);
  EXPECT_TRUE(inv.click_slot(game::inventory::AREA_ARMOR, 0));
  EXPECT_EQ(inv.armor[0], stack(gold_helmet, 1));
  EXPECT_EQ(inv.held, stack(helmet, 1));
  inv.held.clear();
  EXPECT_TRUE(inv.click_slot(game::inventory::AREA_ARMOR, 0));
  EXPECT_EQ(inv.held, stack(gold_helmet, 1));
  EXPECT_TRUE(inv.armor[0].empty());
}

TEST(InventoryClick, StrayAreaOrIndexIsRefused) {
  struct Case { uint8_t area; size_t index; } cases[] = {
      {game::inventory::AREA_BAG, 27}, {game::inventory::AREA_HOTBAR, 9},
      {game::inventory::AREA_ARMOR, 4}, {game::inventory::AREA_GRID, 4},
      {game::inventory::AREA_GRID, static_cast<size_t>(-1)}, {5, 0}, {255, 0}};
  for (const Case& c : cases) {
    Inventory inv = Inventory::with_starter_kit(true);
    inv.held = stack(Item::block(block::STONE), 7);
    const Inventory before = inv;
    EXPECT_FALSE(inv.click_slot(c.area, c.index)) << int(c.area) << " " << c.index;
    EXPECT_EQ(inv.held, before.held);
    EXPECT_EQ(inv.bag, before.bag);
    EXPECT_EQ(inv.hotbar, before.hotbar);
    EXPECT_EQ(inv.grid, before.grid);
    EXPECT_EQ(inv.armor, before.armor);
  }
}

TEST(InventoryCraftResult, TakesIntoTheHandOrRefuses) {
  Inventory inv;
  inv.grid[0] = stack(TRUNK, 3);
  EXPECT_TRUE(inv.take_craft_result());
  EXPECT_EQ(inv.held, stack(PLANKS, 4));
  EXPECT_EQ(inv.grid[0], stack(TRUNK, 2));

  // The hand cannot take 4 more planks: refused, grid untouched.
  inv.held = stack(PLANKS, 126);
  EXPECT_FALSE(inv.take_craft_result());
  EXPECT_EQ(inv.grid[0], stack(TRUNK, 2));
  EXPECT_EQ(inv.held, stack(PLANKS, 126));
  inv.held = stack(PLANKS, 124);  // exactly room for 4
  EXPECT_TRUE(inv.take_craft_result());
  EXPECT_EQ(inv.held, stack(PLANKS, 128));
  // A hand holding something else refuses too.
  inv.held = stack(COBBLE, 1);
  EXPECT_FALSE(inv.take_craft_result());
  EXPECT_EQ(inv.grid[0], stack(TRUNK, 1));
  // An empty or unmatched grid gives nothing.
  inv.held.clear();
  inv.grid = {};
  EXPECT_FALSE(inv.take_craft_result());
  inv.grid[2] = stack(COBBLE, 4);
  EXPECT_FALSE(inv.take_craft_result());
  EXPECT_TRUE(inv.held.empty());
}

TEST(InventoryCraftResult, IngredientsTakenFromCellsInOrder) {
  // Five planks over three cells make a workbench; the first cells give first.
  Inventory inv;
  inv.grid[0] = stack(PLANKS, 2);
  inv.grid[1] = stack(PLANKS, 1);
  inv.grid[3] = stack(PLANKS, 2);
  EXPECT_TRUE(inv.take_craft_result());
  EXPECT_EQ(inv.held, stack(Item::block(block::WORKBENCH), 1));
  EXPECT_TRUE(inv.grid[0].empty());
  EXPECT_TRUE(inv.grid[1].empty());
  EXPECT_EQ(inv.grid[3], stack(PLANKS, 1));
  // Two sticks and a coal ore: 4 torches, one stick left.
  inv = Inventory{};
  inv.grid[1] = stack(Item::stick(), 2);
  inv.grid[2] = stack(Item::block(block::COAL_ORE), 1);
  EXPECT_TRUE(inv.take_craft_result());
  EXPECT_EQ(inv.held, stack(Item::block(block::TORCH), 4));
  EXPECT_EQ(inv.grid[1], stack(Item::stick(), 1));
  EXPECT_TRUE(inv.grid[2].empty());
}

TEST(InventoryReturnFloating, GridThenHandBackInOrder) {
  Inventory inv;
  inv.grid[0] = stack(PLANKS, 3);
  inv.grid[2] = stack(TRUNK, 1);
  inv.held = stack(COBBLE, 10);
  EXPECT_TRUE(inv.return_floating().empty());
  EXPECT_EQ(inv.hotbar[0], stack(PLANKS, 3));
  EXPECT_EQ(inv.hotbar[1], stack(TRUNK, 1));
  EXPECT_EQ(inv.hotbar[2], stack(COBBLE, 10));
  EXPECT_TRUE(inv.held.empty());
  for (const Slot& cell : inv.grid) EXPECT_TRUE(cell.empty());

  // With no room, what does not fit comes back for the caller to drop.
  inv = full_of(DIRT);
  inv.bag[26] = stack(PLANKS, 126);
  inv.grid[1] = stack(PLANKS, 5);
  inv.held = stack(STONE_PICK, 1);
  auto rest = inv.return_floating();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0], (game::items::ItemCount{PLANKS, 3}));
  EXPECT_EQ(rest[1], (game::items::ItemCount{STONE_PICK, 1}));
  EXPECT_EQ(inv.bag[26], stack(PLANKS, 128));
  EXPECT_TRUE(inv.held.empty());
}

TEST(InventoryHotbarTypes, LaysOutByKind) {
  Inventory inv;
  inv.bag[3] = stack(TRUNK, 4);
  inv.hotbar[0] = stack(PLANKS, 7);
  inv.bag[10] = stack(PLANKS, 9);
  inv.hotbar[5] = stack(Item::apple(), 2);
  std::array<std::optional<Item>, 9> types = {TRUNK, Item::cake(), PLANKS};
  EXPECT_TRUE(inv.apply_hotbar_types(types).empty());
  EXPECT_EQ(inv.hotbar[0], stack(TRUNK, 4));
  // The cake occurs nowhere: slot 1 is left empty, and the leftovers go back through the
  // ordinary add, which fills it with the apples and tops up the planks of slot 2.
  EXPECT_EQ(inv.hotbar[1], stack(Item::apple(), 2));
  EXPECT_EQ(inv.hotbar[2], stack(PLANKS, 16));
  EXPECT_TRUE(inv.hotbar[3].empty());
  for (const Slot& s : inv.bag) EXPECT_TRUE(s.empty());

  // A slot typed for something absent stays empty when nothing is left over.
  inv = Inventory{};
  inv.bag[0] = stack(PLANKS, 1);
  std::array<std::optional<Item>, 9> only_last = {Item::cake(), std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, PLANKS};
  EXPECT_TRUE(inv.apply_hotbar_types(only_last).empty());
  EXPECT_TRUE(inv.hotbar[0].empty());
  EXPECT_EQ(inv.hotbar[8], stack(PLANKS, 1));
}

TEST(InventoryStarterKit, BothHotbars) {
  const Item axe = Item::tool(Material::Stone, ToolKind::Axe);
  const Item shovel = Item::tool(Material::Stone, ToolKind::Shovel);
  const Item sword = Item::tool(Material::Stone, ToolKind::Sword);
  const Item torch = Item::block(block::TORCH);
  std::array<Slot, 9> peaceful = {stack(STONE_PICK, 1), stack(axe, 1),   stack(shovel, 1),
                                   stack(PLANKS, 20),   stack(torch, 10), stack(Item::apple(), 5),
                                   stack(Item::carrot(), 5), Slot{}, Slot{}};
  std::array<Slot, 9> adventure = {stack(STONE_PICK, 1), stack(axe, 1),   stack(shovel, 1),
                                    stack(PLANKS, 20),   stack(torch, 10), stack(Item::apple(), 5),
                                    stack(sword, 1),     stack(Item::carrot(), 5), Slot{}};
  for (bool adv : {false, true}) {
    Inventory inv = Inventory::with_starter_kit(adv);
    EXPECT_EQ(inv.hotbar, adv ? adventure : peaceful) << adv;
    for (const Slot& s : inv.bag) EXPECT_TRUE(s.empty());
    EXPECT_EQ(inv.selected(), 0u);
    EXPECT_EQ(inv.gear_material, 1u);
    EXPECT_TRUE(inv.held.empty());
    EXPECT_TRUE(inv.extra.empty());
  }
}

TEST(InventoryArmour, ProtectionAndTiles) {
  Inventory inv;
  EXPECT_EQ(inv.armor_protection(), 0.0f);
  EXPECT_EQ(inv.armor_tiles(), 0u);
  for (uint8_t piece = 0; piece < 4; ++piece) {
    inv.armor[piece] = stack(Item::armor(Material::Obsidian, ArmorPiece(piece)), 1);
  }
  EXPECT_NEAR(inv.armor_protection(), 0.72f, 1e-6);
  EXPECT_EQ(inv.armor_tiles(), 0x7D017D017D017D01ull);

  struct Case {
    Material material;
    float protection;
  } cases[] = {{Material::Wood, 0.16f},    {Material::Stone, 0.24f},   {Material::Iron, 0.40f},
               {Material::Gold, 0.32f},    {Material::Silver, 0.48f},  {Material::Diamond, 0.60f},
               {Material::Emerald, 0.64f}};
  for (const Case& c : cases) {
    for (uint8_t piece = 0; piece < 4; ++piece) inv.armor[piece] = stack(Item::armor(c.material, ArmorPiece(piece)), 1);
    EXPECT_NEAR(inv.armor_protection(), c.protection, 1e-6) << int(c.material);
  }

  // Only iron boots: byte 6 = 1, byte 7 = 137.
  inv = Inventory{};
  inv.armor[3] = stack(Item::armor(Material::Iron, ArmorPiece::Boots), 1);
  EXPECT_EQ(inv.armor_tiles(), uint64_t{1} << 48 | uint64_t{137} << 56);
  EXPECT_NEAR(inv.armor_protection(), 0.10f, 1e-7);
  // Something other than armour in an armour slot draws and protects nothing.
  inv.armor[0] = stack(COBBLE, 1);
  EXPECT_EQ(inv.armor_tiles(), uint64_t{1} << 48 | uint64_t{137} << 56);
  EXPECT_NEAR(inv.armor_protection(), 0.10f, 1e-7);
}

TEST(InventoryArmour, AnotherPlayersBytesGiveTheTilesOfItsArmour) {
  // Byte k is armour slot k: 0 none, else the material + 1, the same tiles as one's own.
  for (uint8_t m = 0; m < game::items::MATERIAL_COUNT; ++m) {
    for (uint8_t piece = 0; piece < 4; ++piece) {
      Inventory inv;
      inv.armor[piece] = stack(Item::armor(Material(m), ArmorPiece(piece)), 1);
      EXPECT_EQ(game::inventory::armor_tiles_of(uint32_t(m + 1) << (8 * piece)), inv.armor_tiles())
          << "material " << int(m) << " piece " << int(piece);
    }
  }
  EXPECT_EQ(game::inventory::armor_tiles_of(0), 0u);
  // A byte past the materials (from the network) draws nothing in its slot only.
  EXPECT_EQ(game::inventory::armor_tiles_of(9u | 0xFFu << 8 | 3u << 16), uint64_t{1} << 32 | uint64_t{137} << 40);
}
