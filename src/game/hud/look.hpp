// The appearance editor, in a world and on the title screen: six rows of choices (skin,
// hair, shirt, trousers, face, hat) with arrows either side, at the left of the screen;
// the 3-D pass draws the player model to its right. The panel's x is fixed, so its hit
// test needs only the surface height.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "game/hud/layout.hpp"
#include "game/look.hpp"

namespace game::hud {

struct LookAction {
  struct Cycle {
    size_t part;    // 0 skin, 1 hair, 2 shirt, 3 trousers, 4 face, 5 hat
    int32_t delta;  // -1 or +1
    bool operator==(const Cycle&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<Cycle, Done, None> value;

  bool operator==(const LookAction&) const = default;
};

constexpr size_t LOOK_ROWS = 6;

struct LookLayout {
  float top = 0;  // the panel's top, at least 16
  Rect panel() const { return {24, top, 380, 422}; }
  Rect row(size_t p) const { return {40, top + 50.0f + 48.0f * static_cast<float>(p), 348, 42}; }
  Rect done() const { return {40, top + 358.0f, 348, 48}; }
};
LookLayout look_layout(float H);

// The swatch atlas tile of a part's current choice; none for "no hat".
std::optional<uint8_t> look_swatch(const look::Look& look, size_t part);

void draw_look(gfx::ui::QuadList& ui, float W, float H, const look::Look& look, float cx, float cy);
LookAction look_hit(float H, float cx, float cy);

}  // namespace game::hud
