// The title screen: the logo, a page of up to three world cards (number, picture, mode),
// the new-world button, page chevrons, quit and appearance buttons. Drawing and the hit
// test share title_layout, so what is drawn is what is clicked.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "game/config.hpp"
#include "game/hud/layout.hpp"

namespace game::hud {

// What a title-screen click means; the title click handler carries it out.
struct TitleAction {
  struct Open {
    size_t world;  // index into the full world list
    bool operator==(const Open&) const = default;
  };
  struct ToggleMode {
    size_t world;
    bool operator==(const ToggleMode&) const = default;
  };
  struct NewWorld {
    bool operator==(const NewWorld&) const = default;
  };
  struct Look {
    bool operator==(const Look&) const = default;
  };
  struct Page {
    int32_t delta;  // -1 or +1
    bool operator==(const Page&) const = default;
  };
  struct Quit {
    bool operator==(const Quit&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<Open, ToggleMode, NewWorld, Look, Page, Quit, None> value;

  bool operator==(const TitleAction&) const = default;
};

// Pages of three worlds; at least one, so an empty list still has its page.
size_t title_pages(size_t world_count);

struct TitleLayout {
  float x0 = 0, y0 = 0;  // left edge and top of the card row
  Rect quit, look;
  bool has_new_world = false;  // fewer than 16 worlds
  Rect new_world;
  bool paged = false;          // more than one page: chevrons and the page indicator
  Rect prev, next;
  size_t first = 0;            // world index of card 0
  size_t cards = 0;            // cards on this page, 0..3
  std::array<Rect, 3> card{}, mode_box{};
};
// The page as given: the drawing clamps it first, the hit test relies on the frame having
// clamped it.
TitleLayout title_layout(float W, float H, size_t world_count, size_t page);

void draw_title(gfx::ui::QuadList& ui, float W, float H, std::span<const config::WorldEntry> worlds, size_t page,
                float cx, float cy);
TitleAction title_hit(float W, float H, size_t world_count, size_t page, float cx, float cy);

}  // namespace game::hud
