// Text placed by its centre, as every screen title and label row does it, and the
// width of a number's digits.
#pragma once
#include <cstdint>
#include <string_view>

#include "game/hud/layout.hpp"
#include "gfx/font.hpp"

namespace game::hud {

inline void centred_text(gfx::ui::QuadList& ui, float centre, float y, float scale, std::string_view text,
                         Color colour) {
  gfx::font::text(ui, centre - gfx::font::text_width(text, scale) / 2.0f, y, scale, text, colour);
}

// Decimal digits of a value, as the number primitive draws it (0 has one).
constexpr float digit_count(uint64_t value) {
  float n = 1.0f;
  for (; value >= 10; value /= 10) n += 1.0f;
  return n;
}

}  // namespace game::hud
