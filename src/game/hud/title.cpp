/*
 * Draws the title screen and maps a click to an action, showing the worlds three to a page.
 * title_layout does the shared work: it picks the page's slice of the list and places the cards,
 * the chevrons and the buttons. Card actions carry an index into the whole world list, while a
 * page action carries only a step, leaving the caller to hold the page number and keep it in
 * range.
 */
#include "game/hud/title.hpp"

#include <algorithm>

#include "game/hud/widgets.hpp"
#include "gfx/font.hpp"

namespace game::hud {

namespace {

constexpr Color BACKDROP{0.02f, 0.03f, 0.06f, 0.28f};
constexpr Color CARD{0.1f, 0.1f, 0.14f, 0.92f};
constexpr Color CARD_FRAME{1.0f, 1.0f, 1.0f, 0.22f};
constexpr Color BUTTON_BORDER{1.0f, 1.0f, 1.0f, 0.25f};
constexpr Color DARK_BUTTON{0.1f, 0.1f, 0.14f, 0.92f};
constexpr Color QUIT_FILL{0.28f, 0.12f, 0.12f, 0.92f};
constexpr Color NUMBER{0.85f, 0.86f, 0.9f, 1.0f};
constexpr Color MODE_BOX{1.0f, 1.0f, 1.0f, 0.1f};
constexpr Color ADVENTURE_WORD{1.0f, 0.78f, 0.45f, 1.0f};
constexpr Color PEACEFUL_WORD{0.7f, 0.9f, 0.7f, 1.0f};
constexpr Color DASH{1.0f, 1.0f, 1.0f, 0.45f};


}  // namespace

// Rounds up: 3 worlds need one page and 4 need two. An empty list still has one page, which lets
// draw_title subtract 1 without wrapping.
size_t title_pages(size_t world_count) { return std::max<size_t>(1, (world_count + 2) / 3); }

TitleLayout title_layout(float W, float H, size_t world_count, size_t page) {
  TitleLayout l;
  // Three 132 px cards with two 12 px gaps are 420 px wide.
  l.x0 = (W - 420.0f) / 2.0f;
  l.y0 = 0.34f * H;
  l.quit = {20, 20, 156, 48};
  l.look = {W - 176.0f, 20, 156, 48};
  l.has_new_world = world_count < config::MAX_WORLDS;
  l.new_world = {(W - 220.0f) / 2.0f, l.y0 + 186.0f, 220, 48};
  l.paged = title_pages(world_count) > 1;
  l.prev = {l.x0 - 70.0f, l.y0 + 46.0f, 52, 56};
  l.next = {l.x0 + 438.0f, l.y0 + 46.0f, 52, 56};
  // A page far past the end (a huge index) must not wrap round to real worlds.
  l.first = page <= world_count / 3 ? 3 * page : world_count;
  l.cards = l.first < world_count ? std::min<size_t>(3, world_count - l.first) : 0;
  // All three places are filled in whatever the page holds; only the first l.cards of them stand
  // for a world.
  for (size_t k = 0; k < 3; ++k) {
    float x = l.x0 + 144.0f * static_cast<float>(k);
    l.card[k] = {x, l.y0, 132, 148};
    l.mode_box[k] = {x + 44.0f, l.y0 + 98.0f, 44, 44};
  }
  return l;
}

void draw_title(gfx::ui::QuadList& ui, float W, float H, std::span<const config::WorldEntry> worlds, size_t page,
                float cx, float cy) {
  size_t n = worlds.size();
  size_t pages = title_pages(n);
  // A page past the end is drawn as the last one.
  size_t shown = std::min(page, pages - 1);
  TitleLayout l = title_layout(W, H, n, shown);

  ui.solid(0, 0, W, H, BACKDROP);
  centred_text(ui, W / 2.0f, 28.0f, 3.0f, "QUARVELLE", WHITE);
  centred_text(ui, W / 2.0f, l.y0 - 28.0f, 1.6f, "VÁLASSZ VILÁGOT!", TEXT);
  text_button(ui, l.quit, 83, "KILÉPÉS", QUIT_FILL, BUTTON_BORDER, cx, cy);
  text_button(ui, l.look, 64, "ÖLTÖZŐ", DARK_BUTTON, BUTTON_BORDER, cx, cy);

  for (size_t k = 0; k < l.cards; ++k) {
    const config::WorldEntry& world = worlds[l.first + k];
    Rect c = l.card[k];
    ui.solid(c.x, c.y, c.w, c.h, CARD);
    ui.frame(c.x, c.y, c.w, c.h, 3.0f, c.contains(cx, cy) ? GOLD : CARD_FRAME);
    ui.icon(c.x + 34.0f, c.y + 10.0f, 64.0f, portrait_tile(world.icon), WHITE);
    // Numbering runs on across pages: the first card of the second page is 4.
    size_t number = l.first + k + 1;
    // Centred at 12 px per digit: a two-digit number starts (132 - 24) / 2 = 54 px into the card.
    ui.number(c.x + (132.0f - 12.0f * digit_count(number)) / 2.0f, c.y + 78.0f, static_cast<uint32_t>(number), 14.0f,
              NUMBER);
    Rect box = l.mode_box[k];
    panel(ui, box, MODE_BOX, 2.0f, BUTTON_BORDER);
    ui.icon(c.x + 50.0f, c.y + 104.0f, 32.0f, mode_tile(world.adventure), WHITE);
    centred_text(ui, c.x + 66.0f, c.y + 154.0f, 1.3f, world.adventure ? "KALAND" : "BÉKÉS",
                 world.adventure ? ADVENTURE_WORD : PEACEFUL_WORD);
  }

  if (l.paged) {
    draw_page_chevron(ui, l.prev, false, cx, cy);
    draw_page_chevron(ui, l.next, true, cx, cy);
    float y = l.y0 - 52.0f;
    // The current page grows leftwards from W / 2 - 10 and the total starts at W / 2 + 8, so the
    // dash between them stays in the middle whatever the digits.
    ui.number(W / 2.0f - 8.0f * digit_count(shown + 1) - 10.0f, y, static_cast<uint32_t>(shown + 1), 12.0f, TEXT);
    ui.solid(W / 2.0f - 3.0f, l.y0 - 44.0f, 6, 3, DASH);
    ui.number(W / 2.0f + 8.0f, y, static_cast<uint32_t>(pages), 12.0f, TEXT);
  }

  if (l.has_new_world) text_button(ui, l.new_world, std::nullopt, "ÚJ VILÁG", DARK_BUTTON, BUTTON_BORDER, cx, cy);
}

TitleAction title_hit(float W, float H, size_t world_count, size_t page, float cx, float cy) {
  TitleLayout l = title_layout(W, H, world_count, page);
  // Below a width of 352 px the two corner buttons overlap; this one is drawn last and tested
  // first, so the visible one gets the click.
  if (l.look.contains(cx, cy)) return {TitleAction::Look{}};
  if (l.quit.contains(cx, cy)) return {TitleAction::Quit{}};
  // The layout gives this button a rectangle even when the list is full, so the flag must be
  // checked along with it.
  if (l.has_new_world && l.new_world.contains(cx, cy)) return {TitleAction::NewWorld{}};
  if (l.paged) {
    // The step is returned on the first and last page too.
    if (l.prev.contains(cx, cy)) return {TitleAction::Page{-1}};
    if (l.next.contains(cx, cy)) return {TitleAction::Page{+1}};
  }
  for (size_t k = 0; k < l.cards; ++k) {
    // The mode box lies on the card: it is tested first.
    if (l.mode_box[k].contains(cx, cy)) return {TitleAction::ToggleMode{l.first + k}};
    if (l.card[k].contains(cx, cy)) return {TitleAction::Open{l.first + k}};
  }
  return {TitleAction::None{}};
}

}  // namespace game::hud
