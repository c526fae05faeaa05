/*
 * Draws an opened chest with the player's bag and hotbar, and maps a cursor position to one of
 * their slots. Both jobs take their rectangles from `chest_layout`, and drawing calls `chest_hit`
 * itself, so the highlighted well is the one a hit test with the same arguments reports. Nothing
 * here moves items.
 */
#include "game/hud/chest.hpp"

#include <algorithm>
#include <string_view>

#include "base/variant.hpp"
#include "game/hud/widgets.hpp"
#include "gfx/font.hpp"

namespace game::hud {

// The width of 492 is nine wells at a 52 px pitch plus 14 px margins: 14 + 8 * 52 + 48 + 14. With
// H = 480 centring would give y 14, so 24 is used.
ChestLayout chest_layout(float W, float H) { return {(W - 492.0f) / 2.0f, std::max((H - 452.0f) / 2.0f, 24.0f)}; }

void draw_chest(gfx::ui::QuadList& ui, float W, float H, const std::array<inventory::Slot, CHEST_SLOTS>& chest,
                const inventory::Inventory& inventory, float cx, float cy) {
  ChestLayout l = chest_layout(W, H);
  ChestHit h = chest_hit(W, H, cx, cy);
  ui.solid(0, 0, W, H, SHADE);
  panel(ui, l.panel(), PANEL, 2.0f, PANEL_FRAME);
  gfx::font::text(ui, l.x0 + 14.0f, l.y0 + 18.0f, 1.5f, "LÁDA", TEXT);
  for (size_t i = 0; i < CHEST_SLOTS; ++i) {
    Rect w = l.chest(i);
    draw_well(ui, w.x, w.y, w.w, h == ChestHit{ChestHit::Chest{i}}, chest[i], std::nullopt);
  }
  gfx::font::text(ui, l.x0 + 14.0f, l.y0 + 208.0f, 1.5f, "TÁSKA", TEXT);
  for (size_t i = 0; i < inventory::BAG_SLOTS; ++i) {
    Rect w = l.bag(i);
    draw_well(ui, w.x, w.y, w.w, h == ChestHit{ChestHit::Bag{i}}, inventory.bag[i], std::nullopt);
  }
  for (size_t k = 0; k < inventory::HOTBAR_SLOTS; ++k) {
    Rect w = l.hotbar(k);
    draw_well(ui, w.x, w.y, w.w, h == ChestHit{ChestHit::Hotbar{k}}, inventory.hotbar[k], std::nullopt);
  }

  // Points into the caller's arrays instead of copying a slot; null means the cursor is over no
  // well.
  const inventory::Slot* hovered = std::visit(
      base::variant::Overloaded{
          [&](const ChestHit::Chest& c) -> const inventory::Slot* { return &chest[c.i]; },
          [&](const ChestHit::Bag& b) -> const inventory::Slot* { return &inventory.bag[b.i]; },
          [&](const ChestHit::Hotbar& s) -> const inventory::Slot* { return &inventory.hotbar[s.k]; },
          [](const ChestHit::None&) -> const inventory::Slot* { return nullptr; },
      },
      h.value);
  if (hovered && hovered->item) draw_tooltip(ui, W, H, cx, cy, hovered->item->label());

  // Added last so the held stack lies over wells and tooltip, centred on the cursor by half its 48
  // px size.
  if (inventory.held.item) draw_item(ui, cx - 24.0f, cy - 24.0f, 48, *inventory.held.item, inventory.held.count);
}

// The first well containing the point wins. Indices run along rows of nine, so chest slot 10 is
// the second well of the second row; the 4 px gaps give `None`.
ChestHit chest_hit(float W, float H, float cx, float cy) {
  ChestLayout l = chest_layout(W, H);
  for (size_t i = 0; i < CHEST_SLOTS; ++i)
    if (l.chest(i).contains(cx, cy)) return {ChestHit::Chest{i}};
  for (size_t i = 0; i < inventory::BAG_SLOTS; ++i)
    if (l.bag(i).contains(cx, cy)) return {ChestHit::Bag{i}};
  for (size_t k = 0; k < inventory::HOTBAR_SLOTS; ++k)
    if (l.hotbar(k).contains(cx, cy)) return {ChestHit::Hotbar{k}};
  return {ChestHit::None{}};
}

}  // namespace game::hud
