// The goal picker: four rows of tiles choosing what to collect, how many, within how
// long and the winner's prize, above "VISSZA" and "MEHET!". The tables give what each
// tile index means; the selection is the caller's four indices.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "game/hud/layout.hpp"
#include "game/items.hpp"

namespace game::hud {

// Diamond ore, gold ore, iron ore, coal ore, red flower, wood.
inline constexpr std::array<items::Item, 6> GOAL_ITEMS = {items::Item::block(14), items::Item::block(13),
                                                          items::Item::block(12), items::Item::block(11),
                                                          items::Item::block(19), items::Item::block(7)};
inline constexpr std::array<uint32_t, 3> GOAL_AMOUNTS = {3, 5, 10};
struct GoalTime {
  int32_t kind;  // 0 no limit, 1 timed
  float limit;   // seconds
};
inline constexpr std::array<GoalTime, 3> GOAL_TIMES = {{{0, 0.0f}, {1, 300.0f}, {1, 600.0f}}};
// The picture of each prize set: diamonds, gold, the diamond block's set.
inline constexpr std::array<items::Item, 3> GOAL_PRIZE_ITEMS = {items::Item::diamond(), items::Item::gold(),
                                                                items::Item::block(62)};

struct GoalPickerAction {
  struct Item {
    size_t index;
    bool operator==(const Item&) const = default;
  };
  struct Amount {
    size_t index;
    bool operator==(const Amount&) const = default;
  };
  struct Time {
    size_t index;
    bool operator==(const Time&) const = default;
  };
  struct Prize {
    size_t index;
    bool operator==(const Prize&) const = default;
  };
  struct Go {
    bool operator==(const Go&) const = default;
  };
  struct Back {
    bool operator==(const Back&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<Item, Amount, Time, Prize, Go, Back, None> value;

  bool operator==(const GoalPickerAction&) const = default;
};

constexpr size_t GOAL_ROWS = 4;
inline constexpr std::array<size_t, GOAL_ROWS> GOAL_ROW_TILES = {GOAL_ITEMS.size(), GOAL_AMOUNTS.size(),
                                                                 GOAL_TIMES.size(), GOAL_PRIZE_ITEMS.size()};

struct GoalPickerLayout {
  Rect panel;  // 404 x 468, centred
  // Tile j of row 0 (item), 1 (amount), 2 (time) or 3 (prize), 56 x 56.
  Rect tile(size_t row, size_t j) const {
    return {panel.x + 16.0f + 62.0f * static_cast<float>(j), panel.y + 60.0f + 80.0f * static_cast<float>(row), 56, 56};
  }
  Rect back() const { return {panel.x + 16.0f, panel.y + 400.0f, 181, 52}; }
  Rect go() const { return {panel.x + 207.0f, panel.y + 400.0f, 181, 52}; }
};
GoalPickerLayout goal_picker_layout(float W, float H);

// Where a time tile's minutes go, for `QuadList::number`: at digit height 14 beside the
// clock while they fit, else smaller and, past four digits, further left, so that the
// digits and their backing always stay inside the tile's frame.
struct MinutesLabel {
  float x, y, height;
};
MinutesLabel goal_minutes_label(Rect tile, uint32_t minutes);

void draw_goal_picker(gfx::ui::QuadList& ui, float W, float H, size_t item, size_t amount, size_t time, size_t prize,
                      float cx, float cy);
GoalPickerAction goal_picker_hit(float W, float H, float cx, float cy);

}  // namespace game::hud
