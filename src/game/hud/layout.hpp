// Screen rectangles of the 2-D screens, in surface pixels (origin top-left, y down), and
// the one inside test every hover highlight and hit test uses: the left and top edges
// belong to a rectangle, the right and bottom edges do not, so neighbouring rectangles
// never both claim a point.
#pragma once
#include <array>

#include "gfx/ui_quads.hpp"

namespace game::hud {

using Color = gfx::ui::Color;

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;

  // x <= cx < x + w and y <= cy < y + h; false for a NaN cursor.
  constexpr bool contains(float cx, float cy) const { return x <= cx && cx < x + w && y <= cy && cy < y + h; }
  constexpr bool operator==(const Rect&) const = default;
};

constexpr bool inside(Rect r, float cx, float cy) { return r.contains(cx, cy); }

// A bar's filled share in 0..1; a value that is not a number fills nothing.
constexpr float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Colours shared by every screen.
inline constexpr Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color TEXT{0.92f, 0.93f, 0.96f, 1.0f};          // panel text
inline constexpr Color GOLD{1.0f, 0.85f, 0.25f, 1.0f};           // hovered or selected well, chevron
inline constexpr Color GOLD_BUTTON{1.0f, 0.85f, 0.25f, 0.9f};    // hovered button frame
inline constexpr Color SHADE{0.0f, 0.0f, 0.0f, 0.45f};           // behind the inventory screens
inline constexpr Color PANEL{0.1f, 0.1f, 0.14f, 0.94f};          // inventory panels
inline constexpr Color PANEL_FRAME{1.0f, 1.0f, 1.0f, 0.18f};
inline constexpr Color MENU_PANEL{0.1f, 0.1f, 0.14f, 0.95f};     // pause, settings, appearance, goals
inline constexpr Color MENU_FRAME{1.0f, 1.0f, 1.0f, 0.2f};

// A solid rectangle and a frame over it, the shape of every panel.
inline void panel(gfx::ui::QuadList& ui, Rect r, Color fill, float thickness, Color border) {
  ui.solid(r.x, r.y, r.w, r.h, fill);
  ui.frame(r.x, r.y, r.w, r.h, thickness, border);
}

}  // namespace game::hud
