/*
 * Draws the settings panel and translates the cursor into a SettingsAction, without changing the
 * settings itself. A press goes through settings_hit, which names the slider and its value or the
 * switch; while a slider stays grabbed, slider_drag_value gives its next value from x alone. The
 * SLIDERS table links each row to its setting, so drawing reads through get and a caller can store
 * through set, reached by slider_spec. Drawing and both cursor functions share settings_layout and
 * need the same W and H.
 */
#include "game/hud/settings.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/num.hpp"
#include "game/hud/widgets.hpp"

namespace game::hud {

namespace {

constexpr Color HEADING{0.62f, 0.66f, 0.75f, 1.0f};
constexpr Color RULE{1.0f, 1.0f, 1.0f, 0.14f};
constexpr Color TRACK{0.0f, 0.0f, 0.0f, 0.5f};
constexpr Color FILL{0.45f, 0.75f, 0.35f, 1.0f};
constexpr Color KNOB{0.9f, 0.9f, 0.92f, 1.0f};
constexpr Color HOVER{1.0f, 0.85f, 0.25f, 0.8f};
constexpr Color SWITCH_ON{0.32f, 0.58f, 0.28f, 1.0f};
constexpr Color SWITCH_OFF{0.28f, 0.28f, 0.34f, 1.0f};
constexpr Color SWITCH_FRAME{1.0f, 1.0f, 1.0f, 0.25f};
constexpr Color SWITCH_KNOB{0.92f, 0.92f, 0.95f, 1.0f};

constexpr float VIEW_STEPS = 8.0f;  // eighths of the slider: one column of view each

using config::Settings;
// The index does triple duty: it is the SliderRow value slider_spec looks up, the slot in
// slider_top and the zone number in settings_hit.
constexpr auto SLIDERS = std::to_array<SliderSpec>({
    {SliderRow::Master, 78, "HANGERŐ", [](const Settings& s) { return s.master_volume; },
     [](Settings& s, float v) { s.master_volume = v; }},
    {SliderRow::Music, 79, "HANGULAT", [](const Settings& s) { return s.music_volume; },
     [](Settings& s, float v) { s.music_volume = v; }},
    {SliderRow::Effects, 60, "EFFEKTEK", [](const Settings& s) { return s.effect_volume; },
     [](Settings& s, float v) { s.effect_volume = v; }},
    {SliderRow::MouseSpeed, 80, "EGÉR SEBESSÉG", [](const Settings& s) { return s.sensitivity; },
     [](Settings& s, float v) { s.sensitivity = v; }},
    {SliderRow::ViewDistance, 81, "LÁTÓTÁVOLSÁG", [](const Settings& s) { return view_distance_slider(s.view_distance); },
     [](Settings& s, float v) { s.view_distance = view_distance_at(v); }},
});
// One row for every slider, in the order of their names: a slider named without its
// row, or rows out of order, stop the build here.
static_assert(SLIDERS.size() == SLIDER_ROWS, "every SliderRow needs its row in SLIDERS");
static_assert(
    [] {
      for (size_t i = 0; i < SLIDERS.size(); ++i)
        if (static_cast<size_t>(SLIDERS[i].row) != i || !SLIDERS[i].get || !SLIDERS[i].set) return false;
      return true;
    }(),
    "SLIDERS rows in SliderRow order, each with its get and set");

struct Row {
  uint8_t icon;
  std::string_view label;
};
// This order is shared by switch_top, the on array in draw_settings and the fixed zone numbers in
// settings_hit; a change to one must be made in all.
constexpr std::array<Row, SWITCH_ROWS> SWITCHES = {{
    {82, "TELJES KÉPERNYŐ"}, {85, "HANGCHAT"}, {86, "GYORS ÜZENETEK"}, {87, "ÍROTT CHAT"}}};

void heading(gfx::ui::QuadList& ui, const Rect& panel, float y, std::string_view text) {
  float end = gfx::font::text(ui, panel.x + 16.0f, y, 1.2f, text, HEADING);
  // The text call's result is used as the width drawn, so the rule starts 10 px after the words
  // and ends 16 px short of the panel's right edge.
  float rule_x = panel.x + 16.0f + end + 10.0f;
  ui.solid(rule_x, y + 4.0f, panel.x + 454.0f - rule_x, 1.0f, RULE);
}

}  // namespace

SettingsLayout settings_layout(float W, float H) {
  SettingsLayout l;
  l.panel = {(W - 470.0f) / 2.0f, (H - 596.0f) / 2.0f, 470, 596};
  float px = l.panel.x, py = l.panel.y;
  l.tx = px + 274.0f;
  // The tops are 74, 118 and 162, then 230 and 274: the extra 24 px from the fourth slider on make
  // room for the second heading at 216.
  for (uint8_t r = 0; r < SLIDER_ROWS; ++r) l.slider_top[r] = py + (r < 3 ? 74.0f : 98.0f) + 44.0f * r;
  // The first switch follows the last slider at the same 44 px step; the other three stand below
  // the third heading at 372.
  l.switch_top = {py + 318.0f, py + 386.0f, py + 430.0f, py + 474.0f};
  l.back = {px + 16.0f, py + 532.0f, 438, 48};
  return l;
}

// The modulo keeps the lookup inside the table: Count, which has no row, gives the first one.
const SliderSpec& slider_spec(SliderRow row) { return SLIDERS[static_cast<size_t>(row) % SLIDERS.size()]; }

// With a minimum of 4, a distance of 6 is 2 / 8 = 0.25.
float view_distance_slider(int32_t view_distance) {
  return static_cast<float>(view_distance - config::MIN_VIEW_DISTANCE) / VIEW_STEPS;
}

int32_t view_distance_at(float v) {
  // A position of 0.3 is 2.4 eighths and rounds to 2, a distance of 6; 0.3125 is 2.5 and rounds up
  // to 3, a distance of 7. The clamp holds positions outside 0..1 to the two end distances.
  return base::num::trunc_i32(std::clamp(std::round(VIEW_STEPS * v), 0.0f, VIEW_STEPS)) + config::MIN_VIEW_DISTANCE;
}

void draw_settings(gfx::ui::QuadList& ui, float W, float H, const config::Settings& settings, float cx, float cy) {
  SettingsLayout l = settings_layout(W, H);
  float px = l.panel.x, py = l.panel.y, tx = l.tx;
  ui.solid(0, 0, W, H, {0.0f, 0.0f, 0.0f, 0.5f});
  panel(ui, l.panel, MENU_PANEL, 2.0f, MENU_FRAME);
  centred_text(ui, px + 235.0f, py + 16.0f, 2.0f, "BEÁLLÍTÁSOK", TEXT);
  heading(ui, l.panel, py + 60.0f, "HANG");
  heading(ui, l.panel, py + 216.0f, "JÁTÉK");
  heading(ui, l.panel, py + 372.0f, "CSEVEGÉS");

  for (uint8_t r = 0; r < SLIDER_ROWS; ++r) {
    const SliderSpec& slider = SLIDERS[r];
    float y = l.slider_top[r];
    float v = unit(slider.get(settings));
    ui.icon(px + 16.0f, y + 8.0f, 28.0f, slider.icon, WHITE);
    gfx::font::text(ui, px + 54.0f, y + 17.0f, 1.4f, slider.label, TEXT);
    if (slider.row == SliderRow::ViewDistance) {
      // A negative distance is raised to 0 first, since the cast would turn it into a huge number.
      auto distance = static_cast<uint32_t>(std::max(settings.view_distance, 0));
      // Counts 12 px per digit back from a point 12 px before the track, so 8 and 12 end at the
      // same place.
      ui.number(tx - 12.0f - 12.0f * digit_count(distance), y + 15.0f, distance, 14.0f, WHITE);
    }
    ui.solid(tx, y + 15.0f, 180, 14, TRACK);
    ui.solid(tx + 2.0f, y + 17.0f, 176.0f * v, 10, FILL);
    // The knob's centre follows 176 * v. At v = 1 it ends flush with the track at tx + 180; at v =
    // 0 it would stick out 4 px to the left, which the max prevents.
    ui.solid(std::max(tx, tx - 4.0f + 176.0f * v), y + 12.0f, 8, 20, KNOB);
    if (l.slider_zone(r).contains(cx, cy)) ui.frame(tx - 2.0f, y + 13.0f, 184, 18, 2.0f, HOVER);
  }

  const std::array<bool, SWITCH_ROWS> on = {settings.fullscreen, settings.voice_chat, settings.quick_msgs,
                                            settings.text_chat};
  for (uint8_t s = 0; s < SWITCH_ROWS; ++s) {
    float y = l.switch_top[s];
    ui.icon(px + 16.0f, y + 8.0f, 28.0f, SWITCHES[s].icon, WHITE);
    gfx::font::text(ui, px + 54.0f, y + 17.0f, 1.4f, SWITCHES[s].label, TEXT);
    panel(ui, {px + 390.0f, y + 9.0f, 64, 26}, on[s] ? SWITCH_ON : SWITCH_OFF, 2.0f, SWITCH_FRAME);
    // The knob sits 3 px from the right end when on and 3 px from the left when off, and the word
    // takes the free side.
    ui.solid(px + (on[s] ? 431.0f : 393.0f), y + 12.0f, 20, 20, SWITCH_KNOB);
    if (on[s]) {
      gfx::font::text(ui, px + 404.0f, y + 18.5f, 1.0f, "BE", WHITE);
    } else {
      gfx::font::text(ui, px + 424.0f, y + 18.5f, 1.0f, "KI", {1.0f, 1.0f, 1.0f, 0.55f});
    }
    if (l.switch_zone(s).contains(cx, cy)) ui.frame(px + 387.0f, y + 6.0f, 70, 32, 2.0f, HOVER);
  }

  text_button(ui, l.back, std::nullopt, "VISSZA", {1.0f, 1.0f, 1.0f, 0.08f}, {1.0f, 1.0f, 1.0f, 0.25f}, cx, cy);
}

SettingsAction settings_hit(float W, float H, float cx, float cy) {
  SettingsLayout l = settings_layout(W, H);
  for (uint8_t r = 0; r < SLIDER_ROWS; ++r)
    if (l.slider_zone(r).contains(cx, cy))
      return {SettingsAction::Slider{SLIDERS[r].row, std::clamp((cx - l.tx) / 180.0f, 0.0f, 1.0f)}};
  // A switch action carries no new state; the caller has to derive it from the current setting.
  if (l.switch_zone(0).contains(cx, cy)) return {SettingsAction::Fullscreen{}};
  if (l.switch_zone(1).contains(cx, cy)) return {SettingsAction::VoiceChat{}};
  if (l.switch_zone(2).contains(cx, cy)) return {SettingsAction::QuickMsgs{}};
  if (l.switch_zone(3).contains(cx, cy)) return {SettingsAction::TextChat{}};
  if (l.back.contains(cx, cy)) return {SettingsAction::Back{}};
  return {SettingsAction::None{}};
}

// Uses the same 180 px scale as settings_hit, so a grabbed slider does not jump when the drag
// begins.
float slider_drag_value(float W, float H, float cx) { return unit((cx - settings_layout(W, H).tx) / 180.0f); }

}  // namespace game::hud
