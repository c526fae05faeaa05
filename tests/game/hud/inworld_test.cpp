// The in-world panels: hotbar, food and health rows, the dig bar, goal rows, the clock
// with its moon, the toast and banner fades, and the home-charge ring.
#include "game/hud/inworld.hpp"

#include <gtest/gtest.h>

#include "gfx/font.hpp"
#include "quads.hpp"
#include "screen_size.hpp"

namespace {

using namespace hud_test;
using namespace game::hud;
using game::items::Item;

// These tests append one panel at a time to a fresh QuadList, then use the helpers in quads.hpp to
// turn the vertices back into rectangles, colours and atlas tiles. Expected positions are written
// out for the 1280 x 720 window, and a quad matches when each coordinate and colour channel is
// within 0.001. Most tests run a table of cases that puts values on both sides of a threshold and
// beyond the valid range. Where has_rect is compared with a bool, the case also proves that the
// quad is absent when it should be.
constexpr float X0 = 364;  // (1280 - 552) / 2
constexpr Color DIM{0.25f, 0.25f, 0.25f, 0.6f};

// Slots are 56 px wide on a 62 px pitch, so slot 4 starts at X0 + 248. Its gold frame is drawn 2
// px outside the slot, which gives the 60 px square.
TEST(HotbarDraw, SlotsAndTheSelectedFrame) {
  game::inventory::Inventory inv;
  inv.select(4);
  inv.hotbar[0] = {Item::block(9), 20};
  gfx::ui::QuadList ui;
  draw_hud(ui, W, H, inv, 10, false, 10, 0);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(has_rect(ui, {X0 + 62 * i, H - 70, 56, 56}, Color{0.05f, 0.05f, 0.08f, 0.55f}));
  EXPECT_TRUE(has_frame(ui, {X0 + 248 - 2, H - 72, 60, 60}, 3, GOLD));
  // The gold frame replaces the ordinary one on the selected slot; it is not drawn over it.
  EXPECT_FALSE(has_frame(ui, {X0 + 248, H - 70, 56, 56}, 2, {1, 1, 1, 0.22f}));
  EXPECT_TRUE(has_frame(ui, {X0 + 62, H - 70, 56, 56}, 2, {1, 1, 1, 0.22f}));
  EXPECT_EQ(count_tile(ui, Item::block(9).icon()), 1u);
  EXPECT_EQ(count_colour(ui, gfx::ui::NUMBER_BACKING), 1u);  // the 20 planks
}

TEST(HotbarDraw, FoodHealthAndTheWarningCross) {
  struct Case {
    float food;
    bool adventure;
    float health;
    size_t apples_lit, hearts_lit, hearts;
    bool cross;
  } cases[] = {
      {0, false, 10, 0, 0, 0, true},    {0.4f, false, 10, 0, 0, 0, false}, {9.5f, false, 0, 10, 0, 0, false},
      {9.49f, true, 10, 9, 10, 10, false}, {-1, true, 0.5f, 0, 1, 10, true}, {5, true, 0.49f, 5, 0, 10, false},
  };
  for (const Case& c : cases) {
    gfx::ui::QuadList ui;
    draw_hud(ui, W, H, game::inventory::Inventory{}, c.food, c.adventure, c.health, 0);
    size_t apples_lit = 0, hearts_lit = 0;
    auto apples = with_tile(ui, 39), hearts = with_tile(ui, 45);
    ASSERT_EQ(apples.size(), 10u);
    for (size_t k = 0; k < apples.size(); ++k) {
      // with_tile keeps list order, so this also fixes the drawing order as left to right.
      EXPECT_TRUE(same(apples[k].r, {X0 + 312 + 24.0f * k, H - 100, 22, 22}));
      apples_lit += same(apples[k].colour, WHITE);
      EXPECT_TRUE(same(apples[k].colour, WHITE) || same(apples[k].colour, DIM));
    }
    for (size_t k = 0; k < hearts.size(); ++k) {
      EXPECT_TRUE(same(hearts[k].r, {X0 + 24.0f * k, H - 100, 22, 22}));
      hearts_lit += same(hearts[k].colour, WHITE);
    }
    EXPECT_EQ(apples_lit, c.apples_lit) << c.food;
    EXPECT_EQ(hearts.size(), c.hearts) << c.food;  // peaceful: no hearts at all
    EXPECT_EQ(hearts_lit, c.hearts_lit) << c.health;
    EXPECT_EQ(has_rect(ui, {X0 + 282, H - 100, 22, 22}, WHITE, 46), c.cross) << c.food;
  }
}

TEST(HotbarDraw, DigBarFillsToItsEndAndNoFurther) {
  struct Case {
    float progress;
    // An empty value means that no bar is drawn, not even its backing. Otherwise the fill is the
    // 62 px inside the 1 px border times the progress capped at 1, so 0.5 gives 31 and 3 gives 62.
    std::optional<float> fill;
  } cases[] = {{0, {}}, {-0.5f, {}}, {0.5f, 31}, {1, 62}, {3, 62}};
  for (const Case& c : cases) {
    gfx::ui::QuadList ui;
    draw_hud(ui, W, H, game::inventory::Inventory{}, 10, false, 10, c.progress);
    EXPECT_EQ(has_rect(ui, {608, 386, 64, 8}, Color{0, 0, 0, 0.55f}), c.fill.has_value()) << c.progress;
    if (c.fill) {
      EXPECT_TRUE(has_rect(ui, {609, 387, *c.fill, 6}, Color{1, 1, 1, 0.9f})) << c.progress;
    }
  }
}

TEST(GoalRows, ProgressTargetBarAndStatusMark) {
  auto goal = [](int32_t kind, float limit, uint32_t target, uint32_t progress, float elapsed, bool done, bool expired) {
    game::modes::Goal g;
    g.kind = kind, g.limit = limit, g.target = target, g.item = Item::block(14), g.progress = progress;
    g.elapsed = elapsed, g.done = done, g.expired = expired;
    return g;
  };
  gfx::ui::QuadList none;
  draw_goals(none, {});
  EXPECT_EQ(none.quad_count(), 0u);

  struct Case {
    game::modes::Goal goal;
    // The fill is 68 px times progress over target: 5 of 10 gives 34.
    float bar;
    int mark;                      // tile of the status mark, -1 none
    // Whole seconds, rounded down and held at 0: 300 - 100.5 = 199.5 shows 199. Empty when the
    // goal is untimed, done or expired.
    std::optional<uint32_t> left;  // seconds shown
  } cases[] = {
      {goal(0, 0, 10, 5, 3, false, false), 34, -1, {}},
      {goal(0, 0, 0, 0, 0, false, false), 68, -1, {}},  // a target of 0 is a full bar
      {goal(1, 300, 3, 1, 299.1f, false, false), 68 / 3.0f, 61, 0},  // 0.9 s left shows 0
      {goal(1, 300, 3, 1, 320, false, false), 68 / 3.0f, 61, 0},      // never negative
      {goal(1, 300, 3, 1, 100.5f, false, false), 68 / 3.0f, 61, 199},
      {goal(1, 300, 3, 3, 10, true, false), 68, 59, {}},  // done: no time even though timed
      {goal(1, 300, 3, 1, 300, false, true), 68 / 3.0f, 46, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    game::modes::GameMode mode;
    mode.goals = {goal(0, 0, 1, 0, 0, false, false), c.goal};  // the second row: y = 80
    gfx::ui::QuadList ui;
    draw_goals(ui, mode);
    EXPECT_TRUE(has_rect(ui, {16, 80, 210, 56}, Color{0.1f, 0.1f, 0.14f, 0.8f})) << i;
    EXPECT_TRUE(has_rect(ui, {24, 88, 40, 40}, WHITE, 84)) << i;
    EXPECT_TRUE(has_rect(ui, {68, 88, 40, 40}, WHITE, Item::block(14).icon())) << i;
    EXPECT_TRUE(has_rect(ui, {117, 115, c.bar, 6}, Color{0.45f, 0.75f, 0.35f, 1})) << i;
    // Done and expired use the large mark. A running timed goal has its smaller clock elsewhere,
    // checked next, with the seconds below it.
    EXPECT_EQ(has_rect(ui, {192, 92, 32, 32}, WHITE, c.mark), c.mark == 59 || c.mark == 46) << i;
    EXPECT_EQ(has_rect(ui, {190, 86, 20, 20}, WHITE, 61), c.mark == 61) << i;
    // The seconds left: compare with the number primitive drawn alone at (190, 110).
    gfx::ui::QuadList want;
    if (c.left) want.number(190, 110, *c.left, 12, WHITE);
    size_t left_quads = 0;
    // The dark backing of a number starts slightly left of and above its digits, hence 189 and 109
    // for a number at (190, 110). The lower y bound also leaves out the status marks.
    for (const Quad& q : quads(ui)) left_quads += q.r.x >= 189 && q.r.y >= 109 && q.r.y < 130;
    EXPECT_EQ(left_quads, want.quad_count()) << i;
  }
}

// Day and night run at different speeds: 06:00 to 18:00 takes 300 units, 25 an hour, but 18:00 to
// 06:00 takes 120, 10 an hour. Minutes are cut, not rounded, so 299.99 is still 17:59.
TEST(Clock, TextAtTheQuarterHoursOfTheDay) {
  struct Case {
    float t;
    const char* text;
  } cases[] = {{0, "06:00"}, {150, "12:00"}, {300, "18:00"}, {360, "00:00"}, {299.99f, "17:59"}, {419.99f, "05:59"}};
  for (const Case& c : cases) EXPECT_EQ(clock_text({c.t}), c.text) << c.t;
}

TEST(Clock, PanelSizesItselfToTheLongerTextAndTheRain) {
  struct Case {
    float t;
    bool raining;
    const char* label;
  } cases[] = {{150, false, "NAP"}, {360, false, "ÉJ"}, {295, true, "ESTE"}, {5, false, "HAJNAL"}, {5, true, "HAJNAL"}};
  for (const Case& c : cases) {
    game::time::DayCycle clock{c.t};
    EXPECT_EQ(clock.period_label(), c.label) << c.t;
    // HAJNAL, the longest label here, is 35 * 1.6 = 56 px wide, so 72.5 wins in every case: 124.5
    // px dry and 146.5 px in rain.
    float width = std::max(72.5f, gfx::font::text_width(c.label, 1.6f)) + 52 + (c.raining ? 22 : 0);
    gfx::ui::QuadList ui;
    draw_clock(ui, W, H, clock, c.raining, 4);
    // The right edge stays 14 px from the window's, so a wider panel grows to the left.
    float x = W - 14 - width;
    EXPECT_TRUE(has_rect(ui, {x, 14, width, 52}, Color{0.08f, 0.08f, 0.11f, 0.72f})) << c.t;
    EXPECT_EQ(has_rect(ui, {x + width - 26, 28, 18, 18}, WHITE, 17), c.raining) << c.t;
    // Taking the icon from sky_icon checks only where it is placed; the next test checks which one
    // is chosen.
    SkyIcon sky = sky_icon(clock, 4);
    EXPECT_TRUE(has_rect(ui, {x + 8, 26, 26, 26}, sky.colour, sky.tile)) << c.t;
  }
}

// Phases pair up around the full moon, and phase 0 reuses the tile of 1 and 7 in a dim colour.
// Values past 7 do not wrap: 9 gives tile 163, not the 62 of phase 1.
TEST(Clock, MoonByPhaseAtNightAndTheSunByDay) {
  game::time::DayCycle night{360}, day{150};
  struct Case {
    uint8_t phase;
    int tile;
    Color colour;
  } cases[] = {{0, 62, {0.35f, 0.38f, 0.48f, 1}}, {1, 62, WHITE}, {7, 62, WHITE}, {2, 164, WHITE}, {6, 164, WHITE},
               {3, 163, WHITE}, {4, 163, WHITE}, {5, 163, WHITE}, {9, 163, WHITE}, {255, 163, WHITE}};
  for (const Case& c : cases) {
    SkyIcon sky = sky_icon(night, c.phase);
    EXPECT_EQ(sky.tile, c.tile) << int(c.phase);
    EXPECT_TRUE(same(sky.colour, c.colour)) << int(c.phase);
    EXPECT_EQ(sky_icon(day, c.phase).tile, 63);
  }
}

TEST(ToastAndBanner, FadeInTheirLastSecond) {
  for (float left : {3.0f, 1.0f, 0.25f}) {
    // Opacity equals the time left once that drops below 1, and it scales each colour's own alpha:
    // at 0.25 the toast's fill has 0.88 * 0.25 = 0.22.
    float a = std::min(left, 1.0f);
    gfx::ui::QuadList toast;
    draw_toast(toast, W, H, "ABC", left);
    float w = 36 + 34;
    EXPECT_TRUE(has_rect(toast, {(W - w) / 2, H - 126, w, 40}, Color{0.1f, 0.1f, 0.14f, 0.88f * a})) << left;
    EXPECT_TRUE(has_frame(toast, {(W - w) / 2, H - 126, w, 40}, 2, {0.9f, 0.9f, 0.95f, 0.5f * a})) << left;
    EXPECT_GT(count_colour(toast, {0.95f, 0.95f, 0.98f, a}), 0u);

    gfx::ui::QuadList banner;
    draw_win_banner(banner, W, H, 98, "ABC", left);
    float bw = 17 * 3 + 106;
    Rect box{(W - bw) / 2, 0.2f * H, bw, 84};
    EXPECT_TRUE(has_rect(banner, box, Color{0.1f, 0.1f, 0.14f, 0.9f * a})) << left;
    EXPECT_TRUE(has_frame(banner, box, 3, {0.95f, 0.8f, 0.3f, 0.9f * a})) << left;
    EXPECT_TRUE(has_rect(banner, {box.x + 18, box.y + 16, 52, 52}, Color{1, 1, 1, a}, 98)) << left;
  }
  gfx::ui::QuadList empty;
  draw_toast(empty, W, H, "", 2);
  // An empty text still draws the box, at its 36 px of padding alone.
  EXPECT_TRUE(has_rect(empty, {(W - 36) / 2, H - 126, 36, 40}));
}

// The lit count is 24 times the fraction, rounded down: 0.999 gives 23.976, so 23, and the ring is
// full only at 1. Negative and not-a-number fractions light nothing.
TEST(HomeCharge, LitSegmentsByFraction) {
  struct Case {
    float fraction;
    size_t lit;
  } cases[] = {{0, 0}, {-0.5f, 0}, {0.5f, 12}, {0.999f, 23}, {1, 24}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    gfx::ui::QuadList ui;
    draw_home_charge(ui, W, H, c.fraction);
    EXPECT_TRUE(has_rect(ui, {620, 340, 40, 40}, WHITE, 47));
    auto q = quads(ui);
    // The icon comes first, then the 24 segments, so segment n is quad n + 1.
    ASSERT_EQ(q.size(), 25u);
    size_t lit = 0;
    for (size_t i = 1; i < q.size(); ++i) {
      bool gold = same(q[i].colour, GOLD);
      lit += gold;
      // Comparing by index proves that the lit segments are the first ones, without gaps, which
      // the total alone would not.
      EXPECT_EQ(gold, i - 1 < c.lit) << c.fraction << " segment " << i - 1;
    }
    EXPECT_EQ(lit, c.lit) << c.fraction;
    // Segment 0 straight above the centre; segment 6 to its right (clockwise on screen).
    EXPECT_TRUE(same(q[1].r, {637, 360 - 46 - 3, 6, 6}));
    // Each segment turns 15 degrees, so six make a quarter turn. The 3 is half a segment's size,
    // which centres it on the 46 px radius.
    EXPECT_TRUE(same(q[7].r, {640 + 46 - 3, 357, 6, 6}));
  }
}

}  // namespace
