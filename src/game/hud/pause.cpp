/*
 * Draws the pause panel over a darkened screen and maps the cursor to one of its buttons. Both
 * paths take their rectangles from pause_layout, so they agree as long as they get the same W and
 * H.
 */
#include "game/hud/pause.hpp"

#include <array>
#include <string_view>

#include "game/hud/widgets.hpp"

namespace game::hud {

namespace {

struct ButtonLook {
  std::string_view label;
  uint8_t icon;
  Color fill, border;
};
constexpr Color QUIET{1.0f, 1.0f, 1.0f, 0.08f}, QUIET_BORDER{1.0f, 1.0f, 1.0f, 0.25f};
// The position in this table is the button's number: pause_hit returns the same index, so the
// order must follow PauseButton.
constexpr std::array<ButtonLook, PAUSE_BUTTONS> BUTTONS = {{
    {"FOLYTATÁS", 59, {0.22f, 0.4f, 0.2f, 0.95f}, {1.0f, 1.0f, 1.0f, 0.28f}},
    {"BEÁLLÍTÁSOK", 82, QUIET, QUIET_BORDER},
    {"ÖLTÖZŐ", 64, QUIET, QUIET_BORDER},
    {"CÉLOK", 84, QUIET, QUIET_BORDER},
    {"KILÉPÉS", 83, {0.42f, 0.19f, 0.17f, 0.9f}, {1.0f, 0.55f, 0.5f, 0.4f}},
}};

}  // namespace

// A 1280 x 720 surface puts the panel at (460, 177). The last button ends at 50 + 62 * 4 + 52 =
// 350, leaving 16 px below it.
PauseLayout pause_layout(float W, float H) { return {{(W - 360.0f) / 2.0f, (H - 366.0f) / 2.0f, 360, 366}}; }

void draw_pause(gfx::ui::QuadList& ui, float W, float H, float cx, float cy) {
  PauseLayout l = pause_layout(W, H);
  ui.solid(0, 0, W, H, {0.0f, 0.0f, 0.0f, 0.5f});
  panel(ui, l.panel, MENU_PANEL, 2.0f, MENU_FRAME);
  centred_text(ui, l.panel.x + 180.0f, l.panel.y + 16.0f, 2.0f, "SZÜNET", TEXT);
  for (uint8_t k = 0; k < PAUSE_BUTTONS; ++k) {
    const ButtonLook& b = BUTTONS[k];
    text_button(ui, l.button(k), b.icon, b.label, b.fill, b.border, cx, cy);
  }
}

uint8_t pause_hit(float W, float H, float cx, float cy) {
  PauseLayout l = pause_layout(W, H);
  // The buttons are 10 px apart, so at most one can contain the cursor.
  for (uint8_t k = 0; k < PAUSE_BUTTONS; ++k)
    if (l.button(k).contains(cx, cy)) return k;
  return PAUSE_NONE;
}

}  // namespace game::hud
