/*
 * Keeps the recipe tables and answers two kinds of question about them. For a crafting grid,
 * best_match merges the cells into one count per item, tests each row with shapeless_ok and picks
 * a winner, which grid_output and grid_consume turn into the product and the price. For an
 * inventory, craft and craft_gear check the whole price first, then remove it and add the product.
 * The grid functions only read, so their caller has to take the ingredients out itself.
 */
#include "game/crafting.hpp"

#include <algorithm>
#include <vector>

namespace game::crafting {
namespace {

using items::Item;
using items::ItemCount;
using inventory::Slot;
namespace b = voxel::block;

// Has to be constexpr because the ingredient lists and recipe tables built from it are.
constexpr Item block(b::BlockId id) { return Item::block(id); }

// --- Section: ingredient lists

constexpr ItemCount ONE_TRUNK[] = {{block(b::TRUNK), 1}};
// Recipe rows hold spans onto these arrays and own nothing. The arrays are named, with static
// storage, so that the spans stay valid for the whole run and one list can serve rows in several
// tables, as ONE_TRUNK does.
constexpr ItemCount ONE_BIRCH_TRUNK[] = {{block(b::BIRCH_TRUNK), 1}};
constexpr ItemCount FOUR_PLANKS[] = {{block(b::PLANKS), 4}};
constexpr ItemCount ONE_PLANK[] = {{block(b::PLANKS), 1}};
constexpr ItemCount TORCH_PARTS[] = {{Item::stick(), 1}, {block(b::COAL_ORE), 1}};
constexpr ItemCount SILVER_PARTS[] = {{Item::iron(), 1}, {Item::gold(), 1}};
constexpr ItemCount TWO_PLANKS[] = {{block(b::PLANKS), 2}};
constexpr ItemCount GATE_PARTS[] = {{block(b::PLANKS), 2}, {Item::stick(), 4}};
constexpr ItemCount SIX_PLANKS[] = {{block(b::PLANKS), 6}};
constexpr ItemCount SIX_COBBLESTONE[] = {{block(b::COBBLESTONE), 6}};
constexpr ItemCount RED_DYE[] = {{block(b::COBBLESTONE), 1}, {block(b::RED_FLOWER), 1}};
constexpr ItemCount YELLOW_DYE[] = {{block(b::COBBLESTONE), 1}, {block(b::YELLOW_FLOWER), 1}};
constexpr ItemCount BLUE_DYE[] = {{block(b::COBBLESTONE), 1}, {block(b::BLUE_FLOWER), 1}};
constexpr ItemCount RED_AND_YELLOW_WOOL[] = {{block(b::RED_WOOL), 1}, {block(b::YELLOW_WOOL), 1}};
constexpr ItemCount RED_AND_BLUE_WOOL[] = {{block(b::RED_WOOL), 1}, {block(b::BLUE_WOOL), 1}};
constexpr ItemCount TWO_COBBLESTONE[] = {{block(b::COBBLESTONE), 2}};
constexpr ItemCount FLAG_PARTS[] = {{Item::stick(), 1}, {block(b::RED_WOOL), 1}};
constexpr ItemCount EIGHT_PLANKS[] = {{block(b::PLANKS), 8}};
constexpr ItemCount EIGHT_COBBLESTONE[] = {{block(b::COBBLESTONE), 8}};
constexpr ItemCount BED_PARTS[] = {{block(b::PLANKS), 3}, {block(b::WHITE_WOOL), 2}};
constexpr ItemCount RAIL_PARTS[] = {{Item::stick(), 1}, {Item::iron(), 1}};
constexpr ItemCount FIVE_IRON[] = {{Item::iron(), 5}};
constexpr ItemCount FOUR_CLAY[] = {{block(b::CLAY), 4}};
constexpr ItemCount BOOKSHELF_PARTS[] = {{block(b::PLANKS), 6}, {block(b::RED_WOOL), 1}};
constexpr ItemCount LADDER_PARTS[] = {{block(b::PLANKS), 1}, {Item::stick(), 1}};
constexpr ItemCount NINE_IRON[] = {{Item::iron(), 9}};
constexpr ItemCount NINE_GOLD[] = {{Item::gold(), 9}};
constexpr ItemCount NINE_COPPER[] = {{Item::copper(), 9}};
constexpr ItemCount FOUR_SAND[] = {{block(b::SAND), 4}};
constexpr ItemCount FOUR_STONE[] = {{block(b::STONE), 4}};
constexpr ItemCount FOUR_SNOW[] = {{block(b::SNOW), 4}};
constexpr ItemCount NINE_DIAMOND_ORE[] = {{block(b::DIAMOND_ORE), 9}};
constexpr ItemCount NINE_LAPIS_ORE[] = {{block(b::LAPIS_ORE), 9}};
constexpr ItemCount NINE_REDSTONE_ORE[] = {{block(b::REDSTONE_ORE), 9}};
constexpr ItemCount ONE_SAND[] = {{block(b::SAND), 1}};
constexpr ItemCount ONE_IRON_ORE[] = {{block(b::IRON_ORE), 1}};
constexpr ItemCount ONE_GOLD_ORE[] = {{block(b::GOLD_ORE), 1}};
constexpr ItemCount ONE_COPPER_ORE[] = {{block(b::COPPER_ORE), 1}};
constexpr ItemCount ONE_DIAMOND_ORE[] = {{block(b::DIAMOND_ORE), 1}};
constexpr ItemCount ONE_EMERALD_ORE[] = {{block(b::EMERALD_ORE), 1}};
constexpr ItemCount ONE_COBBLESTONE[] = {{block(b::COBBLESTONE), 1}};
constexpr ItemCount CAKE_PARTS[] = {{Item::apple(), 1}, {Item::carrot(), 1}};

}  // namespace

// --- Section: recipe tables

constexpr std::array<Recipe, 6> GRID_RECIPES = {{
    {{block(b::PLANKS), 4}, ONE_TRUNK},
    {{block(b::PLANKS), 4}, ONE_BIRCH_TRUNK},
    {{block(b::WORKBENCH), 1}, FOUR_PLANKS},
    {{Item::stick(), 4}, ONE_PLANK},
    {{block(b::TORCH), 4}, TORCH_PARTS},
    {{Item::silver(), 1}, SILVER_PARTS},
}};

// The extern declaration in the header gives this constexpr table external linkage, and its row
// count has to agree with the size declared there. Every grid recipe except the birch one appears
// here too, on the same ingredient array but in another order, so a row number from one table
// means nothing in the other.
constexpr std::array<Recipe, 33> CRAFT_RECIPES = {{
    {{block(b::PLANKS), 4}, ONE_TRUNK},                 // 0
    {{Item::stick(), 4}, ONE_PLANK},                    // 1
    {{block(b::TORCH), 4}, TORCH_PARTS},                // 2
    {{block(b::FENCE), 2}, TWO_PLANKS},                 // 3
    {{block(b::GATE_CLOSED), 1}, GATE_PARTS},           // 4
    {{block(b::PLANK_STAIRS), 4}, SIX_PLANKS},          // 5
    {{block(b::STONE_STAIRS), 4}, SIX_COBBLESTONE},     // 6
    {{block(b::RED_WOOL), 4}, RED_DYE},                 // 7
    {{block(b::YELLOW_WOOL), 4}, YELLOW_DYE},           // 8
    {{block(b::BLUE_WOOL), 4}, BLUE_DYE},               // 9
    {{block(b::GREEN_WOOL), 2}, RED_AND_YELLOW_WOOL},   // 10
    {{block(b::PURPLE_WOOL), 2}, RED_AND_BLUE_WOOL},    // 11
    {{block(b::WHITE_WOOL), 2}, TWO_COBBLESTONE},       // 12
    {{block(b::FLAG), 1}, FLAG_PARTS},                  // 13
    {{block(b::WORKBENCH), 1}, FOUR_PLANKS},            // 14
    {{block(b::CHEST), 1}, EIGHT_PLANKS},               // 15
    {{block(b::FURNACE), 1}, EIGHT_COBBLESTONE},        // 16
    {{block(b::BED), 1}, BED_PARTS},                    // 17
    {{block(b::RAIL), 8}, RAIL_PARTS},                  // 18
    {{Item::cart(), 1}, FIVE_IRON},                     // 19
    {{block(b::BRICK), 4}, FOUR_CLAY},                  // 20
    {{block(b::BOOKSHELF), 1}, BOOKSHELF_PARTS},        // 21
    {{block(b::LADDER), 4}, LADDER_PARTS},              // 22
    {{block(b::IRON_BLOCK), 1}, NINE_IRON},             // 23
    {{block(b::GOLD_BLOCK), 1}, NINE_GOLD},             // 24
    {{block(b::COPPER_BLOCK), 1}, NINE_COPPER},         // 25
    {{block(b::SANDSTONE), 1}, FOUR_SAND},              // 26
    {{block(b::STONE_BRICK), 4}, FOUR_STONE},           // 27
    {{block(b::ICE), 1}, FOUR_SNOW},                    // 28
    {{block(b::DIAMOND_BLOCK), 1}, NINE_DIAMOND_ORE},   // 29
    {{block(b::LAPIS_BLOCK), 1}, NINE_LAPIS_ORE},       // 30
    {{block(b::REDSTONE_BLOCK), 1}, NINE_REDSTONE_ORE}, // 31
    {{Item::silver(), 1}, SILVER_PARTS},                // 32
}};

// FurnaceJob::recipe indexes this table, so its valid values are 0 to 7, and a default job smelts
// sand into glass.
constexpr std::array<Recipe, 8> SMELT_RECIPES = {{
    {{block(b::GLASS), 1}, ONE_SAND},
    {{Item::iron(), 1}, ONE_IRON_ORE},
    {{Item::gold(), 1}, ONE_GOLD_ORE},
    {{Item::copper(), 1}, ONE_COPPER_ORE},
    {{Item::diamond(), 1}, ONE_DIAMOND_ORE},
    {{Item::emerald(), 1}, ONE_EMERALD_ORE},
    {{block(b::STONE), 1}, ONE_COBBLESTONE},
    {{Item::cake(), 1}, CAKE_PARTS},
}};

// --- Section: matching

bool shapeless_ok(std::span<const ItemCount> have, const Recipe& recipe) {
  if (have.empty()) {
    // An ingredient with count 0 asks for nothing, so having no items pays for a recipe made up of
    // such ingredients, or of none.
    for (const auto& [item, k] : recipe.ingredients) {
      if (k != 0) return false;
    }
    return true;
  }
  if (recipe.ingredients.empty()) return false;
  // First pass: one item the recipe does not list spoils the match. A stick, coal ore and sand do
  // not make torches, although the torch parts are all there.
  for (const auto& [item, n] : have) {
    bool wanted = false;
    for (const auto& [ingredient, k] : recipe.ingredients) wanted = wanted || ingredient == item;
    if (!wanted) return false;
  }
  // Second pass: each ingredient must be held in full. Only the first entry for an item is looked
  // at, so planks listed as 3 and 1 would fail a recipe for 4; callers have to merge equal items
  // beforehand.
  for (const auto& [ingredient, k] : recipe.ingredients) {
    const ItemCount* held = nullptr;
    for (const ItemCount& entry : have) {
      if (entry.first == ingredient) {
        held = &entry;
        break;
      }
    }
    // A missing ingredient fails unless its count is 0. Five planks pass a recipe for four, since
    // 5 < 4 is false.
    if (held ? held->second < k : k != 0) return false;
  }
  return true;
}

// The pointer leads into the static GRID_RECIPES table, so it stays valid after the grid changes
// and must not be freed.
const Recipe* matching_grid(const std::array<Slot, inventory::GRID_SLOTS>& grid) {
  return best_match(GRID_RECIPES, grid);
}

// The result points into rows, so it lives only as long as the caller's table.
const Recipe* best_match(std::span<const Recipe> rows, const std::array<Slot, inventory::GRID_SLOTS>& grid) {
  std::vector<ItemCount> merged;
  // Add up equal items across cells, as shapeless_ok needs: planks lying as 3 and 1 become a
  // single entry of 4 and can make a workbench.
  for (const Slot& cell : grid) {
    // The dereferences of cell.item below rely on empty cells being skipped here.
    if (cell.empty()) continue;
    auto found = std::find_if(merged.begin(), merged.end(), [&](const ItemCount& e) { return e.first == *cell.item; });
    if (found == merged.end()) {
      merged.emplace_back(*cell.item, cell.count);
    } else {
      // Stacks past the limit cannot make the sum wrap into a small number.
      found->second = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{found->second} + cell.count, UINT32_MAX));
    }
  }
  // An empty grid makes nothing, even if a row without cost would accept it.
  if (merged.empty()) return nullptr;
  const Recipe* candidate = nullptr;
  uint64_t candidate_total = 0;
  for (const Recipe& recipe : rows) {
    if (!shapeless_ok(merged, recipe)) continue;
    // The total is what the recipe asks for, not what lies in the grid. Four planks satisfy both
    // the workbench, total 4, and the sticks, total 1; the workbench wins although the sticks come
    // later.
    uint64_t total = 0;
    for (const auto& [item, k] : recipe.ingredients) total += k;
    // A later row wins a tie: it asks for at least as much of what lies in the grid.
    if (!candidate || total >= candidate_total) {
      candidate = &recipe;
      candidate_total = total;
    }
  }
  return candidate;
}

