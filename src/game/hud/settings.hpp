// The settings panel: five sliders (three volumes, mouse speed, view distance) and four
// switches (full screen and the three chat channels) above a back button. A slider's
// zone reaches 8 px past both ends of its track, so a press just outside sets 0 or 1.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "game/config.hpp"
#include "game/hud/layout.hpp"

namespace game::hud {

// The sliders top to bottom: the three volumes under the sound heading, then the game's.
enum class SliderRow : uint8_t { Master, Music, Effects, MouseSpeed, ViewDistance, Count };

// What a slider row shows and what it moves: `get` is the position 0..1 the slider shows
// for the settings (the volumes and the mouse speed as they are, the view distance 4..12
// in eighths), `set` stores the setting a position 0..1 stands for.
struct SliderSpec {
  SliderRow row;
  uint8_t icon;
  std::string_view label;
  float (*get)(const config::Settings&);
  void (*set)(config::Settings&, float);
};
const SliderSpec& slider_spec(SliderRow row);

struct SettingsAction {
  struct Slider {
    SliderRow row;
    float value;  // 0..1
    bool operator==(const Slider&) const = default;
  };
  struct Fullscreen {
    bool operator==(const Fullscreen&) const = default;
  };
  struct VoiceChat {
    bool operator==(const VoiceChat&) const = default;
  };
  struct QuickMsgs {
    bool operator==(const QuickMsgs&) const = default;
  };
  struct TextChat {
    bool operator==(const TextChat&) const = default;
  };
  struct Back {
    bool operator==(const Back&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<Slider, Fullscreen, VoiceChat, QuickMsgs, TextChat, Back, None> value;

  bool operator==(const SettingsAction&) const = default;
};

constexpr uint8_t SLIDER_ROWS = static_cast<uint8_t>(SliderRow::Count), SWITCH_ROWS = 4;

struct SettingsLayout {
  Rect panel;      // 470 x 596, centred
  float tx = 0;    // left end of every slider track, 180 px long
  std::array<float, SLIDER_ROWS> slider_top{};
  std::array<float, SWITCH_ROWS> switch_top{};
  Rect back;

  // The band a press sets slider r in, and the switch row s's clickable line.
  Rect slider_zone(uint8_t r) const { return {tx - 8.0f, slider_top[r] + 5.0f, 196, 34}; }
  Rect switch_zone(uint8_t s) const { return {panel.x + 16.0f, switch_top[s], 438, 44}; }
};
SettingsLayout settings_layout(float W, float H);

// The view distance slider both ways: a distance 4..12 as 0..1 in eighths, and a slider
// position as the distance of the nearest eighth (halves away from zero).
float view_distance_slider(int32_t view_distance);
int32_t view_distance_at(float v);

void draw_settings(gfx::ui::QuadList& ui, float W, float H, const config::Settings& settings, float cx, float cy);
SettingsAction settings_hit(float W, float H, float cx, float cy);
// The value a grabbed slider takes with the cursor at x, wherever it is: 0..1 along the
// track, clamped at both ends; 0 for a cursor that is not a number.
float slider_drag_value(float W, float H, float cx);

}  // namespace game::hud
