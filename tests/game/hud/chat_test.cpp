// Chat lines and the typing line, the quick-message wheel, the banners and voice rows.
#include "game/hud/chat.hpp"

#include <gtest/gtest.h>

#include "gfx/font.hpp"
#include "quads.hpp"
#include "screen_size.hpp"

namespace {

using namespace hud_test;
using namespace game::hud;

// Background of a chat line at full strength. Fading scales its alpha, so a half-faded line has
// 0.3.
constexpr Color LINE{0.05f, 0.05f, 0.08f, 0.6f};

// Row tops of the drawn chat lines, newest first, read from their backgrounds.
std::vector<Quad> line_boxes(const gfx::ui::QuadList& ui) {
  // Width is left out of the filter because it follows the text. The height of 24 keeps out the
  // typing box, which shares x 16 but is 30 high.
  std::vector<Quad> out;
  for (const Quad& q : quads(ui))
    if (!q.tile && near(q.r.x, 16) && near(q.r.h, 24)) out.push_back(q);
  return out;
}

// The last field of a line is its remaining time. At zero or below the line is skipped, and the
// rows close up: "HALF" sits directly above "NEW" although "GONE" lies between them in the list.
// While typing, expired lines return and all are drawn at full alpha.
TEST(ChatDraw, RunOutLinesTakeNoRowUnlessTyping) {
  std::vector<ChatLine> lines = {{0, "OLD", 0}, {1, "HALF", 0.5f}, {2, "GONE", -1}, {3, "NEW", 5}};
  gfx::ui::QuadList ui;
  draw_chat(ui, W, H, false, "", lines, true);
  auto boxes = line_boxes(ui);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(same(boxes[0].r, {16, H - 146, 42 + 34, 24}));  // "NEW", newest at the bottom
  EXPECT_TRUE(same(boxes[0].colour, LINE));
  EXPECT_TRUE(same(boxes[1].r, {16, H - 172, 42 + 46, 24}));  // "HALF" at half alpha
  EXPECT_TRUE(same(boxes[1].colour, {0.05f, 0.05f, 0.08f, 0.3f}));
  EXPECT_TRUE(has_rect(ui, {18, H - 171, 20, 20}, Color{1, 1, 1, 0.5f}, 66));
  EXPECT_TRUE(has_rect(ui, {18, H - 145, 20, 20}, WHITE, 64));  // sender 3 is tile 64
  // The caret flag is on in this call, but without typing it has no effect.
  EXPECT_EQ(count_colour(ui, GOLD), 0u);                          // no typing box, no caret

  gfx::ui::QuadList expired;
  std::vector<ChatLine> old = {{0, "A", 0}, {0, "B", -2}};
  draw_chat(expired, W, H, false, "", old, true);
  EXPECT_EQ(expired.quad_count(), 0u);

  gfx::ui::QuadList typing;
  draw_chat(typing, W, H, true, "", lines, false);
  auto all = line_boxes(typing);
  ASSERT_EQ(all.size(), 4u);
  for (size_t k = 0; k < all.size(); ++k) {
    EXPECT_TRUE(same(all[k].colour, LINE)) << k;
    EXPECT_FLOAT_EQ(all[k].r.y, H - 146 - 26.0f * k);
  }
}

// Rows are 26 px apart and stop at 0.4 of the height. At 720 the twelfth is at 574 - 11 * 26 =
// 288, exactly on the limit and still drawn. At 200 the newest row is at 54, already above the
// limit of 80, but it is exempt and stays.
TEST(ChatDraw, StackStopsAtFourTenthsOfTheHeight) {
  std::vector<ChatLine> lines(30, ChatLine{98, "X", 9});
  struct Case {
    float H;
    size_t rows;
  } cases[] = {{720, 12}, {200, 1}, {100, 1}};
  // 720: rows from 574 up, the last one at 288 = 0.4 H: 12 rows. 200: the newest alone.
  for (const Case& c : cases) {
    gfx::ui::QuadList ui;
    draw_chat(ui, W, c.H, false, "", lines, false);
    EXPECT_EQ(line_boxes(ui).size(), c.rows) << c.H;
    EXPECT_EQ(count_tile(ui, 98), c.rows) << c.H;  // a sender of 4 or more is its own tile
  }
}

TEST(ChatDraw, EmptyLineAndTheTypingBox) {
  gfx::ui::QuadList line;
  std::vector<ChatLine> empty = {{0, "", 3}};
  draw_chat(line, W, H, false, "", empty, false);
  EXPECT_TRUE(has_rect(line, {16, H - 146, 42, 24}, LINE));

  // The box is 728 wide, or the surface width less 32 if that is smaller: 760 gives exactly 728,
  // and 500 gives 468.
  struct Case {
    float W, box;
  } widths[] = {{1280, 728}, {760, 728}, {500, 468}};
  for (const Case& c : widths) {
    gfx::ui::QuadList ui;
    draw_chat(ui, c.W, H, true, "HI", {}, true);
    EXPECT_TRUE(has_rect(ui, {16, H - 118, c.box, 30}, Color{0.05f, 0.05f, 0.08f, 0.85f})) << c.W;
    EXPECT_TRUE(has_frame(ui, {16, H - 118, c.box, 30}, 2, {1, 0.85f, 0.25f, 0.8f})) << c.W;
    EXPECT_TRUE(has_rect(ui, {20, H - 115, 24, 24}, Color{1, 1, 1, 0.8f}, 87));
    EXPECT_TRUE(has_rect(ui, {52 + 22 + 4, H - 113, 3, 20}, GOLD)) << c.W;  // "HI" is 22 px wide
  }

  // The caret of an empty line: the text call returns 0, so it sits at 52 + 4.
  gfx::ui::QuadList caret;
  draw_chat(caret, W, H, true, "", {}, true);
  EXPECT_TRUE(has_rect(caret, {56, H - 113, 3, 20}, GOLD));
  gfx::ui::QuadList blink;
  draw_chat(blink, W, H, true, "", {}, false);
  EXPECT_EQ(count_colour(blink, GOLD), 0u);
}

// Left and top edges belong to a tile, right and bottom edges do not: 445 hits tile 0 and 529
// misses. The row is 4 * 84 + 3 * 18 = 390 wide and centred, so a 200 px surface starts it at (200
// - 390) / 2 = -95.
TEST(QuickWheel, HitAtTheTileEdgesAndGaps) {
  // x0 = 445, e = 318; tiles at 445, 547, 649, 751, 84 wide.
  struct Case {
    float W, H, cx, cy;
    std::optional<uint8_t> want;
  } cases[] = {
      {W, H, 445, 318, 0},    {W, H, 528.9f, 401.9f, 0}, {W, H, 529, 350, {}}, {W, H, 546.9f, 350, {}},
      {W, H, 547, 350, 1},    {W, H, 649, 350, 2},       {W, H, 834.9f, 350, 3}, {W, H, 835, 350, {}},
      {W, H, 444.9f, 350, {}}, {W, H, 500, 317.9f, {}}, {W, H, 500, 402, {}},
      {W, H, 600, 0, {}},     {200, 100, -95, 8, 0},     // a small surface: the row runs off both sides
  };
  for (const Case& c : cases) EXPECT_EQ(quick_hit(c.W, c.H, c.cx, c.cy), c.want) << c.cx << "," << c.cy;

  gfx::ui::QuadList ui;
  // The cursor is on the top left corner of the second tile, which must get the highlighted frame
  // while the first keeps the faint one.
  draw_quick_wheel(ui, W, H, 547, 318);
  EXPECT_TRUE(has_frame(ui, {547, 318, 84, 84}, 2, GOLD_BUTTON));
  EXPECT_TRUE(has_frame(ui, {445, 318, 84, 84}, 2, {1, 1, 1, 0.25f}));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(has_rect(ui, {445 + 102.0f * i + 12, 330, 60, 60}, WHITE, QUICK_ICON_TILES[i]));
}

// The last field is the remaining time and scales the alpha up to a limit of 1: 0.5 halves the
// colours, while 4 leaves them unchanged. Banners are 64 high with a gap of 8, so the second
// starts at 88.
TEST(QuickBanners, StackFromTheTopAndMaskTheMessage) {
  std::vector<QuickBanner> banners = {{3, 6, 0.5f}, {98, 1, 4}};
  gfx::ui::QuadList ui;
  draw_quick_banners(ui, W, H, banners);
  float x = (W - 148) / 2;
  EXPECT_TRUE(has_rect(ui, {x, 16, 148, 64}, Color{0.1f, 0.1f, 0.14f, 0.85f * 0.5f}));
  EXPECT_TRUE(has_rect(ui, {x + 8, 24, 48, 48}, Color{1, 1, 1, 0.5f}, 64));
  EXPECT_TRUE(has_rect(ui, {x + 62, 30, 36, 36}, Color{1, 1, 1, 0.35f}, 86));
  EXPECT_TRUE(has_rect(ui, {x + 100, 24, 48, 48}, Color{1, 1, 1, 0.5f}, 81));  // 6 & 3 = 2: "NÉZD!"
  EXPECT_TRUE(has_rect(ui, {x, 88, 148, 64}, Color{0.1f, 0.1f, 0.14f, 0.85f}));
  EXPECT_TRUE(has_rect(ui, {x + 8, 96, 48, 48}, WHITE, 98));
  EXPECT_TRUE(has_rect(ui, {x + 100, 96, 48, 48}, WHITE, 89));
}

// A row is 1.6 times its text width plus 48, and ends 14 px from the right edge. Levels above 1
// are capped, so 1.7 gives the full 0.82 alpha. A silent row is still drawn with alpha 0 and keeps
// its place, so the rows above do not jump when someone stops talking.
TEST(VoiceRows, StackUpFromTheCornerAndFadeWithTheLevel) {
  std::vector<VoiceRow> rows = {{"TE", 1.7f}, {"JÁTÉKOS 2", 0}, {"", 0.5f}};
  gfx::ui::QuadList ui;
  draw_voice_rows(ui, W, H, rows);
  float w0 = 11 * 1.6f + 48, w1 = 53 * 1.6f + 48;
  EXPECT_TRUE(has_rect(ui, {W - w0 - 14, H - 44, w0, 30}, Color{0.1f, 0.1f, 0.14f, 0.82f}));  // 1.7: full alpha
  EXPECT_TRUE(has_rect(ui, {W - w0 - 14 + 4, H - 41, 24, 24}, WHITE, 78));
  EXPECT_TRUE(has_rect(ui, {W - w1 - 14, H - 80, w1, 30}, Color{0.1f, 0.1f, 0.14f, 0}));  // level 0: invisible
  EXPECT_TRUE(has_rect(ui, {W - 48 - 14, H - 116, 48, 30}, Color{0.1f, 0.1f, 0.14f, 0.41f}));  // still its 36 px
}

}  // namespace
