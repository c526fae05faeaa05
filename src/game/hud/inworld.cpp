/*
 * Builds the overlay shown during play from inventory, goal, clock and timer values, appending
 * quads and changing none of its inputs. Each draw function stands alone and can be called in any
 * combination, with positions worked out from the window size on each call. Backings are added
 * before the icons and text that lie on them. `clock_text` and `sky_icon` hold the choices behind
 * the clock panel apart from its drawing.
 */
#include "game/hud/inworld.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/num.hpp"
#include "game/hud/widgets.hpp"
#include "gfx/font.hpp"

namespace game::hud {

namespace {

constexpr Color SLOT{0.05f, 0.05f, 0.08f, 0.55f};
constexpr Color SLOT_FRAME{1.0f, 1.0f, 1.0f, 0.22f};
constexpr Color DIM{0.25f, 0.25f, 0.25f, 0.6f};
constexpr Color DIG_BACK{0.0f, 0.0f, 0.0f, 0.55f};
constexpr Color DIG_FILL{1.0f, 1.0f, 1.0f, 0.9f};
constexpr Color GOAL_PANEL{0.1f, 0.1f, 0.14f, 0.8f};
constexpr Color GOAL_FRAME{1.0f, 1.0f, 1.0f, 0.2f};
constexpr Color TARGET{0.8f, 0.8f, 0.85f, 1.0f};
constexpr Color BAR_BACK{0.0f, 0.0f, 0.0f, 0.5f};
constexpr Color BAR_FILL{0.45f, 0.75f, 0.35f, 1.0f};
constexpr Color CLOCK_PANEL{0.08f, 0.08f, 0.11f, 0.72f};
constexpr Color CLOCK_FRAME{1.0f, 1.0f, 1.0f, 0.18f};
constexpr Color NEW_MOON{0.35f, 0.38f, 0.48f, 1.0f};
constexpr Color CHARGE_OFF{1.0f, 1.0f, 1.0f, 0.25f};

constexpr uint8_t APPLE = 39, HEART = 45, CROSS = 46, HOME = 47, REACHED = 59, TIMER = 61;
constexpr uint8_t CRESCENT = 62, SUN = 63, EMBLEM = 84, FULL_MOON = 163, HALF_MOON = 164, RAIN = 17;

// Ten 22 px icons from x, lit while value >= k + 0.5.
void icon_row(gfx::ui::QuadList& ui, float x, float y, uint8_t tile, float value) {
  for (int k = 0; k < 10; ++k) {
    // The half-point threshold rounds to the nearest icon: 7.5 lights eight, 7.4 only seven.
    bool lit = value >= static_cast<float>(k) + 0.5f;
    ui.icon(x + 24.0f * static_cast<float>(k), y, 22, tile, lit ? WHITE : DIM);
  }
}

}  // namespace

// The row is 8 * 62 + 56 = 552 px wide, which is what centres it.
Rect hotbar_slot(float W, float H, size_t i) {
  return {(W - 552.0f) / 2.0f + 62.0f * static_cast<float>(i), H - 70.0f, 56, 56};
}

void draw_hud(gfx::ui::QuadList& ui, float W, float H, const inventory::Inventory& inventory, float food,
              bool adventure, float health, float dig_progress) {
  // The icon rows hang from the hotbar's left edge: hearts start on it, and food starts 312 px in,
  // ending 2 px short of the hotbar's right edge.
  const float x0 = hotbar_slot(W, H, 0).x;
  for (size_t i = 0; i < inventory::HOTBAR_SLOTS; ++i) {
    const Rect r = hotbar_slot(W, H, i);
    ui.solid(r.x, r.y, r.w, r.h, SLOT);
    if (i == inventory.selected()) {
      // The selected frame grows 2 px outwards on each side, staying within the 6 px gap between
      // slots.
      ui.frame(r.x - 2.0f, r.y - 2.0f, r.w + 4.0f, r.h + 4.0f, 3.0f, GOLD);
    } else {
      ui.frame(r.x, r.y, r.w, r.h, 2.0f, SLOT_FRAME);
    }
    const inventory::Slot& slot = inventory.hotbar[i];
    if (slot.item) draw_item(ui, r.x, r.y, r.w, *slot.item, slot.count);
  }
  icon_row(ui, x0 + 312.0f, H - 100.0f, APPLE, food);
  // The cross takes the space between the two rows, after the hearts end at 238 and before the
  // food starts at 312.
  if (food <= 0.0f) ui.icon(x0 + 282.0f, H - 100.0f, 22, CROSS, WHITE);
  if (adventure) icon_row(ui, x0, H - 100.0f, HEART, health);
  if (dig_progress > 0.0f) {
    ui.solid(W / 2.0f - 32.0f, H / 2.0f + 26.0f, 64, 8, DIG_BACK);
    // The fill sits 1 px inside its backing and is capped at 62 px, so progress above 1 can't
    // overrun it; 0.5 gives 31 px.
    ui.solid(W / 2.0f - 31.0f, H / 2.0f + 27.0f, 62.0f * std::min(dig_progress, 1.0f), 6, DIG_FILL);
  }
}

void draw_goals(gfx::ui::QuadList& ui, const modes::GameMode& mode) {
  for (size_t k = 0; k < mode.goals.size(); ++k) {
    const modes::Goal& goal = mode.goals[k];
    float y = 16.0f + 64.0f * static_cast<float>(k);
    panel(ui, {16, y, 210, 56}, GOAL_PANEL, 2.0f, GOAL_FRAME);
    ui.icon(24, y + 8.0f, 40, EMBLEM, WHITE);
    ui.icon(68, y + 8.0f, 40, goal.item.icon(), WHITE);
    ui.number(116, y + 12.0f, goal.progress, 16, WHITE);
    ui.number(148, y + 12.0f, goal.target, 16, TARGET);
    // A target of 0 is reached from the start: a full bar.
    float share = goal.target == 0 ? 1.0f
                                   : std::min(static_cast<float>(goal.progress) / static_cast<float>(goal.target), 1.0f);
    // The 68 px fill lies inside a 70 px backing: 3 of 5 collected gives 40.8 px. Progress beyond
    // the target stays at full width, though the number shows the real count.
    ui.solid(116, y + 34.0f, 70, 8, BAR_BACK);
    ui.solid(117, y + 35.0f, 68.0f * share, 6, BAR_FILL);
    // The order sets the priority: a finished goal shows its mark even if it is also expired, and
    // the countdown appears only for a timed goal that is neither.
    if (goal.done) {
      ui.icon(192, y + 12.0f, 32, REACHED, WHITE);
    } else if (goal.expired) {
      ui.icon(192, y + 12.0f, 32, CROSS, WHITE);
    } else if (goal.kind == 1) {
      ui.icon(190, y + 6.0f, 20, TIMER, WHITE);
      // Clamped at 0 before the unsigned conversion, since elapsed time can pass the limit.
      ui.number(190, y + 30.0f, base::num::trunc_u32(std::max(goal.limit - goal.elapsed, 0.0f)), 12, WHITE);
    }
  }
}

std::string clock_text(const time::DayCycle& clock) {
  auto [hours, minutes] = clock.clock_hm();
  char text[16];
  // The remainders hold each part to two digits, so the text is always five characters and fits
  // the buffer. Padding turns 7:05 into 07:05.
  std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(hours % 100), static_cast<unsigned>(minutes % 100));
  return text;
}

