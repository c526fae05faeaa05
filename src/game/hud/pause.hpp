// The pause panel of a world: resume, settings, appearance, goals and leave.
#pragma once
#include <cstdint>

#include "game/hud/layout.hpp"

namespace game::hud {

// Buttons of the pause panel, as pause_hit returns them.
enum PauseButton : uint8_t {
  PAUSE_RESUME = 0,    // "FOLYTATÁS"
  PAUSE_SETTINGS = 1,  // "BEÁLLÍTÁSOK"
  PAUSE_LOOK = 2,      // "ÖLTÖZŐ"
  PAUSE_GOALS = 3,     // "CÉLOK"
  PAUSE_LEAVE = 4,     // "KILÉPÉS"
  PAUSE_NONE = 5,
};
constexpr uint8_t PAUSE_BUTTONS = 5;

struct PauseLayout {
  Rect panel;  // 360 x 366, centred
  Rect button(uint8_t k) const { return {panel.x + 16.0f, panel.y + 50.0f + 62.0f * k, 328, 52}; }
};
PauseLayout pause_layout(float W, float H);

void draw_pause(gfx::ui::QuadList& ui, float W, float H, float cx, float cy);
// The button under the cursor, PAUSE_NONE in the gaps and outside.
uint8_t pause_hit(float W, float H, float cx, float cy);

}  // namespace game::hud
