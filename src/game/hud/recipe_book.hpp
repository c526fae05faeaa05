// The recipe books of the workbench and the furnace: one row per recipe with its
// ingredients, an arrow, the output and a status mark; rows the inventory can pay for
// are bright, the rest faded, and the furnace row that is smelting shows its progress.
// Nine rows or more go into two columns. No tooltips on this screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "game/crafting.hpp"
#include "game/hud/layout.hpp"
#include "game/inventory.hpp"

namespace game::hud {

// The book's heading: tile 29 "BARKÁCSOLÁS" for the workbench, 30 "KEMENCE" for the furnace.
struct RecipeTitle {
  uint8_t tile = 0;
  std::string_view text;
};
// A running smelt: its row and progress 0..1.
struct RecipeJob {
  size_t index = 0;
  float progress = 0;
};

struct RecipeLayout {
  size_t rows_per_column = 0;
  Rect panel;  // may reach past the surface: the top is pinned at 60
  Rect row(size_t i) const {
    size_t column = rows_per_column == 0 ? 0 : i / rows_per_column;
    size_t line = rows_per_column == 0 ? 0 : i % rows_per_column;
    return {panel.x + 16.0f + 446.0f * static_cast<float>(column), panel.y + 16.0f + 70.0f * static_cast<float>(line),
            440, 64};
  }
};
RecipeLayout recipe_layout(float W, float H, size_t row_count);

void draw_recipes(gfx::ui::QuadList& ui, float W, float H, const inventory::Inventory& inventory,
                  std::span<const crafting::Recipe> recipes, float cx, float cy, RecipeTitle title,
                  std::optional<RecipeJob> job);
// The row under the cursor, off-screen rows included; affordability plays no part.
std::optional<size_t> recipe_hit(float W, float H, size_t row_count, float cx, float cy);

}  // namespace game::hud
