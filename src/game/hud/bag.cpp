/*
 * Draws the bag screen and tells which part of it lies under the cursor. Both jobs take their
 * rectangles from bag_layout for the same window size, and draw_inventory asks inv_hit for the
 * hovered part, so highlights and tooltips agree with what a click would find. The inventory is
 * only read here; acting on a hit is left to the caller. Drawing runs from back to front: shade,
 * panels, wells, tooltip, and last the stack held on the cursor.
 */
#include "game/hud/bag.hpp"

#include <algorithm>
#include <optional>

#include "base/variant.hpp"
#include "game/crafting.hpp"
#include "game/hud/widgets.hpp"
#include "gfx/font.hpp"
#include "gfx/models.hpp"

namespace game::hud {

namespace {

constexpr Color WELL_BACKGROUND{0.05f, 0.05f, 0.07f, 0.92f};
constexpr Color THIN_FRAME{1.0f, 1.0f, 1.0f, 0.16f};
constexpr Color PREVIEW{0.04f, 0.04f, 0.06f, 0.85f};
constexpr Color PREVIEW_FRAME{1.0f, 1.0f, 1.0f, 0.12f};
constexpr Color ARROW{1.0f, 1.0f, 1.0f, 0.45f};
constexpr Color SELECTED{1.0f, 0.85f, 0.25f, 0.85f};

template <size_t N>
uint8_t pick(const std::array<assets::TileId, N>& tiles, uint8_t choice) {
  // The remainder keeps any stored look value inside the table: choice N shows tile 0 again.
  return tiles[choice % N];
}

// Asks the same question as crafting::craft_gear, so a button shown as affordable is one that
// craft_gear would accept for this inventory.
bool affordable_gear(const inventory::Inventory& inventory, items::Item gear) {
  std::optional<std::vector<items::ItemCount>> cost = items::gear_cost(gear);
  return cost && crafting::can_afford(inventory, *cost);
}

// The worn armour piece of slot k, if the slot holds armour.
std::optional<items::Item> worn(const inventory::Inventory& inventory, size_t k) {
  // Anything else in an armour slot counts as not worn, and the figure shows the bare body part.
  const inventory::Slot& slot = inventory.armor[k];
  if (slot.item && slot.item->is_armor()) return slot.item;
  return std::nullopt;
}

void armour_icon(gfx::ui::QuadList& ui, float x, float y, float size, items::Item piece) {
  ui.icon(x, y, size, piece.icon(), item_tint(piece));
}

// The player's figure in the preview box; a worn piece of armour replaces the body part
// it covers, and the arms go over a chestplate.
void draw_figure(gfx::ui::QuadList& ui, Rect box, const inventory::Inventory& inventory, const look::Look& look) {
  namespace er = gfx::entity_render;
  // Offsets are pixels inside the 144 by 204 preview box, and the body is centred on x = 72: the
  // head starts at 44.64 and is 54.72 wide, so its middle is 44.64 + 27.36 = 72.
  float bx = box.x, by = box.y;
  uint8_t skin = pick(er::SKIN_TILES, look.skin), shirt = pick(er::SHIRT_TILES, look.shirt);
  // Hair goes first and the face over it 4 px lower, which leaves a strip of hair along the top.
  ui.tile_rect(bx + 44.64f, by + 8.24f, 54.72f, 24.624f, pick(er::HAIR_TILES, look.hair), WHITE);
  ui.tile_rect(bx + 44.64f, by + 12.24f, 54.72f, 54.72f, pick(er::FACE_TILES, look.face), WHITE);
  if (auto helmet = worn(inventory, 0)) {
    armour_icon(ui, bx + 42.64f, by + 4.24f, 58.72f, *helmet);
  } else {
    // Reached only without a helmet, so a helmet hides the hat. A hat value not listed here draws
    // no hat instead of wrapping round like the other choices.
    std::optional<uint8_t> hat;
    switch (look.hat) {
      case er::HAT_CAP: hat = shirt; break;
      case er::HAT_VISOR: hat = 21; break;
      case er::HAT_FLOWER: hat = 18; break;
      case er::HAT_CROWN: hat = 44; break;
      default: break;
    }
    if (hat) ui.tile_rect(bx + 44.64f, by + 4.24f, 54.72f, 19.152f, *hat, WHITE);
  }
  if (auto chest = worn(inventory, 1)) {
    armour_icon(ui, bx + 43.52f, by + 62.96f, 56.96f, *chest);
  } else {
    ui.tile_rect(bx + 47.52f, by + 64.96f, 48.96f, 57.12f, shirt, WHITE);
  }
  // Drawn after the torso because the arms overlap its edges: the left one ends at 49.52, while
  // the shirt starts at 47.52 and a chestplate at 43.52.
  ui.tile_rect(bx + 29.36f, by + 68.96f, 20.16f, 48.552f, skin, WHITE);
  ui.tile_rect(bx + 94.48f, by + 68.96f, 20.16f, 48.552f, skin, WHITE);
  if (auto legs = worn(inventory, 2)) {
    // One piece covers both legs, so its icon is drawn twice; the boots do the same.
    armour_icon(ui, bx + 44.4f, by + 120.08f, 57.12f, *legs);
    armour_icon(ui, bx + 70.0f, by + 120.08f, 57.12f, *legs);
  } else {
    uint8_t trousers = pick(er::TROUSERS_TILES, look.trousers);
    ui.tile_rect(bx + 48.4f, by + 120.08f, 21.6f, 57.12f, trousers, WHITE);
    ui.tile_rect(bx + 74.0f, by + 120.08f, 21.6f, 57.12f, trousers, WHITE);
  }
  if (auto boots = worn(inventory, 3)) {
    armour_icon(ui, bx + 42.4f, by + 173.2f, 28.4f, *boots);
    armour_icon(ui, bx + 70.0f, by + 173.2f, 28.4f, *boots);
  } else {
    ui.tile_rect(bx + 48.4f, by + 173.2f, 21.6f, 20.4f, skin, WHITE);
    ui.tile_rect(bx + 74.0f, by + 173.2f, 21.6f, 20.4f, skin, WHITE);
  }
}

// An empty view stands for an empty slot and keeps the tooltip from being drawn.
std::string_view slot_label(const inventory::Slot& slot) { return slot.item ? slot.item->label() : std::string_view{}; }

}  // namespace

// Tools come first and armour follows, so with five tool kinds k = 7 is armour piece 2, the
// leggings. Both remainders keep the casts within the enums for out-of-range arguments.
items::Item gear_item(size_t material, size_t k) {
  auto m = static_cast<items::Material>(material % items::MATERIAL_COUNT);
  if (k < items::TOOL_KIND_COUNT) return items::Item::tool(m, static_cast<items::ToolKind>(k));
  return items::Item::armor(m, static_cast<items::ArmorPiece>((k - items::TOOL_KIND_COUNT) % items::ARMOR_PIECE_COUNT));
}

// Both panels together measure 660 by 454. A 1280 by 720 window puts the corner at 310, 125; at a
// width of 640 the sum gives -10 and the minimum of 12 applies, so a small window loses the right
// and bottom edges first.
BagLayout bag_layout(float W, float H) {
  return {std::max((W - 660.0f) / 2.0f, 12.0f), std::max((H - 454.0f) / 2.0f - 8.0f, 36.0f)};
}

void draw_inventory(gfx::ui::QuadList& ui, float W, float H, const inventory::Inventory& inventory,
                    const look::Look& look, float cx, float cy) {
  BagLayout l = bag_layout(W, H);
  InvHit h = inv_hit(W, H, cx, cy);
  // Compares the kind of hit as well as its index, so hovering bag slot 3 does not light grid slot
  // 3.
  auto hit_is = [&](auto want) { return h == InvHit{want}; };
  // Reduced once here, since it indexes the pictures and also selects the gear for the buttons and
  // their tooltips.
  size_t material = inventory.gear_material % items::MATERIAL_COUNT;

  ui.solid(0, 0, W, H, SHADE);
  Rect side = l.side_panel();
  panel(ui, side, PANEL, 2.0f, PANEL_FRAME);
  centred_text(ui, l.px + 78.0f, l.py + 92.0f, 2.0f, "KÖNYV", TEXT);
  for (size_t k = 0; k < items::MATERIAL_COUNT; ++k) {
    Rect b = l.material(k);
    draw_well(ui, b.x, b.y, b.w, k == material || hit_is(InvHit::Material{k}), inventory::Slot{}, std::nullopt);
    ui.icon(b.x + 4.0f, b.y + 4.0f, 20, MATERIAL_PICTURES[k].icon(), WHITE);
  }
  for (size_t k = 0; k < GEAR_ITEMS; ++k) {
    Rect b = l.gear(k);
    items::Item gear = gear_item(material, k);
    bool affordable = affordable_gear(inventory, gear);
    ui.solid(b.x, b.y, b.w, b.h, WELL_BACKGROUND);
    // Gear that cannot be paid for gets no hover frame and a faded icon, though its tooltip still
    // appears.
    if (affordable && hit_is(InvHit::Gear{k})) {
      ui.frame(b.x, b.y, b.w, b.h, 2.0f, GOLD);
    } else {
      ui.frame(b.x, b.y, b.w, b.h, 1.0f, THIN_FRAME);
    }
    Color tint = material_tint(static_cast<uint8_t>(material));
    tint[3] = affordable ? 1.0f : 0.35f;
    ui.icon(b.x + 4.0f, b.y + 4.0f, 32, gear.icon(), tint);
  }

  panel(ui, l.main_panel(), PANEL, 2.0f, PANEL_FRAME);
  for (size_t k = 0; k < inventory::ARMOR_SLOTS; ++k) {
    Rect w = l.armor(k);
    // The placeholder numbers run from 155 to 158, so those pictures have to be consecutive and in
    // the order of the armour slots.
    draw_well(ui, w.x, w.y, w.w, hit_is(InvHit::Armor{k}), inventory.armor[k],
              Placeholder{static_cast<uint8_t>(155 + k), {1.0f, 1.0f, 1.0f}});
  }
  Rect preview = l.preview();
  panel(ui, preview, PREVIEW, 1.0f, PREVIEW_FRAME);
  draw_figure(ui, preview, inventory, look);
  Rect extra = l.extra();
  draw_well(ui, extra.x, extra.y, extra.w, hit_is(InvHit::Extra{}), inventory.extra, std::nullopt);

  centred_text(ui, l.px + 526.0f, l.py + 12.0f, 1.5f, "KRAFTOLÁS", TEXT);
  for (size_t k = 0; k < inventory::GRID_SLOTS; ++k) {
    Rect w = l.grid(k);
    draw_well(ui, w.x, w.y, w.w, hit_is(InvHit::Grid{k}), inventory.grid[k], std::nullopt);
  }
  // A bar and a taller block form the arrow. Both are centred at y = 82, level with the middle of
  // the grid and of the output well (58 + 24).
  ui.solid(l.px + 580.0f, l.py + 80.0f, 14, 4, ARROW);
  ui.solid(l.px + 590.0f, l.py + 76.0f, 5, 12, ARROW);
  // The output is worked out from the grid on every draw and stored nowhere; without a match the
  // slot stays empty.
  const crafting::Recipe* recipe = crafting::matching_grid(inventory.grid);
  inventory::Slot output;
  if (recipe) output = {recipe->output.first, recipe->output.second};
  Rect out = l.output();
  draw_well(ui, out.x, out.y, out.w, hit_is(InvHit::GridOutput{}), output, std::nullopt);

  for (size_t i = 0; i < inventory::BAG_SLOTS; ++i) {
    Rect w = l.bag(i);
    draw_well(ui, w.x, w.y, w.w, hit_is(InvHit::Bag{i}), inventory.bag[i], std::nullopt);
  }
  for (size_t k = 0; k < inventory::HOTBAR_SLOTS; ++k) {
    Rect w = l.hotbar(k);
    draw_well(ui, w.x, w.y, w.w, hit_is(InvHit::Hotbar{k}), inventory.hotbar[k], std::nullopt);
    // One pixel larger than the 48 px well on each side, so it surrounds the well's edge.
    if (k == inventory.selected()) ui.frame(w.x - 1.0f, w.y - 1.0f, 50, 50, 2.0f, SELECTED);
  }

  // Each kind of hit needs its own lambda returning a string_view, or this does not compile. The
  // gear item is a temporary, so label() has to return text that outlives the item.
  const std::string_view tip = std::visit(
      base::variant::Overloaded{
          [&](const InvHit::Armor& a) { return slot_label(inventory.armor[a.k]); },
          [&](const InvHit::Extra&) { return slot_label(inventory.extra); },
          [&](const InvHit::Grid& g) { return slot_label(inventory.grid[g.k]); },
          [&](const InvHit::GridOutput&) { return slot_label(output); },
          [&](const InvHit::Bag& b) { return slot_label(inventory.bag[b.i]); },
          [&](const InvHit::Hotbar& s) { return slot_label(inventory.hotbar[s.k]); },
          [&](const InvHit::Gear& g) { return gear_item(material, g.k).label(); },
          [&](const InvHit::Material& m) { return std::string_view{MATERIAL_NAMES[m.k]}; },
          [](const InvHit::None&) { return std::string_view{}; },
      },
      h.value);
  if (!tip.empty()) draw_tooltip(ui, W, H, cx, cy, tip);

  // Half of 48 is taken off both coordinates to centre the stack on the cursor.
  if (inventory.held.item) draw_item(ui, cx - 24.0f, cy - 24.0f, 48, *inventory.held.item, inventory.held.count);
}

// The first rectangle containing the cursor wins. Wells are 48 px wide at a spacing of 52, so the
// 4 px gaps give None; None therefore does not mean that the cursor has left the panels, which is
// what inv_outside tells.
InvHit inv_hit(float W, float H, float cx, float cy) {
  BagLayout l = bag_layout(W, H);
  for (size_t k = 0; k < items::MATERIAL_COUNT; ++k)
    if (l.material(k).contains(cx, cy)) return {InvHit::Material{k}};
  for (size_t k = 0; k < GEAR_ITEMS; ++k)
    if (l.gear(k).contains(cx, cy)) return {InvHit::Gear{k}};
  for (size_t k = 0; k < inventory::ARMOR_SLOTS; ++k)
    if (l.armor(k).contains(cx, cy)) return {InvHit::Armor{k}};
  if (l.extra().contains(cx, cy)) return {InvHit::Extra{}};
  for (size_t k = 0; k < inventory::GRID_SLOTS; ++k)
    if (l.grid(k).contains(cx, cy)) return {InvHit::Grid{k}};
  if (l.output().contains(cx, cy)) return {InvHit::GridOutput{}};
  for (size_t i = 0; i < inventory::BAG_SLOTS; ++i)
    if (l.bag(i).contains(cx, cy)) return {InvHit::Bag{i}};
  for (size_t k = 0; k < inventory::HOTBAR_SLOTS; ++k)
    if (l.hotbar(k).contains(cx, cy)) return {InvHit::Hotbar{k}};
  return {InvHit::None{}};
}

// The strip between the panels counts as outside too: with px = 310 the side area ends at 464 and
// the main panel starts at 478, so a click at x = 470 is outside.
bool inv_outside(float W, float H, float cx, float cy) {
  BagLayout l = bag_layout(W, H);
  Rect side{l.px, l.py + 114.0f, 154, 226};
  return !l.main_panel().contains(cx, cy) && !side.contains(cx, cy);
}

}  // namespace game::hud
