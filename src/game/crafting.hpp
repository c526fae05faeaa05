// The four ways of making items: the bag screen's 2x2 grid (GRID_RECIPES), the
// workbench's book (CRAFT_RECIPES), the furnace (SMELT_RECIPES, 3 s a job) and the gear
// buttons (a tool or armour piece at its gear cost). Every recipe is shapeless: only
// which items and how many count, never where they lie. Row order is part of the data:
// grid matching prefers later rows on ties, the screens draw rows in order and a
// furnace job stores a row index.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "game/inventory.hpp"
#include "game/items.hpp"

namespace game::crafting {

struct Recipe {
  items::ItemCount output;
  std::span<const items::ItemCount> ingredients;  // distinct items
};

extern const std::array<Recipe, 6> GRID_RECIPES;
extern const std::array<Recipe, 33> CRAFT_RECIPES;
extern const std::array<Recipe, 8> SMELT_RECIPES;

// The grid recipe the grid's contents make: of the rows the merged contents satisfy, the
// one needing the most items, the later row on a tie. Null when none.
const Recipe* matching_grid(const std::array<inventory::Slot, inventory::GRID_SLOTS>& grid);
// The same choice among any rows (matching_grid is this over GRID_RECIPES).
const Recipe* best_match(std::span<const Recipe> rows,
                         const std::array<inventory::Slot, inventory::GRID_SLOTS>& grid);
std::optional<items::ItemCount> grid_output(const std::array<inventory::Slot, inventory::GRID_SLOTS>& grid);
std::optional<std::span<const items::ItemCount>> grid_consume(
    const std::array<inventory::Slot, inventory::GRID_SLOTS>& grid);

// Whether distinct items with counts pay for the recipe: every one of them an
// ingredient, each ingredient present in at least its count; surplus is fine.
bool shapeless_ok(std::span<const items::ItemCount> have, const Recipe& recipe);

// The hotbar, bag and extra slot together hold every ingredient.
bool can_afford(const inventory::Inventory& inventory, const Recipe& recipe);
// The same for a bare ingredient list, such as a gear cost.
bool can_afford(const inventory::Inventory& inventory, std::span<const items::ItemCount> ingredients);
// Crafts once from the counted slots: (crafted, the part of the output that did not fit
// and goes to the caller to drop).
std::pair<bool, uint32_t> craft(inventory::Inventory& inventory, const Recipe& recipe);
// One tool or armour piece at its gear cost: (crafted, 0 or 1 that did not fit).
std::pair<bool, uint32_t> craft_gear(inventory::Inventory& inventory, items::Item item);

constexpr float SMELT_SECONDS = 3.0f;

// A running smelt; the application keeps at most one and never saves it.
struct FurnaceJob {
  size_t recipe = 0;  // row of SMELT_RECIPES
  float t = 0.0f;     // seconds since the job started

  float progress() const;  // 0..1 over the three seconds
};

}  // namespace game::crafting
