/*
 * Draws the four rows of goal choices with their two buttons and turns a cursor position into the
 * matching action. Layout, row sizes and tile contents come from shared tables and
 * `goal_picker_layout`, so drawing and hit testing walk the same rectangles. The selection is only
 * read here: a hit returns an index, and the caller must store it and pass it back for the gold
 * frame to move.
 */
#include "game/hud/goal_picker.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "game/hud/widgets.hpp"

namespace game::hud {

namespace {

constexpr std::array<std::string_view, GOAL_ROWS> HEADINGS = {"MIT GYŰJTSÜNK?", "MENNYIT?", "MENNYI IDŐ ALATT?",
                                                               "MI A NYEREMÉNY?"};
constexpr Color HEADING{0.75f, 0.78f, 0.85f, 1.0f};
constexpr Color TILE{1.0f, 1.0f, 1.0f, 0.08f}, TILE_FRAME{1.0f, 1.0f, 1.0f, 0.2f};
constexpr uint8_t NO_LIMIT_TILE = 63, CLOCK_TILE = 61, GOAL_TILE = 84;

void tile_content(gfx::ui::QuadList& ui, size_t row, size_t j, Rect t) {
  // The row picks the table and j indexes it, so j must stay below `GOAL_ROW_TILES[row]`; the
  // drawing loop ensures that.
  switch (row) {
    case 0:
      ui.icon(t.x + 6.0f, t.y + 6.0f, 44, GOAL_ITEMS[j].icon(), WHITE);
      break;
    case 1:
      // A two-digit amount starts 8 px further left than a one-digit one, to stay near the middle
      // of the tile.
      ui.number(t.x + (GOAL_AMOUNTS[j] >= 10 ? 12.0f : 20.0f), t.y + 19.0f, GOAL_AMOUNTS[j], 18, WHITE);
      break;
    case 2:
      if (GOAL_TIMES[j].kind == 0) {
        ui.icon(t.x + 6.0f, t.y + 6.0f, 44, NO_LIMIT_TILE, WHITE);
      } else {
        ui.icon(t.x + 4.0f, t.y + 10.0f, 32, CLOCK_TILE, WHITE);
        // Seconds to whole minutes, dropping any fraction: 300 gives 5 and 600 gives 10.
        const auto minutes = static_cast<uint32_t>(GOAL_TIMES[j].limit / 60.0f);
        const MinutesLabel label = goal_minutes_label(t, minutes);
        ui.number(label.x, label.y, minutes, label.height, WHITE);
      }
      break;
    default:
      ui.icon(t.x + 6.0f, t.y + 6.0f, 44, GOAL_PRIZE_ITEMS[j].icon(), WHITE);
      break;
  }
}

}  // namespace

MinutesLabel goal_minutes_label(Rect tile, uint32_t minutes) {
  // `number` draws digits of pixel p = height / 5, advancing 4p each, on a backing from
  // half a pixel before the first to the end of the last advance.
  constexpr float FRAME = 2.0f, LEFT = 36.0f, TOP = 21.0f, HEIGHT = 14.0f;
  // Starts at 1 so that 0 minutes still takes one digit.
  size_t digits = 1;
  for (uint32_t v = minutes; v >= 10; v /= 10) ++digits;
  const float inner_right = tile.x + tile.w - FRAME;
  // Starts at 3 and shrinks in whole steps until the digits fit beside the clock. In a 56 px tile
  // the inner edge is at 54: one digit ends at 36 + 12 = 48 and keeps 3, while two would end at
  // 60, so p drops to 2 and they end at 52.
  float p = std::round(HEIGHT / 5.0f);
  while (p > 1.0f && tile.x + LEFT + 4.0f * p * static_cast<float>(digits) > inner_right) p -= 1.0f;
  const float advance = 4.0f * p * static_cast<float>(digits);
  // Once p is 1 and the digits still don't fit, they slide left: five need 20 px and start at 34
  // instead of 36. The outer `max` keeps the half-pixel backing off the left frame.
  const float x = std::max(std::min(tile.x + LEFT, inner_right - advance), tile.x + FRAME + p / 2.0f);
  // The smaller digits keep the middle of the full-size ones.
  const float middle = tile.y + TOP + 2.5f * std::round(HEIGHT / 5.0f);
  // For two digits p is 2, giving height 10 and y 23.5 below the tile's top, around the same
  // middle of 28.5 as the full size.
  return {x, middle - 2.5f * p, 5.0f * p};
}

GoalPickerLayout goal_picker_layout(float W, float H) { return {{(W - 404.0f) / 2.0f, (H - 468.0f) / 2.0f, 404, 468}}; }

void draw_goal_picker(gfx::ui::QuadList& ui, float W, float H, size_t item, size_t amount, size_t time, size_t prize,
                      float cx, float cy) {
  GoalPickerLayout l = goal_picker_layout(W, H);
  ui.solid(0, 0, W, H, {0.0f, 0.0f, 0.0f, 0.5f});
  panel(ui, l.panel, MENU_PANEL, 2.0f, MENU_FRAME);
  centred_text(ui, l.panel.x + 202.0f, l.panel.y + 14.0f, 1.8f, "CÉL KIVÁLASZTÁSA", TEXT);
  // The order must match the row numbers used by `tile_content` and `goal_picker_hit`. An index
  // beyond a row's tiles leaves that row without a gold frame.
  const std::array<size_t, GOAL_ROWS> selected = {item, amount, time, prize};
  for (size_t row = 0; row < GOAL_ROWS; ++row) {
    gfx::font::text(ui, l.panel.x + 16.0f, l.panel.y + 44.0f + 80.0f * static_cast<float>(row), 1.3f, HEADINGS[row],
                    HEADING);
    for (size_t j = 0; j < GOAL_ROW_TILES[row]; ++j) {
      Rect t = l.tile(row, j);
      panel(ui, t, TILE, 2.0f, j == selected[row] ? GOLD : TILE_FRAME);
      tile_content(ui, row, j, t);
    }
  }
  text_button(ui, l.back(), std::nullopt, "VISSZA", {1.0f, 1.0f, 1.0f, 0.08f}, {1.0f, 1.0f, 1.0f, 0.25f}, cx, cy);
  text_button(ui, l.go(), GOAL_TILE, "MEHET!", {0.25f, 0.45f, 0.2f, 0.95f}, {1.0f, 1.0f, 1.0f, 0.35f}, cx, cy);
}

// Tiles are tried before the buttons, and the row number decides the action's type. Points in the
// gaps, on the headings or outside the panel give `None`.
GoalPickerAction goal_picker_hit(float W, float H, float cx, float cy) {
  GoalPickerLayout l = goal_picker_layout(W, H);
  for (size_t row = 0; row < GOAL_ROWS; ++row)
    for (size_t j = 0; j < GOAL_ROW_TILES[row]; ++j) {
      if (!l.tile(row, j).contains(cx, cy)) continue;
      switch (row) {
        case 0: return {GoalPickerAction::Item{j}};
        case 1: return {GoalPickerAction::Amount{j}};
        case 2: return {GoalPickerAction::Time{j}};
        default: return {GoalPickerAction::Prize{j}};
      }
    }
  if (l.back().contains(cx, cy)) return {GoalPickerAction::Back{}};
  if (l.go().contains(cx, cy)) return {GoalPickerAction::Go{}};
  return {GoalPickerAction::None{}};
}

}  // namespace game::hud
