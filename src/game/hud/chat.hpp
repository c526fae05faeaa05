// The social layer over the world: chat lines and the typing line, the quick-message
// wheel with its hit test, the banners of received quick messages and the rows naming
// who is talking. The application keeps, ages and drops the values drawn here.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/hud/layout.hpp"

namespace game::hud {

// A sender icon below 4 is a player slot (drawn as its portrait); 4 or more is itself the
// atlas tile to draw.
constexpr uint8_t sender_tile(uint8_t icon) {
  constexpr std::array<uint8_t, 4> slots = {65, 66, 67, 64};
  return icon < 4 ? slots[icon] : icon;
}

struct ChatLine {
  uint8_t sender_icon = 0;
  std::string text;
  float seconds_left = 0;
};
struct QuickBanner {
  uint8_t sender_icon = 0;
  uint8_t message = 0;  // any byte: its low two bits pick the message
  float seconds_left = 0;
};
// "TE" for our own microphone, "JÁTÉKOS n" for a remote speaker; the level is its alpha.
struct VoiceRow {
  std::string label;
  float level = 0;
};

inline constexpr std::array<uint8_t, 4> QUICK_ICON_TILES = {88, 89, 81, 45};
inline constexpr std::array<std::string_view, 4> QUICK_TEXTS = {"SZIA!", "GYERE!", "NÉZD!", "TETSZIK!"};

// Lines newest last; while typing every line shows at full alpha, otherwise lines that
// ran out take no row.
void draw_chat(gfx::ui::QuadList& ui, float W, float H, bool typing, std::string_view typed,
               std::span<const ChatLine> lines, bool caret_on);

struct QuickWheelLayout {
  float x0 = 0, e = 0;  // left edge of tile 0 and the row's top
  Rect tile(size_t i) const { return {x0 + 102.0f * static_cast<float>(i), e, 84, 84}; }
};
QuickWheelLayout quick_wheel_layout(float W, float H);
void draw_quick_wheel(gfx::ui::QuadList& ui, float W, float H, float cx, float cy);
std::optional<uint8_t> quick_hit(float W, float H, float cx, float cy);

// H is not used: the banners hang from the top edge.
void draw_quick_banners(gfx::ui::QuadList& ui, float W, float H, std::span<const QuickBanner> banners);
void draw_voice_rows(gfx::ui::QuadList& ui, float W, float H, std::span<const VoiceRow> rows);

}  // namespace game::hud
