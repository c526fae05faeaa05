/*
 * Checks recipe matching, paying from an inventory and smelting against fixed tables and small
 * hand-made recipes. A grid is first matched to a recipe row, and that row then decides both the
 * output and what is consumed. Crafting from an inventory pays first and stores the output
 * afterwards, reporting whatever found no slot. Rows are addressed by index throughout, so
 * inserting or reordering recipes shifts the meaning of these checks.
 */
#include "game/crafting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "inventory_fixture.hpp"
#include "voxel/block.hpp"

using game::crafting::CRAFT_RECIPES;
using game::crafting::FurnaceJob;
using game::crafting::GRID_RECIPES;
using game::crafting::SMELT_RECIPES;
using game::inventory::Inventory;
using game::inventory::Slot;
using game::inventory_fixture::full_of;
using game::inventory_fixture::PLANKS;
using game::inventory_fixture::TRUNK;
using game::items::Item;
using game::items::ItemCount;
using game::items::Material;
using game::items::ToolKind;
namespace block = voxel::block;

namespace {

const Item BIRCH = Item::block(block::BIRCH_TRUNK);
const Item COAL_ORE = Item::block(block::COAL_ORE);
const Item WORKBENCH = Item::block(block::WORKBENCH);
const Item TORCH = Item::block(block::TORCH);

using Grid = std::array<Slot, 4>;

// Gives the grid result a fixed optional type, so a grid without a match compares equal to
// std::nullopt in the case table.
std::optional<ItemCount> output_of(const Grid& grid) { return game::crafting::grid_output(grid); }

}  // namespace

// Amounts are summed over the cells, so the position of a stack does not matter: 3 planks in cell
// 0 and 2 in cell 2 make 5, enough for the workbench row's 4. Three planks fall short of that and
// drop to the stick row, which needs one. A surplus of a needed item is accepted, as two sticks
// with one coal still give torches.
TEST(GridMatching, LaterAndLargerRowsWin) {
  struct Case {
    const char* name;
    Grid grid;
    std::optional<ItemCount> output;
  } cases[] = {
      {"4 planks in one cell", {Slot{PLANKS, 4}}, ItemCount{WORKBENCH, 1}},
      {"4 planks spread", {Slot{PLANKS, 1}, Slot{PLANKS, 1}, Slot{PLANKS, 1}, Slot{PLANKS, 1}}, ItemCount{WORKBENCH, 1}},
      {"5 planks", {Slot{PLANKS, 3}, Slot{}, Slot{PLANKS, 2}}, ItemCount{WORKBENCH, 1}},
      {"1 plank", {Slot{PLANKS, 1}}, ItemCount{Item::stick(), 4}},
      {"3 planks", {Slot{PLANKS, 3}}, ItemCount{Item::stick(), 4}},
      {"2 planks in two cells", {Slot{}, Slot{PLANKS, 1}, Slot{}, Slot{PLANKS, 1}}, ItemCount{Item::stick(), 4}},
      {"trunk", {Slot{TRUNK, 1}}, ItemCount{PLANKS, 4}},
      {"birch trunk", {Slot{}, Slot{}, Slot{}, Slot{BIRCH, 64}}, ItemCount{PLANKS, 4}},
      {"stick and coal", {Slot{Item::stick(), 1}, Slot{COAL_ORE, 1}}, ItemCount{TORCH, 4}},
      {"two sticks and coal", {Slot{COAL_ORE, 1}, Slot{Item::stick(), 2}}, ItemCount{TORCH, 4}},
      {"iron and gold", {Slot{Item::gold(), 1}, Slot{Item::iron(), 1}}, ItemCount{Item::silver(), 1}},
      // A foreign item kills every match.
      {"iron, gold and a stick", {Slot{Item::iron(), 1}, Slot{Item::gold(), 1}, Slot{Item::stick(), 1}}, std::nullopt},
      {"trunk and birch trunk", {Slot{TRUNK, 1}, Slot{BIRCH, 1}}, std::nullopt},
      {"planks and a stone", {Slot{PLANKS, 4}, Slot{Item::block(block::STONE), 1}}, std::nullopt},
      {"a stick alone", {Slot{Item::stick(), 5}}, std::nullopt},
      {"coal alone", {Slot{COAL_ORE, 1}}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_of(c.grid), c.output) << c.name;
    // Output and consumption have to agree on whether the grid matches. If they differed, a craft
    // could give an item without taking anything, or take ingredients for nothing.
    auto consumed = game::crafting::grid_consume(c.grid);
    EXPECT_EQ(consumed.has_value(), c.output.has_value()) << c.name;
  }
  Grid coal_and_stick = {Slot{Item::stick(), 1}, Slot{COAL_ORE, 1}};
  // Comparing addresses shows which table row was chosen, and that the result points into the
  // table instead of at a copy.
  EXPECT_EQ(game::crafting::matching_grid(coal_and_stick), &GRID_RECIPES[4]);
  auto torch_parts = game::crafting::grid_consume(coal_and_stick);
  ASSERT_TRUE(torch_parts.has_value());
  // These are fatal checks because the next line indexes the list; going on with an empty optional
  // or a short list would read invalid memory.
  ASSERT_EQ(torch_parts->size(), 2u);
  EXPECT_EQ((*torch_parts)[0], (ItemCount{Item::stick(), 1}));
}

