// The bag screen: armour wells beside a figure of the player, the extra slot, the 2 x 2
// crafting grid with its output, the gear workshop (eight materials, nine tools and
// armour pieces in the chosen one), the bag and the hotbar, with tooltips and the held
// stack on the cursor. draw_inventory, inv_hit and inv_outside share bag_layout.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "game/hud/layout.hpp"
#include "game/inventory.hpp"
#include "game/items.hpp"
#include "game/look.hpp"

namespace game::hud {

// What lies under the cursor on the bag screen.
struct InvHit {
  struct Armor {
    size_t k;  // 0 helmet, 1 chestplate, 2 leggings, 3 boots
    bool operator==(const Armor&) const = default;
  };
  struct Extra {
    bool operator==(const Extra&) const = default;
  };
  struct Grid {
    size_t k;  // row-major 2 x 2
    bool operator==(const Grid&) const = default;
  };
  struct GridOutput {
    bool operator==(const GridOutput&) const = default;
  };
  struct Bag {
    size_t i;  // 0..26, nine a row
    bool operator==(const Bag&) const = default;
  };
  struct Hotbar {
    size_t k;
    bool operator==(const Hotbar&) const = default;
  };
  struct Material {
    size_t k;  // 0..7
    bool operator==(const Material&) const = default;
  };
  struct Gear {
    size_t k;  // 0..8, see gear_item
    bool operator==(const Gear&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<Armor, Extra, Grid, GridOutput, Bag, Hotbar, Material, Gear, None> value;

  bool operator==(const InvHit&) const = default;
};

constexpr size_t GEAR_ITEMS = 9;
// Gear button k in material m: pickaxe, axe, shovel, hoe, sword, then helmet,
// chestplate, leggings and boots.
items::Item gear_item(size_t material, size_t k);

inline constexpr std::array<std::string_view, items::MATERIAL_COUNT> MATERIAL_NAMES = {
    "FA", "KŐ", "VAS", "ARANY", "EZÜST", "GYÉMÁNT", "SMARAGD", "OBSZIDIÁN"};
// The item each material button shows: planks, cobblestone, iron, gold, silver,
// diamond, emerald, the obsidian block.
inline constexpr std::array<items::Item, items::MATERIAL_COUNT> MATERIAL_PICTURES = {
    items::Item::block(9), items::Item::block(4),   items::Item::iron(),    items::Item::gold(),
    items::Item::silver(), items::Item::diamond(), items::Item::emerald(), items::Item::block(49)};

struct BagLayout {
  float px = 0, py = 0;  // the screen's corner, kept at least 12, 36 from the top-left

  Rect side_panel() const { return {px, py + 114.0f, 156, 226}; }
  Rect main_panel() const { return {px + 168.0f, py, 492, 454}; }
  Rect preview() const { return {px + 240.0f, py + 14.0f, 144, 204}; }
  Rect material(size_t k) const {
    return {px + 14.0f + 32.0f * static_cast<float>(k % 4), py + 128.0f + 32.0f * static_cast<float>(k / 4), 28, 28};
  }
  Rect gear(size_t k) const {
    return {px + 12.0f + 44.0f * static_cast<float>(k % 3), py + 198.0f + 44.0f * static_cast<float>(k / 3), 40, 40};
  }
  Rect armor(size_t k) const { return well(px + 182.0f, py + 14.0f + 52.0f * static_cast<float>(k)); }
  Rect extra() const { return well(px + 336.0f, py + 170.0f); }
  Rect grid(size_t k) const {
    return well(px + 476.0f + 52.0f * static_cast<float>(k % 2), py + 32.0f + 52.0f * static_cast<float>(k / 2));
  }
  Rect output() const { return well(px + 598.0f, py + 58.0f); }
  Rect bag(size_t i) const {
    return well(px + 182.0f + 52.0f * static_cast<float>(i % 9), py + 230.0f + 52.0f * static_cast<float>(i / 9));
  }
  Rect hotbar(size_t k) const { return well(px + 182.0f + 52.0f * static_cast<float>(k), py + 392.0f); }

  static constexpr Rect well(float x, float y) { return {x, y, 48, 48}; }
};
BagLayout bag_layout(float W, float H);

void draw_inventory(gfx::ui::QuadList& ui, float W, float H, const inventory::Inventory& inventory,
                    const look::Look& look, float cx, float cy);
InvHit inv_hit(float W, float H, float cx, float cy);
// Outside both panels: where a click throws the held stack away. The side panel counts
// 2 px narrower here than it is drawn.
bool inv_outside(float W, float H, float cx, float cy);

}  // namespace game::hud
