// The row of games heard on the local network, under the title screen's new-world
// button: one tile per game (its picture and mode), at most 16. A game of another
// protocol version is drawn faded, never highlights, and brings up a hint line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "game/hud/layout.hpp"

namespace game::hud {

// One game heard on the network, as the title frame maps it from the LAN listener.
struct LanRow {
  bool adventure = false;
  uint8_t icon = 0;           // the world's picture number
  bool same_version = false;  // its protocol version is ours: it can be joined
  bool operator==(const LanRow&) const = default;
};

constexpr size_t MAX_LAN_TILES = 16;

struct LanLayout {
  float x0 = 0, yL = 0;  // left edge of tile 0 and top of the row
  Rect tile(size_t j) const { return {x0 + 108.0f * static_cast<float>(j), yL, 96, 90}; }
};
LanLayout lan_layout(float W, float H);

void draw_lan_row(gfx::ui::QuadList& ui, float W, float H, std::span<const LanRow> rows, float cx, float cy);
// The tile under the cursor whatever its version (the click handler joins only games of
// our version).
std::optional<size_t> lan_hit(float W, float H, size_t row_count, float cx, float cy);

}  // namespace game::hud
