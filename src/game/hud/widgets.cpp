/*
 * Composes buttons, slots, tooltips and chevrons from solid, frame, icon, number and text quads.
 * The functions keep no state: position, cursor and contents come in as arguments, and hover is
 * worked out anew on each call. Within a widget the background goes first and the contents last,
 * so the call order is the layering. draw_well hands a filled slot on to draw_item, which takes
 * its colour from item_tint, and draw_tooltip takes its box from tooltip_rect.
 */
#include "game/hud/widgets.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/font.hpp"

namespace game::hud {

namespace {

// Indexed by the material number, so the rows must stay in that order.
constexpr std::array<Color, items::MATERIAL_COUNT> MATERIAL_TINTS = {{
    {0.82f, 0.58f, 0.32f, 1.0f},  // wood
    {1.0f, 1.0f, 1.0f, 1.0f},     // stone
    {0.88f, 0.90f, 0.94f, 1.0f},  // iron
    {1.0f, 0.84f, 0.22f, 1.0f},   // gold
    {0.78f, 0.86f, 0.94f, 1.0f},  // silver
    {0.40f, 0.88f, 1.0f, 1.0f},   // diamond
    {0.28f, 0.86f, 0.42f, 1.0f},  // emerald
    {0.42f, 0.28f, 0.58f, 1.0f},  // obsidian
}};

constexpr Color WELL_BACKGROUND{0.05f, 0.05f, 0.07f, 0.92f};
constexpr Color WELL_FRAME{1.0f, 1.0f, 1.0f, 0.16f};
constexpr Color TIP_BACKGROUND{0.08f, 0.08f, 0.11f, 0.96f};
constexpr Color TIP_FRAME{1.0f, 1.0f, 1.0f, 0.22f};
constexpr Color CHEVRON_HOVER{0.1f, 0.1f, 0.14f, 0.95f};
constexpr Color CHEVRON_IDLE{0.1f, 0.1f, 0.14f, 0.75f};
constexpr Color CHEVRON_FRAME{1.0f, 1.0f, 1.0f, 0.22f};

}  // namespace

Color material_tint(uint8_t material) { return material < MATERIAL_TINTS.size() ? MATERIAL_TINTS[material] : WHITE; }

Color item_tint(items::Item item) { return item.is_tool() || item.is_armor() ? material_tint(item.a) : WHITE; }

// With an icon, the 38 px for picture and gap count as part of the label's width. In a 200 px
// button a 62 px label makes a group of 100, so the icon starts at 50 and the label at 88.
void text_button(gfx::ui::QuadList& ui, Rect r, std::optional<uint8_t> icon, std::string_view label, Color fill,
                 Color border, float cx, float cy) {
  bool hovered = r.contains(cx, cy);
  ui.solid(r.x, r.y, r.w, r.h, fill);
  ui.frame(r.x, r.y, r.w, r.h, 2.0f, hovered ? GOLD_BUTTON : border);
  float label_w = gfx::font::text_width(label, 1.5f);
  float lx = r.x + (r.w - label_w) / 2.0f;
  if (icon) {
    // 28 px icon, a 10 px gap, then the label, centred together.
    float ix = r.x + (r.w - (label_w + 38.0f)) / 2.0f;
    ui.icon(ix, r.y + (r.h - 28.0f) / 2.0f, 28.0f, *icon, WHITE);
    lx = ix + 38.0f;
  }
  gfx::font::text(ui, lx, r.y + (r.h - 10.5f) / 2.0f, 1.5f, label, WHITE);
}

void draw_item(gfx::ui::QuadList& ui, float x, float y, float size, items::Item item, uint32_t count) {
  float image = 0.72f * size;
  float m = (size - image) / 2.0f;
  ui.icon(x + m, y + m, image, item.icon(), item_tint(item));
  if (count < 2) return;
  // The count sits in the lower right corner, with 4 * p reserved per digit. For size 50 and count
  // 64, d is 12, p is 2 and n is 2, so the number starts at x + 30, y + 33.
  float d = std::round(0.24f * size);  // std::round: halves away from zero
  float p = std::round(std::fmax(d / 5.0f, 1.0f));
  float n = digit_count(count);
  ui.number(x + size - 4.0f * p * n - 4.0f, y + size - d - 5.0f, count, d, WHITE);
}

void draw_well(gfx::ui::QuadList& ui, float x, float y, float size, bool highlighted, const inventory::Slot& slot,
               std::optional<Placeholder> placeholder) {
  ui.solid(x, y, size, size, WELL_BACKGROUND);
  if (highlighted) {
    ui.frame(x, y, size, size, 2.0f, GOLD);
  } else {
    ui.frame(x, y, size, size, 1.0f, WELL_FRAME);
  }
  if (slot.item) {
    draw_item(ui, x, y, size, *slot.item, slot.count);
  } else if (placeholder) {
    float hint = 0.62f * size;
    float m = (size - hint) / 2.0f;
    ui.icon(x + m, y + m, hint, placeholder->tile, {placeholder->rgb[0], placeholder->rgb[1], placeholder->rgb[2], 0.22f});
  }
}

Rect tooltip_rect(float W, float H, float cx, float cy, std::string_view text) {
  Rect r{cx + 18.0f, cy + 20.0f, gfx::font::text_width(text, 2.0f) + 20.0f, 30.0f};
  // Each axis flips on its own. With W 800, cx 700 and a 120 px box, 718 + 120 passes 792, so the
  // box moves to 700 - 120 - 12 = 568. A box too wide for either side starts at 8 and may run off
  // the right edge.
  if (r.x + r.w > W - 8.0f) r.x = std::max(cx - r.w - 12.0f, 8.0f);
  if (r.y + r.h > H - 8.0f) r.y = std::max(cy - r.h - 12.0f, 8.0f);
  return r;
}

void draw_tooltip(gfx::ui::QuadList& ui, float W, float H, float cx, float cy, std::string_view text) {
  Rect r = tooltip_rect(W, H, cx, cy, text);
  panel(ui, r, TIP_BACKGROUND, 1.0f, TIP_FRAME);
  gfx::font::text(ui, r.x + 10.0f, r.y + 8.0f, 2.0f, text, TEXT);
}

void draw_page_chevron(gfx::ui::QuadList& ui, Rect r, bool next, float cx, float cy) {
  bool hovered = r.contains(cx, cy);
  ui.solid(r.x, r.y, r.w, r.h, hovered ? CHEVRON_HOVER : CHEVRON_IDLE);
  ui.frame(r.x, r.y, r.w, r.h, 2.0f, hovered ? GOLD : CHEVRON_FRAME);
  float mid_x = r.x + r.w / 2.0f, mid_y = r.y + r.h / 2.0f;
  constexpr std::array<float, 5> heights = {20, 16, 12, 8, 4};  // tallest first, tip last
  for (size_t k = 0; k < heights.size(); ++k) {
    float offset = -10.0f + 4.0f * static_cast<float>(k);
    // The offsets run -10, -6, -2, 2, 6. For the previous page they are mirrored, and the extra 4
    // is the bar's own width, so both arrows cover mid_x - 10 to mid_x + 10.
    float bx = next ? mid_x + offset : mid_x - offset - 4.0f;
    ui.solid(bx, mid_y - heights[k] / 2.0f, 4.0f, heights[k], TEXT);
  }
}

}  // namespace game::hud