// Runs the matcher on small local tables, so the choice between competing rows does not depend on
// the game's own recipes. The total needed is compared first, and position decides only between
// equal totals.
TEST(GridMatching, TiesGoToTheLaterRow) {
  static const ItemCount one_plank[] = {{PLANKS, 1}};
  static const ItemCount two_planks[] = {{PLANKS, 2}};
  static const ItemCount plank_and_stick[] = {{PLANKS, 1}, {Item::stick(), 1}};
  using game::crafting::Recipe;
  const Recipe sticks{{Item::stick(), 4}, one_plank};
  const Recipe torches{{TORCH, 1}, one_plank};
  const Recipe fence{{Item::block(block::FENCE), 1}, two_planks};
  const Recipe ladder{{Item::block(block::LADDER), 1}, plank_and_stick};
  // Two cells add up to 3 planks: enough for the one-plank and two-plank rows, while the ladder
  // row fails for want of a stick.
  Grid three_planks = {Slot{PLANKS, 2}, Slot{PLANKS, 1}};
  struct Case {
    std::vector<Recipe> rows;
    size_t winner;  // index into rows, or rows.size() for none
  } cases[] = {
      {{sticks, torches}, 1},          // equal totals: the later row
      {{torches, sticks}, 1},
      {{fence, sticks}, 0},            // a larger total wins even from an earlier row
      {{sticks, fence}, 1},
      {{sticks, fence, torches}, 1},   // a later row with a smaller total does not
      {{ladder}, 1},                   // a needed stick is missing
      {{}, 0},
  };
  for (const Case& c : cases) {
    const Recipe* match = game::crafting::best_match(c.rows, three_planks);
    // An index equal to the row count stands for no match. The ladder case has one row and winner
    // 1, and the empty table has winner 0, so both expect a null pointer.
    if (c.winner >= c.rows.size()) {
      EXPECT_EQ(match, nullptr);
    } else {
      EXPECT_EQ(match, &c.rows[c.winner]);
    }
  }
  // In the game's own grid table four planks make the workbench (4) over the sticks (1).
  Grid four = {Slot{PLANKS, 4}};
  EXPECT_EQ(game::crafting::matching_grid(four), &GRID_RECIPES[2]);
}

TEST(ShapelessOk, EdgeRules) {
  // A needed amount of zero still names planks as a permitted item. With this row an empty grid
  // passes and so do 3 planks, but stone is rejected because the row does not list it.
  static const ItemCount none_needed[] = {{PLANKS, 0}};
  game::crafting::Recipe free_row{{Item::stick(), 1}, none_needed};
  game::crafting::Recipe no_ingredients{{Item::stick(), 1}, {}};
  std::vector<ItemCount> nothing;
  std::vector<ItemCount> planks = {{PLANKS, 3}};
  std::vector<ItemCount> stone = {{Item::block(block::STONE), 3}};
  EXPECT_TRUE(game::crafting::shapeless_ok(nothing, free_row));
  EXPECT_TRUE(game::crafting::shapeless_ok(nothing, no_ingredients));
  EXPECT_FALSE(game::crafting::shapeless_ok(nothing, GRID_RECIPES[3]));
  // A row without ingredients matches only an empty grid, since whatever lies in the grid is then
  // foreign to it.
  EXPECT_FALSE(game::crafting::shapeless_ok(planks, no_ingredients));
  EXPECT_TRUE(game::crafting::shapeless_ok(planks, free_row));
  EXPECT_FALSE(game::crafting::shapeless_ok(stone, free_row));
  EXPECT_TRUE(game::crafting::shapeless_ok(planks, GRID_RECIPES[3]));
  EXPECT_FALSE(game::crafting::shapeless_ok(planks, GRID_RECIPES[2]));  // 3 of 4 planks
}

