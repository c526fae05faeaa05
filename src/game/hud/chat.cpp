/*
 * Turns chat, quick-message and voice values into quads appended to the caller's list, keeping no
 * state between calls. Fades come straight from the seconds or level passed in, so the caller must
 * age its values for anything to change on screen. The quick wheel and its hit test both start
 * from `quick_wheel_layout`, and they agree only when given the same W and H.
 */
#include "game/hud/chat.hpp"

#include <algorithm>

#include "game/hud/widgets.hpp"
#include "gfx/font.hpp"

namespace game::hud {

namespace {

constexpr uint8_t CHAT_MARK = 87, ARROW = 86, SPEAKER = 78;

}  // namespace

void draw_chat(gfx::ui::QuadList& ui, float W, float H, bool typing, std::string_view typed,
               std::span<const ChatLine> lines, bool caret_on) {
  float y = H - 146.0f;
  // Runs from the newest line at the bottom to older ones above it. Decrementing inside the test
  // lets the unsigned index stop after 0 and handles an empty span.
  for (size_t k = lines.size(); k-- > 0;) {
    const ChatLine& line = lines[k];
    // Skipped before y moves, so a line that ran out leaves no gap.
    if (!typing && line.seconds_left <= 0.0f) continue;
    // Opaque until the last second, then fading: 0.4 s left gives alpha 0.4.
    float a = typing ? 1.0f : std::min(line.seconds_left, 1.0f);
    // The text starts at x 46 and gets 12 px of padding after it; a 100 px text puts the right
    // edge at 158 and makes the backing 142 wide.
    float right = 58.0f + gfx::font::text_width(line.text, 2.0f);
    ui.solid(16, y, right - 16.0f, 24, {0.05f, 0.05f, 0.08f, 0.6f * a});
    ui.icon(18, y + 1.0f, 20, sender_tile(line.sender_icon), {1.0f, 1.0f, 1.0f, a});
    gfx::font::text(ui, 46, y + 6.0f, 2.0f, line.text, {1.0f, 1.0f, 1.0f, 0.95f * a});
    // With H = 600 the rows go from y 454 up to 246, nine at most, before y falls below 240.
    y -= 26.0f;
    if (y < 0.4f * H) break;  // the first row is drawn whatever the height
  }
  if (!typing) return;
  float bw = std::min(W, 760.0f) - 32.0f;
  ui.solid(16, H - 118.0f, bw, 30, {0.05f, 0.05f, 0.08f, 0.85f});
  ui.frame(16, H - 118.0f, bw, 30, 2.0f, {1.0f, 0.85f, 0.25f, 0.8f});
  ui.icon(20, H - 115.0f, 24, CHAT_MARK, {1.0f, 1.0f, 1.0f, 0.8f});
  // The returned width places the caret 4 px after the typed text.
  float w = gfx::font::text(ui, 52, H - 110.0f, 2.0f, typed, WHITE);
  if (caret_on) ui.solid(52.0f + w + 4.0f, H - 113.0f, 3, 20, GOLD);
}

// 390 is four 84 px tiles at a 102 px pitch: 3 * 102 + 84. With W = 1000 they span 305 to 695.
QuickWheelLayout quick_wheel_layout(float W, float H) { return {(W - 390.0f) / 2.0f, H / 2.0f - 42.0f}; }

void draw_quick_wheel(gfx::ui::QuadList& ui, float W, float H, float cx, float cy) {
  QuickWheelLayout l = quick_wheel_layout(W, H);
  ui.solid(0, 0, W, H, {0.0f, 0.0f, 0.0f, 0.35f});
  centred_text(ui, W / 2.0f, l.e - 30.0f, 1.6f, "GYORS ÜZENET", TEXT);
  for (size_t i = 0; i < QUICK_ICON_TILES.size(); ++i) {
    Rect t = l.tile(i);
    panel(ui, t, MENU_PANEL, 2.0f, t.contains(cx, cy) ? GOLD_BUTTON : Color{1.0f, 1.0f, 1.0f, 0.25f});
    ui.icon(t.x + 12.0f, t.y + 12.0f, 60, QUICK_ICON_TILES[i], WHITE);
    centred_text(ui, t.x + 42.0f, l.e + 92.0f, 1.2f, QUICK_TEXTS[i], TEXT);
  }
}

// The index returned also selects the entry in `QUICK_TEXTS`. The 18 px gaps between tiles count
// as misses.
std::optional<uint8_t> quick_hit(float W, float H, float cx, float cy) {
  QuickWheelLayout l = quick_wheel_layout(W, H);
  for (uint8_t i = 0; i < QUICK_ICON_TILES.size(); ++i)
    if (l.tile(i).contains(cx, cy)) return i;
  return std::nullopt;
}

void draw_quick_banners(gfx::ui::QuadList& ui, float W, float /*H*/, std::span<const QuickBanner> banners) {
  float x = (W - 148.0f) / 2.0f;
  for (size_t k = 0; k < banners.size(); ++k) {
    const QuickBanner& banner = banners[k];
    // Nothing here skips a banner that ran out, unlike `draw_chat`; the caller drops it first.
    float a = std::min(banner.seconds_left, 1.0f);
    float y = 16.0f + 72.0f * static_cast<float>(k);
    panel(ui, {x, y, 148, 64}, {0.1f, 0.1f, 0.14f, 0.85f * a}, 2.0f, {1.0f, 1.0f, 1.0f, 0.25f * a});
    ui.icon(x + 8.0f, y + 8.0f, 48, sender_tile(banner.sender_icon), {1.0f, 1.0f, 1.0f, a});
    ui.icon(x + 62.0f, y + 14.0f, 36, ARROW, {1.0f, 1.0f, 1.0f, 0.7f * a});
    // The mask keeps any byte inside the four-entry table: message 6 shows entry 2.
    ui.icon(x + 100.0f, y + 8.0f, 48, QUICK_ICON_TILES[banner.message & 3], {1.0f, 1.0f, 1.0f, a});
  }
}

void draw_voice_rows(gfx::ui::QuadList& ui, float W, float H, std::span<const VoiceRow> rows) {
  for (size_t k = 0; k < rows.size(); ++k) {
    const VoiceRow& row = rows[k];
    float a = std::min(row.level, 1.0f);
    float w = gfx::font::text_width(row.label, 1.6f) + 48.0f;  // 30 px before the label, 18 after
    // Right-aligned 14 px from the edge; later rows stack upwards, 6 px apart.
    float x = W - w - 14.0f, y = H - 44.0f - 36.0f * static_cast<float>(k);
    panel(ui, {x, y, w, 30}, {0.1f, 0.1f, 0.14f, 0.82f * a}, 2.0f, {0.45f, 0.75f, 0.45f, 0.8f * a});
    ui.icon(x + 4.0f, y + 3.0f, 24, SPEAKER, {1.0f, 1.0f, 1.0f, a});
    gfx::font::text(ui, x + 30.0f, y + 9.4f, 1.6f, row.label, {0.92f, 0.95f, 0.92f, a});
  }
}

}  // namespace game::hud