SkyIcon sky_icon(const time::DayCycle& clock, uint8_t moon_phase) {
  if (!clock.is_night()) return {SUN, WHITE};
  // Waxing and waning phases share a picture: 1 with 7, 2 with 6. Phase 0 has no tile of its own
  // and reuses the crescent in a dim colour. Phases 3 to 5, and any value above 7, show the full
  // moon.
  switch (moon_phase) {
    case 0: return {CRESCENT, NEW_MOON};
    case 1:
    case 7: return {CRESCENT, WHITE};
    case 2:
    case 6: return {HALF_MOON, WHITE};
    default: return {FULL_MOON, WHITE};
  }
}

void draw_clock(gfx::ui::QuadList& ui, float W, float /*H*/, const time::DayCycle& clock, bool raining,
                uint8_t moon_phase) {
  std::string time_text = clock_text(clock);
  std::string_view label = clock.period_label();
  // The wider of the two text lines sets the panel width, with 42 px before it for the sky icon
  // and 10 after.
  float width = std::max(gfx::font::text_width(time_text, 2.5f), gfx::font::text_width(label, 1.6f)) + 52.0f;
  // Must come before x is worked out: the right edge stays 14 px from the window's, so the room
  // for the rain icon is gained on the left.
  if (raining) width += 22.0f;
  float x = W - 14.0f - width;
  panel(ui, {x, 14, width, 52}, CLOCK_PANEL, 2.0f, CLOCK_FRAME);
  SkyIcon sky = sky_icon(clock, moon_phase);
  ui.icon(x + 8.0f, 26, 26, sky.tile, sky.colour);
  gfx::font::text(ui, x + 42.0f, 22, 2.5f, time_text, WHITE);
  gfx::font::text(ui, x + 42.0f, 43.5f, 1.6f, label, TEXT);
  if (raining) ui.icon(x + width - 26.0f, 28, 18, RAIN, WHITE);
}