TEST(RecipeTables, RowsTheScreensRelyOn) {
  // The sizes are pinned because other checks use fixed indices up to 5, 32 and 7; a changed size
  // is a prompt to recheck those indices.
  EXPECT_EQ(GRID_RECIPES.size(), 6u);
  EXPECT_EQ(CRAFT_RECIPES.size(), 33u);
  EXPECT_EQ(SMELT_RECIPES.size(), 8u);
  // Grid rows 0, 3, 4, 2 and 5 reappear as book rows 0, 1, 2, 14 and 32.
  struct Pair { size_t grid, book; } shared[] = {{0, 0}, {3, 1}, {4, 2}, {2, 14}, {5, 32}};
  for (auto [grid, book] : shared) {
    EXPECT_EQ(GRID_RECIPES[grid].output, CRAFT_RECIPES[book].output) << book;
    // Stops the test on a length mismatch, since the loop below indexes both rows by the grid
    // row's length and could run past a shorter book row.
    ASSERT_EQ(GRID_RECIPES[grid].ingredients.size(), CRAFT_RECIPES[book].ingredients.size());
    for (size_t i = 0; i < GRID_RECIPES[grid].ingredients.size(); ++i)
      EXPECT_EQ(GRID_RECIPES[grid].ingredients[i], CRAFT_RECIPES[book].ingredients[i]) << book;
  }
  EXPECT_EQ(CRAFT_RECIPES[18].output, (ItemCount{Item::block(block::RAIL), 8}));
  EXPECT_EQ(CRAFT_RECIPES[29].ingredients[0], (ItemCount{Item::block(block::DIAMOND_ORE), 9}));
  EXPECT_EQ(CRAFT_RECIPES[4].output, (ItemCount{Item::block(block::GATE_CLOSED), 1}));
  EXPECT_EQ(SMELT_RECIPES[1].output, (ItemCount{Item::iron(), 1}));
  EXPECT_EQ(SMELT_RECIPES[1].ingredients[0], (ItemCount{Item::block(block::IRON_ORE), 1}));
  // Ingredient items within a row are distinct.
  auto distinct = [](const game::crafting::Recipe& r) {
    // Compares each ingredient with those after it, so one pair is looked at once. Only the item
    // counts, not the amount: the same item listed twice with different amounts still fails.
    for (size_t i = 0; i < r.ingredients.size(); ++i)
      for (size_t j = i + 1; j < r.ingredients.size(); ++j)
        if (r.ingredients[i].first == r.ingredients[j].first) return false;
    // An empty ingredient list fails too, so the tables may not hold a row that costs nothing.
    return !r.ingredients.empty();
  };
  for (const auto& r : GRID_RECIPES) EXPECT_TRUE(distinct(r));
  for (const auto& r : CRAFT_RECIPES) EXPECT_TRUE(distinct(r));
  for (const auto& r : SMELT_RECIPES) EXPECT_TRUE(distinct(r));
}

// Payment draws on the hotbar, the bag and the extra slot together. The result pair tells whether
// the craft took place and how many output items found no room.
TEST(Craft, FromTheCountedSlots) {
  Inventory inv;
  inv.hotbar[0] = Slot{PLANKS, 2};
  inv.bag[5] = Slot{PLANKS, 3};
  inv.extra = Slot{Item::block(block::WHITE_WOOL), 2};
  // Bed: 3 planks and 2 white wool, the wool in the extra slot.
  EXPECT_TRUE(game::crafting::can_afford(inv, CRAFT_RECIPES[17]));
  // A bare list counts the same slots: 5 planks pay for 5 but not 6.
  const game::items::ItemCount five[] = {{PLANKS, 5}}, six[] = {{PLANKS, 6}};
  EXPECT_TRUE(game::crafting::can_afford(inv, five));
  EXPECT_FALSE(game::crafting::can_afford(inv, six));
  // The bed takes 3 of the 5 planks, leaving 2, and both wool from the extra slot, leaving it
  // empty.
  EXPECT_EQ(game::crafting::craft(inv, CRAFT_RECIPES[17]), std::make_pair(true, 0u));
  EXPECT_EQ(inv.count(PLANKS), 2u);
  EXPECT_TRUE(inv.extra.empty());
  EXPECT_EQ(inv.count(Item::block(block::BED)), 1u);
  // A row the inventory cannot pay changes nothing.
  Inventory before = inv;
  EXPECT_FALSE(game::crafting::can_afford(inv, CRAFT_RECIPES[15]));
  EXPECT_EQ(game::crafting::craft(inv, CRAFT_RECIPES[15]), std::make_pair(false, 0u));
  EXPECT_EQ(inv.hotbar, before.hotbar);
  EXPECT_EQ(inv.bag, before.bag);
  // Output that does not fit comes back as the rest.
  Inventory full = full_of(Item::block(block::STONE));
  // The single trunk is the whole content of its slot. Taking it before placing the output frees
  // that slot for the 4 planks; in the opposite order they would have found no room.
  full.bag[0] = Slot{TRUNK, 1};
  EXPECT_EQ(game::crafting::craft(full, CRAFT_RECIPES[0]), std::make_pair(true, 0u));  // the freed slot
  EXPECT_EQ(full.bag[0], (Slot{PLANKS, 4}));
  // Paid from the extra slot, the cart finds no free slot and comes back as the rest.
  full.bag[0] = Slot{Item::block(block::STONE), 128};
  full.extra = Slot{Item::iron(), 5};
  // The 5 iron empty the extra slot, yet the cart is still returned as 1 left over: a freed extra
  // slot is used for paying but not for storing output. The craft counts as done, so the caller
  // must handle the rest or the cart is lost.
  EXPECT_EQ(game::crafting::craft(full, CRAFT_RECIPES[19]), std::make_pair(true, 1u));
  EXPECT_TRUE(full.extra.empty());
  EXPECT_EQ(full.count(Item::cart()), 0u);
}

