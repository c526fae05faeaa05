// The panels over the 3-D view in a world: the hotbar with the food and health rows and
// the digging bar, the goal rows at the top left, the clock at the top right, the toast
// above the hotbar, the goal-win banner and the home-charge ring. They draw only; none
// takes clicks, and which of them a frame draws is the frame's choice.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "game/hud/layout.hpp"
#include "game/inventory.hpp"
#include "game/modes.hpp"
#include "game/time.hpp"

namespace game::hud {

// Hotbar slot i (0..8) of the HUD: nine 56 px slots at a 62 px pitch, centred, 70 px
// over the bottom edge.
Rect hotbar_slot(float W, float H, size_t i);
// Food and health are 0..10; the health row shows only in adventure.
void draw_hud(gfx::ui::QuadList& ui, float W, float H, const inventory::Inventory& inventory, float food,
              bool adventure, float health, float dig_progress);
void draw_goals(gfx::ui::QuadList& ui, const modes::GameMode& mode);

// "HH:MM" of the day clock.
std::string clock_text(const time::DayCycle& clock);
// The sky icon's tile and colour: the sun by day, the moon by its phase at night.
struct SkyIcon {
  uint8_t tile;
  Color colour;
};
SkyIcon sky_icon(const time::DayCycle& clock, uint8_t moon_phase);
// H is not used: the clock hangs from the top edge.
void draw_clock(gfx::ui::QuadList& ui, float W, float H, const time::DayCycle& clock, bool raining, uint8_t moon_phase);

void draw_toast(gfx::ui::QuadList& ui, float W, float H, std::string_view text, float seconds_left);
void draw_win_banner(gfx::ui::QuadList& ui, float W, float H, uint8_t icon_tile, std::string_view text,
                     float seconds_left);
void draw_home_charge(gfx::ui::QuadList& ui, float W, float H, float fraction);

}  // namespace game::hud