void draw_toast(gfx::ui::QuadList& ui, float W, float H, std::string_view text, float seconds_left) {
  // Full strength until the last second, then the alpha follows the time left. A toast whose time
  // has run out is not filtered here.
  float a = std::min(seconds_left, 1.0f);
  // Padding of 18 px on each side: a 164 px text makes a 200 px toast, starting at x 300 when W is
  // 800.
  float w = 36.0f + gfx::font::text_width(text, 2.0f);
  float x = (W - w) / 2.0f, y = H - 126.0f;
  panel(ui, {x, y, w, 40}, {0.1f, 0.1f, 0.14f, 0.88f * a}, 2.0f, {0.9f, 0.9f, 0.95f, 0.5f * a});
  gfx::font::text(ui, x + 18.0f, y + 13.0f, 2.0f, text, {0.95f, 0.95f, 0.98f, a});
}

void draw_win_banner(gfx::ui::QuadList& ui, float W, float H, uint8_t icon_tile, std::string_view text,
                     float seconds_left) {
  float a = std::min(seconds_left, 1.0f);
  float w = gfx::font::text_width(text, 3.0f) + 106.0f;  // 18 + 52 icon + 18 before, 18 after
  // The height follows the window, unlike the toast's fixed distance from the bottom: H = 600 puts
  // the banner at y 120.
  float x = (W - w) / 2.0f, y = 0.2f * H;
  panel(ui, {x, y, w, 84}, {0.1f, 0.1f, 0.14f, 0.9f * a}, 3.0f, {0.95f, 0.8f, 0.3f, 0.9f * a});
  ui.icon(x + 18.0f, y + 16.0f, 52, icon_tile, {1.0f, 1.0f, 1.0f, a});
  gfx::font::text(ui, x + 88.0f, y + 31.5f, 3.0f, text, {0.98f, 0.9f, 0.55f, a});
}

void draw_home_charge(gfx::ui::QuadList& ui, float W, float H, float fraction) {
  float cx = W / 2.0f, cy = H / 2.0f;
  ui.icon(cx - 20.0f, cy - 20.0f, 40, HOME, WHITE);
  // Half a charge lights 12 of the 24 segments. A fraction above 1 just lights them all, as the
  // loop stops at 24.
  uint32_t lit = base::num::trunc_u32(fraction * 24.0f);
  for (uint32_t i = 0; i < 24; ++i) {
    // Segment 0 straight above the centre, then clockwise on screen.
    float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 24.0f - std::numbers::pi_v<float> / 2.0f;
    // Subtracting 3 centres each 6 px square on a circle of radius 46. Screen y grows downwards,
    // so rising angles run clockwise: segment 6 has angle 0 and lies to the right.
    ui.solid(cx + 46.0f * std::cos(angle) - 3.0f, cy + 46.0f * std::sin(angle) - 3.0f, 6, 6, i < lit ? GOLD : CHARGE_OFF);
  }
}

}  // namespace game::hud