TEST(Craft, GearAtItsCost) {
  const Item pickaxe = Item::tool(Material::Stone, ToolKind::Pickaxe);
  Inventory inv;
  inv.hotbar[0] = Slot{Item::block(block::COBBLESTONE), 4};
  inv.hotbar[1] = Slot{Item::stick(), 1};
  Inventory before = inv;
  // The pickaxe costs 3 cobblestone and 2 sticks. With 4 and 1 in hand the call fails and leaves
  // the hotbar as it was, cobblestone included.
  EXPECT_EQ(game::crafting::craft_gear(inv, pickaxe), std::make_pair(false, 0u));  // one stick short
  EXPECT_EQ(inv.hotbar, before.hotbar);
  // The second stick lies in the bag, so the cost is met only by adding up both places. Afterwards
  // 4 - 3 = 1 cobblestone remains.
  inv.bag[0] = Slot{Item::stick(), 1};
  EXPECT_EQ(game::crafting::craft_gear(inv, pickaxe), std::make_pair(true, 0u));
  EXPECT_EQ(inv.count(Item::block(block::COBBLESTONE)), 1u);
  EXPECT_EQ(inv.count(Item::stick()), 0u);
  EXPECT_EQ(inv.count(pickaxe), 1u);
  // An item that is not gear gives the same result as a shortage: false with no rest.
  EXPECT_EQ(game::crafting::craft_gear(inv, Item::apple()), std::make_pair(false, 0u));
  // With no free slot the new piece comes back to be dropped.
  Inventory full = full_of(Item::diamond());
  auto helmet = Item::armor(Material::Diamond, game::items::ArmorPiece::Helmet);
  EXPECT_EQ(game::crafting::craft_gear(full, helmet), std::make_pair(true, 1u));
  // The filled inventory holds 36 stacks of 128, or 4608 diamonds. The helmet takes 5 and leaves
  // 4603; no stack runs empty, so no slot opens for it.
  EXPECT_EQ(full.count(Item::diamond()), 36u * 128u - 5u);
}

// Progress is elapsed time over 3 seconds, held between 0 and 1: 1.5 gives 0.5 and 4 gives 1. NaN
// has to come out as 0, because a NaN result would compare unequal to any expected value.
TEST(Furnace, ProgressAndASmelt) {
  struct Case { float t, progress; } cases[] = {
      {0.0f, 0.0f}, {1.5f, 0.5f}, {3.0f, 1.0f}, {4.0f, 1.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ((FurnaceJob{0, c.t}.progress()), c.progress) << c.t;
  }
  // Apple and carrot become a cake: both taken at the start, the cake after 3 s.
  Inventory inv;
  inv.hotbar[0] = Slot{Item::apple(), 1};
  inv.hotbar[1] = Slot{Item::carrot(), 2};
  const auto& row = SMELT_RECIPES[7];
  ASSERT_TRUE(game::crafting::can_afford(inv, row));
  // The job holds just a row index and a time, so the ingredients are removed here by hand, after
  // the affordability check and before the job begins.
  for (auto [item, n] : row.ingredients) ASSERT_TRUE(inv.remove(item, n));
  FurnaceJob job{7, 0.0f};
  EXPECT_EQ(inv.count(Item::apple()), 0u);
  EXPECT_EQ(inv.count(Item::carrot()), 1u);
  // One carrot is left but no apple, so the same row cannot be started a second time.
  EXPECT_FALSE(game::crafting::can_afford(inv, row));
  int frames = 0;
  while (job.t < game::crafting::SMELT_SECONDS) {
    job.t += 1.0f / 60.0f;
    ++frames;
  }
  // Three seconds at 60 frames make 180 steps. Adding 1/60 repeatedly in float rounds, so the
  // limit may be crossed one frame early or late.
  EXPECT_NEAR(frames, 180, 1);
  // The job's stored index leads back to the recipe for its output; a return of 0 means that the
  // whole cake fitted.
  EXPECT_EQ(inv.add(SMELT_RECIPES[job.recipe].output.first, SMELT_RECIPES[job.recipe].output.second), 0u);
  EXPECT_EQ(inv.count(Item::cake()), 1u);
}
