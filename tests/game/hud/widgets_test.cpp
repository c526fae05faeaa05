// The shared widgets: button hover at the edges, icon and label placement, item pictures
// with their tints and counts, wells, the tooltip's flip and clamp, and the chevrons.
#include "game/hud/widgets.hpp"

#include <gtest/gtest.h>

#include "gfx/font.hpp"
#include "quads.hpp"

namespace {

using namespace hud_test;
using namespace game::hud;
using game::inventory::Slot;
using game::items::Item;
using game::items::Material;
using game::items::ToolKind;

// The border is translucent white so that a frame drawn in it can't be mistaken for the gold hover
// frame.
constexpr Color FILL{0.2f, 0.3f, 0.4f, 0.9f}, BORDER{1, 1, 1, 0.25f};

// The right edge is 100 + 200 = 300 and the bottom is 50 + 40 = 90. A cursor exactly on either
// counts as outside, while one at 100 or 50 counts as inside, so two buttons that share an edge
// never both light up.
TEST(TextButton, FrameTurnsGoldOnlyWithTheCursorInsideTheLeftAndTopEdges) {
  Rect r{100, 50, 200, 40};
  struct Case {
    float cx, cy;
    bool gold;
  } cases[] = {{100, 50, true},  {299.9f, 89.9f, true}, {300, 60, false}, {150, 90, false},
               {99.9f, 60, false}, {150, 49.9f, false}, {200, 70, true}};
  for (const Case& c : cases) {
    gfx::ui::QuadList ui;
    text_button(ui, r, std::nullopt, "OK", FILL, BORDER, c.cx, c.cy);
    EXPECT_TRUE(has_rect(ui, r, FILL)) << c.cx << "," << c.cy;
    EXPECT_EQ(has_frame(ui, r, 2, GOLD_BUTTON), c.gold) << c.cx << "," << c.cy;
    // Exactly one of the two frames may be present: gold replaces the ordinary border and isn't
    // drawn over it.
    EXPECT_EQ(has_frame(ui, r, 2, BORDER), !c.gold) << c.cx << "," << c.cy;
  }
}

TEST(TextButton, LabelAndIconAreCentredTogether) {
  Rect r{0, 0, 300, 52};
  gfx::ui::QuadList plain;
  text_button(plain, r, std::nullopt, "ABC", FILL, BORDER, -1, -1);
  // Each glyph advances 6 font pixels and the last one drops its 1 pixel gap, so three letters
  // take 17 pixels at scale 1.5. The 10.5 used below is the matching height, 7 pixels at the same
  // scale.
  float label_w = (6 * 3 - 1) * 1.5f;  // 25.5
  // The label's first quad is A's top row, which starts one glyph pixel in.
  gfx::ui::QuadList label;
  gfx::font::text(label, (300 - label_w) / 2, (52 - 10.5f) / 2, 1.5f, "ABC", WHITE);
  // The fill is one quad and the frame four, so the label's quads begin at index 5. Quad order
  // matters here because the checks index into the list.
  ASSERT_EQ(plain.quad_count(), 5 + label.quad_count());
  EXPECT_TRUE(same(quads(plain)[5].r, quads(label)[0].r));

  gfx::ui::QuadList with_icon;
  text_button(with_icon, r, 64, "ABC", FILL, BORDER, -1, -1);
  // The icon is 28 wide with a gap of 10 before the label, so the pair is 25.5 + 38 = 63.5 wide
  // and starts at 118.25. The label then starts at 156.25.
  float ix = (300 - (label_w + 38)) / 2;
  EXPECT_TRUE(has_rect(with_icon, {ix, 12, 28, 28}, WHITE, 64));
  gfx::ui::QuadList shifted;
  gfx::font::text(shifted, ix + 38, (52 - 10.5f) / 2, 1.5f, "ABC", WHITE);
  // The icon's quad comes between the frame and the label, which moves the label's first quad from
  // index 5 to 6.
  EXPECT_TRUE(same(quads(with_icon)[6].r, quads(shifted)[0].r));

  // An empty label still gets its fill and frame; the icon is centred on width 0.
  gfx::ui::QuadList empty;
  text_button(empty, r, 64, "", FILL, BORDER, -1, -1);
  EXPECT_EQ(empty.quad_count(), 6u);
  EXPECT_TRUE(has_rect(empty, {(300 - 38) / 2.0f, 12, 28, 28}, WHITE, 64));
}

TEST(ItemPicture, TintsToolsAndArmourByMaterialOnly) {
  struct Case {
    Item item;
    int tile;
    Color tint;
  } cases[] = {
      {Item::tool(Material::Wood, ToolKind::Pickaxe), 35, {0.82f, 0.58f, 0.32f, 1}},
      {Item::tool(Material::Stone, ToolKind::Pickaxe), 35, WHITE},
      {Item::tool(Material::Diamond, ToolKind::Sword), 38, {0.40f, 0.88f, 1.0f, 1}},
      {Item::armor(Material::Gold, game::items::ArmorPiece::Boots), 158, {1.0f, 0.84f, 0.22f, 1}},
      {Item::block(4), Item::block(4).icon(), WHITE},  // cobblestone: its side tile, untinted
      {Item::apple(), 39, WHITE},
  };
  for (const Case& c : cases) {
    gfx::ui::QuadList ui;
    draw_item(ui, 10, 20, 50, c.item, 1);
    ASSERT_EQ(ui.quad_count(), 1u) << c.tile;  // a stack of 1 shows no digits
    // The picture takes 36 of the 50 pixels and is centred, leaving 7 on every side.
    EXPECT_TRUE(has_rect(ui, {10 + 7, 20 + 7, 36, 36}, c.tint, c.tile)) << c.tile;
  }
}

TEST(ItemPicture, CountDigitsEndFourPixelsInsideTheCorner) {
  // size 48: digit height round(11.52) = 12, pixel p = round(2.4) = 2, 4p = 8 a digit.
  struct Case {
    uint32_t count;
    // Kept as a float because it goes straight into the position arithmetic below.
    float digits;
  } cases[] = {{2, 1}, {9, 1}, {10, 2}, {128, 3}, {999999999, 9}, {4294967295u, 10}};
  for (const Case& c : cases) {
    gfx::ui::QuadList ui;
    draw_item(ui, 100, 200, 48, Item::block(9), c.count);
    auto q = quads(ui);
    // Quad 0 is the picture, quad 1 the backing behind the number, and the digits follow.
    ASSERT_GT(q.size(), 2u) << c.count;
    // The number is anchored at its right end. For 128 it starts at 148 - 24 - 4 = 120; for the
    // ten digits of the largest count it starts at 64, well left of the slot at 100, because long
    // numbers are neither shrunk nor clamped.
    float start = 100 + 48 - 8 * c.digits - 4;
    // The number's backing reaches half a pixel left of and above its start.
    EXPECT_TRUE(same(q[1].r, {start - 1, 200 + 48 - 12 - 5 - 1, 8 * c.digits + 1, 5.5f * 2 + 1})) << c.count;
    EXPECT_EQ(q[1].colour, gfx::ui::NUMBER_BACKING);
  }
  gfx::ui::QuadList nine, ten;
  draw_item(nine, 0, 0, 48, Item::block(9), 9);
  draw_item(ten, 0, 0, 48, Item::block(9), 10);
  EXPECT_FLOAT_EQ(quads(ten)[1].r.x, quads(nine)[1].r.x - 8);  // 4p further left
  gfx::ui::QuadList zero;
  draw_item(zero, 0, 0, 48, Item::block(9), 0);
  // A count of 0 is treated like 1: the picture is drawn without a number.
  EXPECT_EQ(zero.quad_count(), 1u);
}

TEST(Well, BackgroundFrameAndContent) {
  Color bg{0.05f, 0.05f, 0.07f, 0.92f};
  gfx::ui::QuadList empty;
  draw_well(empty, 10, 10, 48, false, Slot{}, std::nullopt);
  // One background quad and four frame sides, with nothing inside.
  EXPECT_EQ(empty.quad_count(), 5u);
  EXPECT_TRUE(has_rect(empty, {10, 10, 48, 48}, bg));
  EXPECT_TRUE(has_frame(empty, {10, 10, 48, 48}, 1, {1, 1, 1, 0.16f}));

  // An empty slot with a stray count is still empty; the placeholder shows faintly.
  gfx::ui::QuadList hint;
  draw_well(hint, 10, 10, 48, true, Slot{std::nullopt, 7}, Placeholder{155, {1, 1, 1}});
  EXPECT_EQ(hint.quad_count(), 6u);
  // The flag passed as true swaps the thin white frame for a gold one twice as thick.
  EXPECT_TRUE(has_frame(hint, {10, 10, 48, 48}, 2, GOLD));
  // The placeholder covers 0.62 of the well: 29.76 pixels, with a margin of 9.12 on each side.
  float s = 0.62f * 48, m = (48 - s) / 2;
  EXPECT_TRUE(has_rect(hint, {10 + m, 10 + m, s, s}, Color{1, 1, 1, 0.22f}, 155));

  gfx::ui::QuadList full;
  draw_well(full, 10, 10, 48, false, Slot{Item::apple(), 5}, Placeholder{155, {1, 1, 1}});
  // An item in the slot suppresses the placeholder altogether, so the two pictures never overlap.
  EXPECT_EQ(count_tile(full, 155), 0u);
  EXPECT_EQ(count_tile(full, 39), 1u);
  EXPECT_EQ(count_colour(full, gfx::ui::NUMBER_BACKING), 1u);
}

TEST(Tooltip, FlipsAtTheRightAndBottomAndNeverLeavesTheTopLeftMargin) {
  // "ABC" at scale 2: 34 px of text, a 54 px box.
  struct Case {
    float W, H, cx, cy;
    Rect want;
  } cases[] = {
      {1280, 720, 100, 100, {118, 120, 54, 30}},
      {1280, 720, 1200, 100, {1200 + 18, 120, 54, 30}},  // 1272 = W - 8: still fits
      {1280, 720, 1201, 100, {1201 - 54 - 12, 120, 54, 30}},
      {1280, 720, 100, 662, {118, 682, 54, 30}},        // 712 = H - 8: still fits
      {1280, 720, 100, 663, {118, 663 - 42, 54, 30}},
      {60, 40, 30, 20, {8, 8, 54, 30}},                 // too small either way: pinned at 8, 8
  };
  for (const Case& c : cases) {
    // The box normally sits 18 right of and 20 below the cursor. If that would pass W - 8 or H -
    // 8, it goes 12 to the left or above instead, each axis on its own. At cx = 1201 the right end
    // would be 1273, past 1272, so x becomes 1135. The clamp to 8 comes last: in the 60 by 40
    // window the flip gives x = -36, which is raised to 8.
    Rect r = tooltip_rect(c.W, c.H, c.cx, c.cy, "ABC");
    EXPECT_TRUE(same(r, c.want)) << c.cx << "," << c.cy << " got " << r.x << "," << r.y;
    gfx::ui::QuadList ui;
    draw_tooltip(ui, c.W, c.H, c.cx, c.cy, "ABC");
    EXPECT_TRUE(has_rect(ui, c.want, Color{0.08f, 0.08f, 0.11f, 0.96f}));
    EXPECT_TRUE(has_frame(ui, c.want, 1, {1, 1, 1, 0.22f}));
  }
  EXPECT_FLOAT_EQ(tooltip_rect(1280, 720, 0, 0, "").w, 20);
}

TEST(PageChevron, BarsPointTheWayOfThePageAndHoverAtTheEdges) {
  Rect r{100, 100, 52, 56};  // centre (126, 128)
  // The arrow is five bars, each 4 wide, whose heights shrink towards the tip. They span x 116 to
  // 136, centred on 126, and the previous-page arrow uses the same positions in reverse order.
  float heights[] = {20, 16, 12, 8, 4};
  float right_x[] = {116, 120, 124, 128, 132};
  float left_x[] = {132, 128, 124, 120, 116};
  for (bool next : {true, false}) {
    gfx::ui::QuadList ui;
    draw_page_chevron(ui, r, next, 0, 0);
    auto q = quads(ui);
    ASSERT_EQ(q.size(), 10u);
    // The fill and frame take quads 0 to 4, so the bars start at 5. Each is centred vertically on
    // 128: the tallest starts at 118, the shortest at 126.
    for (int k = 0; k < 5; ++k)
      EXPECT_TRUE(same(q[5 + k].r, {next ? right_x[k] : left_x[k], 128 - heights[k] / 2, 4, heights[k]})) << k;
  }
  struct Case {
    float cx, cy;
    bool hovered;
  } cases[] = {{100, 100, true}, {151.9f, 155.9f, true}, {152, 120, false}, {120, 156, false}};
  for (const Case& c : cases) {
    gfx::ui::QuadList ui;
    draw_page_chevron(ui, r, true, c.cx, c.cy);
    EXPECT_EQ(has_rect(ui, r, Color{0.1f, 0.1f, 0.14f, 0.95f}), c.hovered);
    EXPECT_EQ(has_frame(ui, r, 2, GOLD), c.hovered);
  }
}

TEST(Rect, LeftAndTopEdgesAreInside) {
  Rect r{10, 20, 30, 40};
  EXPECT_TRUE(inside(r, 10, 20));
  EXPECT_TRUE(inside(r, 39.99f, 59.99f));
  EXPECT_FALSE(inside(r, 40, 30));
  EXPECT_FALSE(inside(r, 20, 60));
  // Every comparison with NaN is false, so a cursor without a valid position must count as
  // outside.
  EXPECT_FALSE(inside(r, std::nanf(""), 30));
}

}  // namespace
