/*
 * Turns a recipe list into a panel of whole lines, draws the lines in view and finds the row under
 * the cursor. recipe_layout is the common base: scrolling, drawing and hit testing each call it
 * and get the same clamped first line. The caller keeps first_line between frames and passes it to
 * all of them, with the same size and row count. Row numbers here are indices into the whole list,
 * not positions on the screen.
 */
#include "game/hud/recipe_book.hpp"

#include <algorithm>
#include <cmath>

#include "game/hud/widgets.hpp"
#include "gfx/font.hpp"

namespace game::hud {

namespace {

constexpr Color ROW{1.0f, 1.0f, 1.0f, 0.06f};
constexpr Color HAVE{0.55f, 0.95f, 0.55f, 1.0f}, MISSING{0.95f, 0.55f, 0.55f, 1.0f};
constexpr Color BAR_BACK{0.0f, 0.0f, 0.0f, 0.5f}, BAR_FILL{1.0f, 0.7f, 0.2f, 1.0f};
constexpr uint8_t SMELTING = 60, READY = 59;
constexpr float FADED = 0.35f;
constexpr Color BAR_TRACK{1.0f, 1.0f, 1.0f, 0.08f}, BAR_THUMB{1.0f, 1.0f, 1.0f, 0.45f};
// The heading starts 48 px above the panel, so a top of 60 leaves it 12 px of air.
constexpr float TOP = 60.0f, BOTTOM_MARGIN = 16.0f;
constexpr float LINE = 70.0f, PADDING = 26.0f;  // a panel of k lines is 70k + 26 high

// The colour is taken by value, so the caller's own stays as it was.
Color with_alpha(Color c, float a) {
  c[3] = a;
  return c;
}

}  // namespace

RecipeLayout recipe_layout(float W, float H, size_t row_count, size_t first_line) {
  // Two columns cut at both sides of a narrow window would hide ingredients and marks.
  bool two_columns = row_count >= 9 && !(W < 918.0f);
  // An odd count gives the left column the extra row: 9 rows become 5 and 4.
  size_t per_column = two_columns ? (row_count + 1) / 2 : row_count;
  // Two 440 px rows with a 6 px gap and 16 px margins make 918; one row with its margins makes
  // 472.
  float pw = two_columns ? 918.0f : 472.0f;
  size_t lines = per_column;
  float full = LINE * static_cast<float>(per_column) + PADDING;
  // Tests the full panel where it would really stand, with its top at 60 or lower. Nine lines are
  // 656 px high and end at 716, so they still fit in 720.
  if (per_column > 0 && !(std::max((H - full) / 2.0f, TOP) + full <= H)) {
    // Whole lines only, so no row is ever cut by the panel's edge; at least one line.
    float room = (H - TOP - BOTTOM_MARGIN - PADDING) / LINE;
    // Ten rows on 800 x 720 stay in one column and need 726 px; room is 618 / 70 = 8.8, so 8 lines
    // show. The cap comes before the cast, which then never sees more than per_column.
    size_t fit = room >= 1.0f ? static_cast<size_t>(std::min(room, static_cast<float>(per_column))) : 1;
    lines = std::clamp<size_t>(fit, 1, per_column);
  }
  float ph = LINE * static_cast<float>(lines) + PADDING;
  RecipeLayout l{per_column, lines, 0, {(W - pw) / 2.0f, std::max((H - ph) / 2.0f, TOP), pw, ph}};
  l.first_line = std::min(first_line, l.last_line());
  return l;
}

size_t recipe_scroll(float W, float H, size_t row_count, size_t first_line, float amount) {
  RecipeLayout l = recipe_layout(W, H, row_count, first_line);
  // Written so that an amount that is not a number also moves nothing. Beyond the threshold only
  // the sign counts, so a big amount is still one line.
  if (!(std::fabs(amount) > 0.01f)) return l.first_line;
  // The zero test keeps the unsigned line number from wrapping round.
  if (amount > 0.0f) return l.first_line == 0 ? 0 : l.first_line - 1;
  return std::min(l.first_line + 1, l.last_line());
}

void draw_recipes(gfx::ui::QuadList& ui, float W, float H, const inventory::Inventory& inventory,
                  std::span<const crafting::Recipe> recipes, float cx, float cy, RecipeTitle title,
                  std::optional<RecipeJob> job, size_t first_line) {
  RecipeLayout l = recipe_layout(W, H, recipes.size(), first_line);
  Rect p = l.panel;
  ui.solid(0, 0, W, H, SHADE);
  panel(ui, p, PANEL, 2.0f, PANEL_FRAME);
  float title_w = 52.0f + gfx::font::text_width(title.text, 2.0f);
  float tile_x = p.x + (p.w - title_w) / 2.0f;
  ui.icon(tile_x, p.y - 48.0f, 40, title.tile, WHITE);
  gfx::font::text(ui, tile_x + 52.0f, p.y - 35.0f, 2.0f, title.text, TEXT);

  if (l.scrolls()) {
    // The bar in the right margin: the track spans the rows, the thumb the lines shown.
    float track_y = p.y + 16.0f, track_h = p.h - 32.0f;
    float per_line = track_h / static_cast<float>(l.rows_per_column);
    ui.solid(p.x + p.w - 11.0f, track_y, 6, track_h, BAR_TRACK);
    ui.solid(p.x + p.w - 11.0f, track_y + per_line * static_cast<float>(l.first_line), 6,
             per_line * static_cast<float>(l.lines_shown), BAR_THUMB);
  }

  std::optional<size_t> hovered = recipe_hit(W, H, recipes.size(), cx, cy, first_line);
  for (size_t i = 0; i < recipes.size(); ++i) {
    if (!l.shown(i)) continue;
    const crafting::Recipe& recipe = recipes[i];
    Rect r = l.row(i);
    bool affordable = crafting::can_afford(inventory, recipe);
    float a = affordable ? 1.0f : FADED;
    ui.solid(r.x, r.y, r.w, r.h, ROW);
    if (hovered == i && affordable && !job) ui.frame(r.x, r.y, r.w, r.h, 2.0f, GOLD);
    for (size_t j = 0; j < recipe.ingredients.size(); ++j) {
      auto [item, need] = recipe.ingredients[j];
      float ix = r.x + 10.0f + 54.0f * static_cast<float>(j), iy = r.y + 12.0f;
      ui.icon(ix, iy, 40, item.icon(), with_alpha(item_tint(item), a));
      // Each count is coloured on its own and keeps full alpha, so a faded row still tells which
      // ingredient is short.
      ui.number(ix + 30.0f, iy + 30.0f, need, 12, inventory::count_matching(inventory, item) >= need ? HAVE : MISSING);
    }
    ui.solid(r.x + 290.0f, r.y + 30.0f, 28, 4, {1.0f, 1.0f, 1.0f, a});
    ui.solid(r.x + 312.0f, r.y + 25.0f, 6, 14, {1.0f, 1.0f, 1.0f, a});
    auto [output, made] = recipe.output;
    ui.icon(r.x + 332.0f, r.y + 12.0f, 40, output.icon(), with_alpha(item_tint(output), a));
    if (made >= 2) ui.number(r.x + 362.0f, r.y + 42.0f, made, 12, WHITE);
    if (job && job->index == i) {
      ui.icon(r.x + 394.0f, r.y + 12.0f, 40, SMELTING, WHITE);
      ui.solid(r.x + 394.0f, r.y + 54.0f, 40, 6, BAR_BACK);
      // The fill is inset 1 px in its 40 px back, and unit() keeps it inside for a progress
      // outside 0..1.
      ui.solid(r.x + 395.0f, r.y + 55.0f, 38.0f * unit(job->progress), 4, BAR_FILL);
    } else {
      // While a smelt runs every other row shows the faded mark.
      ui.icon(r.x + 394.0f, r.y + 12.0f, 40, READY, {1.0f, 1.0f, 1.0f, affordable && !job ? 1.0f : 0.18f});
    }
  }
}

std::optional<size_t> recipe_hit(float W, float H, size_t row_count, float cx, float cy, size_t first_line) {
  RecipeLayout l = recipe_layout(W, H, row_count, first_line);
  for (size_t i = 0; i < row_count; ++i)
    if (l.shown(i) && l.row(i).contains(cx, cy)) return i;
  return std::nullopt;
}

}  // namespace game::hud
