/*
 * Lays out, draws and hit-tests the appearance panel, with the part number 0..5 tying together
 * labels, swatches, rows and actions. draw_look and look_hit each rebuild the layout from H, so
 * both need the same height for a click to land on what is drawn. Neither changes the look:
 * look_hit only reports a part and a direction, and look_swatch turns the current choice into a
 * tile.
 */
#include "game/hud/look.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "game/hud/widgets.hpp"
#include "gfx/models.hpp"

namespace game::hud {

namespace {

constexpr std::array<std::string_view, LOOK_ROWS> LABELS = {"BŐR", "HAJ", "PÓLÓ", "NADRÁG", "ARC", "SAPKA"};
constexpr Color BAR_HOVER{1.0f, 1.0f, 1.0f, 0.1f}, BAR_IDLE{1.0f, 1.0f, 1.0f, 0.05f};
constexpr Color NO_HAT{0.7f, 0.72f, 0.78f, 1.0f};

// The modulo keeps a choice beyond the table inside it: with N = 6, choice 7 gives tile 1.
template <size_t N>
uint8_t pick(const std::array<assets::TileId, N>& tiles, uint8_t choice) {
  return tiles[choice % N];
}

}  // namespace

// H = 720 centres the panel at 149; H = 400 would put it at -11, so it stays at 16 and runs off
// the bottom instead.
LookLayout look_layout(float H) { return {std::max((H - 422.0f) / 2.0f, 16.0f)}; }

std::optional<uint8_t> look_swatch(const look::Look& look, size_t part) {
  namespace er = gfx::entity_render;
  switch (part) {
    case 0: return pick(er::SKIN_TILES, look.skin);
    case 1: return pick(er::HAIR_TILES, look.hair);
    case 2: return pick(er::SHIRT_TILES, look.shirt);
    case 3: return pick(er::TROUSERS_TILES, look.trousers);
    case 4: return pick(er::FACE_TILES, look.face);
    // Part 5, like any larger number, goes on to the hat switch.
    default: break;
  }
  // A cap is cut from the shirt's cloth; the others are fixed pictures.
  switch (look.hat % 5) {
    case er::HAT_CAP: return pick(er::SHIRT_TILES, look.shirt);
    case er::HAT_VISOR: return 21;
    case er::HAT_FLOWER: return 18;
    case er::HAT_CROWN: return 44;
    default: return std::nullopt;
  }
}

void draw_look(gfx::ui::QuadList& ui, float W, float H, const look::Look& look, float cx, float cy) {
  LookLayout l = look_layout(H);
  ui.solid(0, 0, 432, H, {0.0f, 0.0f, 0.0f, 0.28f});
  panel(ui, l.panel(), MENU_PANEL, 2.0f, MENU_FRAME);
  centred_text(ui, 214, l.top + 16.0f, 2.0f, "ÖLTÖZŐ", TEXT);
  for (size_t p = 0; p < LOOK_ROWS; ++p) {
    Rect bar = l.row(p);
    ui.solid(bar.x, bar.y, bar.w, bar.h, bar.contains(cx, cy) ? BAR_HOVER : BAR_IDLE);
    // Arrow marks: four columns shrinking towards the middle, the tallest at the panel's edge.
    for (int k = 0; k < 4; ++k) {
      float kf = static_cast<float>(k);
      // Each column starts 1 px lower and is 2 px shorter, so all four stay centred on bar.y + 21,
      // the middle of the 42 px row.
      float top = bar.y + 17.0f + kf, height = 8.0f - 2.0f * kf;
      ui.solid(52.0f + 4.0f * kf, top, 4, height, TEXT);
      ui.solid(372.0f - 4.0f * kf, top, 4, height, TEXT);
    }
    gfx::font::text(ui, 88, bar.y + 16.0f, 1.4f, LABELS[p], TEXT);
    if (std::optional<uint8_t> swatch = look_swatch(look, p)) {
      ui.icon(234, bar.y + 5.0f, 32, *swatch, WHITE);
    } else {
      gfx::font::text(ui, 222, bar.y + 16.0f, 1.3f, "NINCS", NO_HAT);
    }
  }
  text_button(ui, l.done(), std::nullopt, "KÉSZ", {0.22f, 0.4f, 0.2f, 0.95f}, {1.0f, 1.0f, 1.0f, 0.28f}, cx, cy);
  // Centred in the space between the panel's right edge at 404 and W: 842 for W = 1280.
  centred_text(ui, (W + 404.0f) / 2.0f, H - 52.0f, 1.4f, "HÚZD KÖRBE", TEXT);
}

LookAction look_hit(float H, float cx, float cy) {
  LookLayout l = look_layout(H);
  if (l.done().contains(cx, cy)) return {LookAction::Done{}};
  for (size_t p = 0; p < LOOK_ROWS; ++p) {
    Rect bar = l.row(p);
    // Rows are 48 px apart and 42 high, so at most one matches cy; once it does, the arrow ends
    // decide and no later row needs a look.
    if (!(bar.y <= cy && cy < bar.y + bar.h)) continue;
    if (Rect{40, bar.y, 44, bar.h}.contains(cx, cy)) return {LookAction::Cycle{p, -1}};
    if (Rect{344, bar.y, 44, bar.h}.contains(cx, cy)) return {LookAction::Cycle{p, +1}};
    return {LookAction::None{}};
  }
  return {LookAction::None{}};
}

}  // namespace game::hud
