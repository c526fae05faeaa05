/*
 * Draws a row of tiles for nearby games and finds the tile under the cursor. Both functions use
 * `lan_layout` and the same tile cap, so the index returned by `lan_hit` is the position in the
 * rows drawn, provided the caller passes that span's size and the same window size.
 */
#include "game/hud/lan_row.hpp"

#include <algorithm>

#include "game/hud/widgets.hpp"
#include "gfx/font.hpp"

namespace game::hud {

namespace {

constexpr Color HEADING{0.6f, 0.8f, 1.0f, 1.0f};
constexpr Color HINT{0.8f, 0.7f, 0.5f, 1.0f};
constexpr float FADED = 0.35f;


}  // namespace

LanLayout lan_layout(float W, float H) { return {(W - 420.0f) / 2.0f, 0.34f * H + 270.0f}; }

void draw_lan_row(gfx::ui::QuadList& ui, float W, float H, std::span<const LanRow> rows, float cx, float cy) {
  // No games means no heading either.
  if (rows.empty()) return;
  LanLayout l = lan_layout(W, H);
  centred_text(ui, W / 2.0f, l.yL - 20.0f, 1.4f, "KÖZÖS JÁTÉK A KÖZELBEN:", HEADING);
  bool any_faded = false;
  size_t shown = std::min(rows.size(), MAX_LAN_TILES);
  for (size_t j = 0; j < shown; ++j) {
    const LanRow& row = rows[j];
    float a = row.same_version ? 1.0f : FADED;
    any_faded |= !row.same_version;
    Rect t = l.tile(j);
    bool hovered = row.same_version && t.contains(cx, cy);
    // The floor of 0.6 keeps a faded tile's backing at alpha 0.552, while its icons are darkened
    // to 0.35 by colour, not made transparent.
    ui.solid(t.x, t.y, t.w, t.h, {0.08f, 0.12f, 0.2f, std::max(a, 0.6f) * 0.92f});
    ui.frame(t.x, t.y, t.w, t.h, 3.0f, hovered ? GOLD : Color{0.35f * a, 0.65f * a, a, 0.8f});
    ui.icon(t.x + 24.0f, t.y + 8.0f, 48.0f, portrait_tile(row.icon), {a, a, a, 1.0f});
    ui.icon(t.x + 36.0f, t.y + 60.0f, 24.0f, mode_tile(row.adventure), {a, a, a, 1.0f});
  }
  // One hint serves however many tiles are faded.
  if (any_faded) centred_text(ui, W / 2.0f, l.yL + 104.0f, 1.2f, "A HALVÁNY VILÁGOKHOZ MÁS JÁTÉKVERZIÓ KELL", HINT);
}

// Sees only a count, so it also returns tiles of another version, which drawing never highlights;
// the caller must check `same_version` before acting.
std::optional<size_t> lan_hit(float W, float H, size_t row_count, float cx, float cy) {
  LanLayout l = lan_layout(W, H);
  size_t tiles = std::min(row_count, MAX_LAN_TILES);
  for (size_t j = 0; j < tiles; ++j)
    if (l.tile(j).contains(cx, cy)) return j;
  return std::nullopt;
}

}  // namespace game::hud
