// The pieces several screens share: centred text, the text button, an item's picture with
// its stack count, the slot well, the tooltip beside the cursor and the page chevron. They
// only append quads; a hover highlight is decided by the inside test on the cursor passed in.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "game/inventory.hpp"
#include "game/items.hpp"
#include "game/hud/layout.hpp"
#include "gfx/font.hpp"

namespace game::hud {

// The colour a tool or armour icon is multiplied with, by material 0..7; white for a
// material outside the table.
Color material_tint(uint8_t material);
// The tint of an item's picture: its material's for tools and armour, white otherwise.
Color item_tint(items::Item item);

// The picture of a world (title cards, LAN tiles) and of a player slot: three animal
// faces and the player's face, by the low two bits.
inline constexpr std::array<uint8_t, 4> PORTRAIT_TILES = {65, 66, 67, 64};
constexpr uint8_t portrait_tile(uint8_t icon) { return PORTRAIT_TILES[icon & 3]; }
// The mode mark of a world: a sword for adventure, the sun for a peaceful world.
constexpr uint8_t mode_tile(bool adventure) { return adventure ? 38 : 63; }

// Text placed by its centre, as every screen title and label row is.
inline void centred_text(gfx::ui::QuadList& ui, float centre, float y, float scale, std::string_view text,
                         Color colour) {
  gfx::font::text(ui, centre - gfx::font::text_width(text, scale) / 2.0f, y, scale, text, colour);
}
// Decimal digits of a value as the number primitive draws it (0 has one).
constexpr float digit_count(uint64_t value) {
  float n = 1.0f;
  for (; value >= 10; value /= 10) n += 1.0f;
  return n;
}

// A filled, framed button with its label centred at scale 1.5 and an optional 28 px icon
// before it; the frame turns gold while the cursor is inside.
void text_button(gfx::ui::QuadList& ui, Rect r, std::optional<uint8_t> icon, std::string_view label, Color fill,
                 Color border, float cx, float cy);

// The item's icon, 0.72 of the square and centred, and its count when it is 2 or more.
void draw_item(gfx::ui::QuadList& ui, float x, float y, float size, items::Item item, uint32_t count);

// A hint drawn faintly in an empty well: an atlas tile and an RGB colour.
struct Placeholder {
  uint8_t tile = 0;
  std::array<float, 3> rgb{1.0f, 1.0f, 1.0f};
};
// A square slot box: background, a thin frame or a gold one, then the slot's item, or
// the placeholder when the slot is empty.
void draw_well(gfx::ui::QuadList& ui, float x, float y, float size, bool highlighted, const inventory::Slot& slot,
               std::optional<Placeholder> placeholder);

// Where the tooltip box of a text goes: right of and below the cursor, flipped to the
// left or above where it would leave the screen, never closer than 8 px to the top-left.
Rect tooltip_rect(float W, float H, float cx, float cy, std::string_view text);
void draw_tooltip(gfx::ui::QuadList& ui, float W, float H, float cx, float cy, std::string_view text);

// A square page button with a five-bar arrow, pointing right for the next page.
void draw_page_chevron(gfx::ui::QuadList& ui, Rect r, bool next, float cx, float cy);

}  // namespace game::hud