std::optional<ItemCount> grid_output(const std::array<Slot, inventory::GRID_SLOTS>& grid) {
  const Recipe* recipe = matching_grid(grid);
  if (!recipe) return std::nullopt;
  return recipe->output;
}

// Gives the price of a single craft, whatever the grid holds: eight planks still report four. It
// matches the grid afresh, so call it before changing the contents that grid_output was asked
// about.
std::optional<std::span<const ItemCount>> grid_consume(const std::array<Slot, inventory::GRID_SLOTS>& grid) {
  const Recipe* recipe = matching_grid(grid);
  if (!recipe) return std::nullopt;
  return recipe->ingredients;
}

// --- Section: crafting from the inventory

bool can_afford(const inventory::Inventory& inventory, const Recipe& recipe) {
  return can_afford(inventory, recipe.ingredients);
}

// Unlike shapeless_ok, this ignores unrelated items. Each entry is compared with the full stock on
// its own, so an item must not be listed twice: three planks would pass a list asking for two
// planks and two planks again.
bool can_afford(const inventory::Inventory& inventory, std::span<const ItemCount> ingredients) {
  for (const auto& [item, n] : ingredients) {
    if (inventory::count_matching(inventory, item) < n) return false;
  }
  return true;
}

// The whole price is checked before anything is removed, so a refused craft leaves the inventory
// as it was.
std::pair<bool, uint32_t> craft(inventory::Inventory& inventory, const Recipe& recipe) {
  if (!can_afford(inventory, recipe)) return {false, 0};
  // Ingredients go out before the output comes in, so that a slot they empty can take the product.
  for (const auto& [item, n] : recipe.ingredients) inventory.remove(item, n);
  return {true, inventory.add(recipe.output.first, recipe.output.second)};
}

// An item without a gear cost is refused, just like one that is too dear, and the caller cannot
// tell the two apart from the result.
std::pair<bool, uint32_t> craft_gear(inventory::Inventory& inventory, Item item) {
  std::optional<std::vector<ItemCount>> costs = items::gear_cost(item);
  if (!costs) return {false, 0};
  for (const auto& [cost, n] : *costs) {
    if (inventory::count_matching(inventory, cost) < n) return {false, 0};
  }
  for (const auto& [cost, n] : *costs) inventory.remove(cost, n);
  return {true, inventory.add(item, 1)};
}

float FurnaceJob::progress() const {
  // With three seconds a job, t = 1.5 gives 0.5 and t = 4 is held at 1; a negative time gives 0.
  float p = t / SMELT_SECONDS;
  if (!(p > 0.0f)) return 0.0f;  // also a clock that is not a number
  return p < 1.0f ? p : 1.0f;
}

}  // namespace game::crafting
