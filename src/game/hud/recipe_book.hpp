// The recipe books of the workbench and the furnace: one row per recipe with its
// ingredients, an arrow, the output and a status mark; rows the inventory can pay for
// are bright, the rest faded, and the furnace row that is smelting shows its progress.
// Nine rows or more go into two columns. No tooltips on this screen.
//
// A book taller than the window (the workbench's always at 720 px, the furnace's below
// 646 px) or a two-column book wider than it shows a window of whole lines that the
// wheel moves line by line, with a bar on the right telling where it stands; a book too
// wide for two columns is laid out in one. A book that fits is laid out in full.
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
  size_t lines_shown = 0;  // lines of each column in the panel; rows_per_column when it all fits
  size_t first_line = 0;   // the line at the panel's top, 0..last_line()
  Rect panel;              // the top is pinned at 60
  size_t last_line() const { return rows_per_column - lines_shown; }
  bool scrolls() const { return lines_shown < rows_per_column; }
  // Whether row i is in the panel's window of lines.
  bool shown(size_t i) const {
    size_t line = rows_per_column == 0 ? 0 : i % rows_per_column;
    return line >= first_line && line < first_line + lines_shown;
  }
  // Where row i is drawn: meaningful for shown rows only.
  Rect row(size_t i) const {
    size_t column = rows_per_column == 0 ? 0 : i / rows_per_column;
    size_t line = rows_per_column == 0 ? 0 : i % rows_per_column;
    return {panel.x + 16.0f + 446.0f * static_cast<float>(column),
            panel.y + 16.0f + 70.0f * (static_cast<float>(line) - static_cast<float>(first_line)), 440, 64};
  }
};
// The book's layout on a W x H surface with `first_line` (clamped) at the top.
RecipeLayout recipe_layout(float W, float H, size_t row_count, size_t first_line = 0);
// The first line after one wheel step of `amount` (positive: toward the top); steps of
// 0.01 or less move nothing.
size_t recipe_scroll(float W, float H, size_t row_count, size_t first_line, float amount);

void draw_recipes(gfx::ui::QuadList& ui, float W, float H, const inventory::Inventory& inventory,
                  std::span<const crafting::Recipe> recipes, float cx, float cy, RecipeTitle title,
                  std::optional<RecipeJob> job, size_t first_line = 0);
// The row under the cursor among the rows shown; affordability plays no part.
std::optional<size_t> recipe_hit(float W, float H, size_t row_count, float cx, float cy, size_t first_line = 0);

}  // namespace game::hud
