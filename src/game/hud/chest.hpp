// The chest screen: the 27 slots of an opened chest above the bag and the hotbar, with
// tooltips and the held stack on the cursor. The selected hotbar slot is not marked.
#pragma once
#include <array>
#include <cstddef>
#include <variant>

#include "game/hud/layout.hpp"
#include "game/inventory.hpp"

namespace game::hud {

constexpr size_t CHEST_SLOTS = 27;

struct ChestHit {
  struct Chest {
    size_t i;
    bool operator==(const Chest&) const = default;
  };
  struct Bag {
    size_t i;
    bool operator==(const Bag&) const = default;
  };
  struct Hotbar {
    size_t k;
    bool operator==(const Hotbar&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<Chest, Bag, Hotbar, None> value;

  bool operator==(const ChestHit&) const = default;
};

struct ChestLayout {
  float x0 = 0, y0 = 0;  // the panel's corner: x centred (off screen below 492 px), y at least 24

  Rect panel() const { return {x0, y0, 492, 452}; }
  Rect chest(size_t i) const { return row_well(i, 38.0f); }
  Rect bag(size_t i) const { return row_well(i, 228.0f); }
  Rect hotbar(size_t k) const { return {x0 + 14.0f + 52.0f * static_cast<float>(k), y0 + 390.0f, 48, 48}; }

 private:
  Rect row_well(size_t i, float top) const {
    return {x0 + 14.0f + 52.0f * static_cast<float>(i % 9), y0 + top + 52.0f * static_cast<float>(i / 9), 48, 48};
  }
};
ChestLayout chest_layout(float W, float H);

void draw_chest(gfx::ui::QuadList& ui, float W, float H, const std::array<inventory::Slot, CHEST_SLOTS>& chest,
                const inventory::Inventory& inventory, float cx, float cy);
ChestHit chest_hit(float W, float H, float cx, float cy);

}  // namespace game::hud
