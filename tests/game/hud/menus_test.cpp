// Pause, settings, appearance and goal picker: hit tables at the rectangle edges and in
// the gaps, small surfaces, and the values the drawings show.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud/goal_picker.hpp"
#include "game/hud/look.hpp"
#include "game/hud/pause.hpp"
#include "game/hud/settings.hpp"
#include "gfx/font.hpp"
#include "quads.hpp"
#include "screen_size.hpp"

namespace {

using namespace hud_test;
using namespace game::hud;


TEST(PauseHit, ButtonsAndTheirGaps) {
  // 1280 x 720: panel (460, 177); buttons (476, 227 + 62k, 328, 52).
  struct Case {
    float W, H, cx, cy;
    uint8_t want;
  } cases[] = {
      {W, H, 476, 227, PAUSE_RESUME},     {W, H, 803.9f, 278.9f, PAUSE_RESUME}, {W, H, 804, 240, PAUSE_NONE},
      {W, H, 475.9f, 240, PAUSE_NONE},    {W, H, 600, 279, PAUSE_NONE},         {W, H, 600, 288.9f, PAUSE_NONE},
      {W, H, 600, 289, PAUSE_SETTINGS},   {W, H, 600, 351, PAUSE_LOOK},         {W, H, 600, 413, PAUSE_GOALS},
      {W, H, 600, 475, PAUSE_LEAVE},      {W, H, 600, 526.9f, PAUSE_LEAVE},     {W, H, 600, 527, PAUSE_NONE},
      {W, H, 600, 226.9f, PAUSE_NONE},
      // A surface the panel's own size puts it at (0, 0).
      {360, 366, 16, 50, PAUSE_RESUME},   {360, 366, 343.9f, 349.9f, PAUSE_LEAVE}, {360, 366, 15.9f, 60, PAUSE_NONE},
      // A smaller surface centres it off the edges; the rectangles follow.
      {200, 200, 16 - 80, 50 - 83, PAUSE_RESUME},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pause_hit(c.W, c.H, c.cx, c.cy), c.want) << c.W << "x" << c.H << " at " << c.cx << "," << c.cy;
}

TEST(PauseDraw, PanelAndFiveButtons) {
  gfx::ui::QuadList ui;
  draw_pause(ui, W, H, 600, 300);  // over button 1
  EXPECT_TRUE(has_rect(ui, {460, 177, 360, 366}, MENU_PANEL));
  EXPECT_TRUE(has_rect(ui, {476, 227, 328, 52}, Color{0.22f, 0.4f, 0.2f, 0.95f}));
  EXPECT_TRUE(has_rect(ui, {476, 475, 328, 52}, Color{0.42f, 0.19f, 0.17f, 0.9f}));
  EXPECT_TRUE(has_frame(ui, {476, 289, 328, 52}, 2, GOLD_BUTTON));
  EXPECT_EQ(count_tile(ui, 59) + count_tile(ui, 82) + count_tile(ui, 64) + count_tile(ui, 84) + count_tile(ui, 83), 5u);
}

// --- Settings: panel (405, 62), track left tx = 679; slider rows at 136, 180, 224, 292, 336;
// switch rows at 380, 448, 492, 536; back (421, 594, 438, 48).
constexpr float TX = 679;
using S = SettingsAction;
using R = SliderRow;

TEST(SettingsHit, SlidersSwitchesAndBack) {
  struct Case {
    float cx, cy;
    S want;
  } cases[] = {
      {TX, 141, {S::Slider{R::Master, 0}}},
      {TX - 5, 141, {S::Slider{R::Master, 0}}},         // just left of the track sets 0
      {TX - 8, 141, {S::Slider{R::Master, 0}}},
      {TX - 8.1f, 141, {S::None{}}},
      {TX + 185, 141, {S::Slider{R::Master, 1}}},       // just right of it sets 1
      {TX + 187.9f, 174.9f, {S::Slider{R::Master, 1}}},
      {TX + 188, 150, {S::None{}}},
      {TX + 90, 140.9f, {S::None{}}},           // above row 0's band
      {TX + 90, 175, {S::None{}}},              // between rows 0 and 1
      {TX + 90, 185, {S::Slider{R::Music, 0.5f}}},
      {TX + 45, 229, {S::Slider{R::Effects, 0.25f}}},
      {TX + 90, 263, {S::None{}}},              // the gap between rows 2 and 3
      {TX + 90, 296.9f, {S::None{}}},
      {TX + 90, 297, {S::Slider{R::MouseSpeed, 0.5f}}},
      {TX + 90, 341, {S::Slider{R::ViewDistance, 0.5f}}},
      {TX + 90, 374.9f, {S::Slider{R::ViewDistance, 0.5f}}},
      {TX + 90, 375, {S::None{}}},
      // Switch lines (421 .. 859): the slider zone does not reach the switch rows.
      {421, 380, {S::Fullscreen{}}},
      {858.9f, 423.9f, {S::Fullscreen{}}},
      {859, 400, {S::None{}}},
      {420.9f, 400, {S::None{}}},
      {600, 424, {S::None{}}},
      {600, 448, {S::VoiceChat{}}},
      {600, 492, {S::QuickMsgs{}}},
      {600, 536, {S::TextChat{}}},
      {600, 579.9f, {S::TextChat{}}},
      {600, 580, {S::None{}}},
      {600, 594, {S::Back{}}},
      {858.9f, 641.9f, {S::Back{}}},
      {600, 642, {S::None{}}},
      {500, 141, {S::None{}}},                  // a slider's label
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(settings_hit(W, H, c.cx, c.cy), c.want) << "case " << i << " at " << c.cx << "," << c.cy;
  }
}

TEST(SettingsDraw, SliderFillKnobAndTheViewDistanceNumber) {
  game::config::Settings s;
  s.master_volume = 0;
  s.music_volume = 1;
  s.effect_volume = 0.5f;
  s.sensitivity = std::nanf("");
  s.view_distance = 12;
  s.fullscreen = true;
  s.voice_chat = false;
  gfx::ui::QuadList ui;
  draw_settings(ui, W, H, s, TX + 10, 150);  // hovering slider 0
  Color fill{0.45f, 0.75f, 0.35f, 1}, knob{0.9f, 0.9f, 0.92f, 1};
  EXPECT_TRUE(has_rect(ui, {TX, 136 + 12, 8, 20}, knob));          // 0: knob at the left end
  EXPECT_TRUE(has_rect(ui, {TX + 2, 180 + 17, 176, 10}, fill));     // 1: full
  EXPECT_TRUE(has_rect(ui, {TX - 4 + 176, 180 + 12, 8, 20}, knob));
  EXPECT_TRUE(has_rect(ui, {TX + 2, 224 + 17, 88, 10}, fill));      // 0.5
  EXPECT_TRUE(has_rect(ui, {TX, 292 + 12, 8, 20}, knob));          // not a number: left end
  EXPECT_TRUE(has_rect(ui, {TX + 2, 336 + 17, 176, 10}, fill));     // view distance 12 = 1.0
  // 12 is two 12 px digits ending 12 px left of the track: starts at tx - 36, p = 3.
  EXPECT_TRUE(has_rect(ui, {TX - 36 - 1.5f, 336 + 15 - 1.5f, 24 + 1.5f, 18}, gfx::ui::NUMBER_BACKING));
  EXPECT_TRUE(has_frame(ui, {TX - 2, 136 + 13, 184, 18}, 2, {1, 0.85f, 0.25f, 0.8f}));
  EXPECT_FALSE(has_frame(ui, {TX - 2, 180 + 13, 184, 18}, 2, {1, 0.85f, 0.25f, 0.8f}));
  // Full screen on: green body, knob right; voice chat off: grey body, knob left.
  EXPECT_TRUE(has_rect(ui, {795, 389, 64, 26}, Color{0.32f, 0.58f, 0.28f, 1}));
  EXPECT_TRUE(has_rect(ui, {836, 392, 20, 20}, Color{0.92f, 0.92f, 0.95f, 1}));
  EXPECT_TRUE(has_rect(ui, {795, 457, 64, 26}, Color{0.28f, 0.28f, 0.34f, 1}));
  EXPECT_TRUE(has_rect(ui, {798, 460, 20, 20}, Color{0.92f, 0.92f, 0.95f, 1}));
  // The rule after "HANG" (4 characters at 1.2 = 27.6 px) runs to px + 454.
  float rule_x = 405 + 16 + 27.6f + 10;
  EXPECT_TRUE(has_rect(ui, {rule_x, 62 + 64, 405 + 454 - rule_x, 1}, Color{1, 1, 1, 0.14f}));
}

// --- Appearance

using L = LookAction;

// The slider shows the distance that a press at the shown place sets again, and no
// position, however far off the track or not a number, gives a distance past 4..12.
TEST(SettingsSlider, ViewDistanceBothWays) {
  for (int32_t d = game::config::MIN_VIEW_DISTANCE; d <= game::config::MAX_VIEW_DISTANCE; ++d) {
    EXPECT_EQ(view_distance_at(view_distance_slider(d)), d);
  }
  struct Case {
    float v;
    int32_t distance;
  } cases[] = {{0.0625f, 5}, {0.0624f, 4}, {0.5f, 8}, {-3.0f, 4}, {7.0f, 12}, {std::nanf(""), 4}};
  for (const Case& c : cases) EXPECT_EQ(view_distance_at(c.v), c.distance) << c.v;
}

// Each slider row moves its own setting and no other, and shows back what it stored.
TEST(SettingsSlider, EachRowMovesItsOwnSettingOnly) {
  using game::config::Settings;
  struct Case {
    R row;
    float v, shown;
    Settings want;
  } cases[] = {
      {R::Master, 0.25f, 0.25f, [] { Settings s; s.master_volume = 0.25f; return s; }()},
      {R::Music, 0.25f, 0.25f, [] { Settings s; s.music_volume = 0.25f; return s; }()},
      {R::Effects, 0.25f, 0.25f, [] { Settings s; s.effect_volume = 0.25f; return s; }()},
      {R::MouseSpeed, 0.25f, 0.25f, [] { Settings s; s.sensitivity = 0.25f; return s; }()},
      {R::ViewDistance, 0.26f, 0.25f, [] { Settings s; s.view_distance = 6; return s; }()},  // the nearest eighth
  };
  ASSERT_EQ(std::size(cases), size_t{SLIDER_ROWS});
  for (const Case& c : cases) {
    const SliderSpec& slider = slider_spec(c.row);
    EXPECT_EQ(slider.row, c.row);
    Settings s;
    slider.set(s, c.v);
    EXPECT_EQ(s, c.want) << slider.label;
    EXPECT_FLOAT_EQ(slider.get(s), c.shown) << slider.label;
  }
}

TEST(LookHit, ArrowsDoneAndTheBarBetween) {
  // 720 high: top = 149; rows at 199 + 48p, done at (40, 507, 348, 48).
  struct Case {
    float H, cx, cy;
    L want;
  } cases[] = {
      {H, 40, 199, {L::Cycle{0, -1}}},     {H, 83.9f, 240.9f, {L::Cycle{0, -1}}}, {H, 84, 220, {L::None{}}},
      {H, 343.9f, 220, {L::None{}}},       {H, 344, 220, {L::Cycle{0, +1}}},      {H, 387.9f, 220, {L::Cycle{0, +1}}},
      {H, 388, 220, {L::None{}}},          {H, 39.9f, 220, {L::None{}}},          {H, 60, 241, {L::None{}}},
      {H, 60, 247, {L::Cycle{1, -1}}},     {H, 370, 439 + 10, {L::Cycle{5, +1}}}, {H, 60, 507, {L::Done{}}},
      {H, 387.9f, 554.9f, {L::Done{}}},    {H, 60, 555, {L::None{}}},
      // 400 high: the panel is pinned at 16 and runs off the bottom; the hit test agrees.
      {400, 40, 66, {L::Cycle{0, -1}}},    {400, 40, 16 + 358, {L::Done{}}},      {400, 40, 16 + 405.9f, {L::Done{}}},
      {300, 40, 16 + 50 + 48 * 5, {L::Cycle{5, -1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(look_hit(c.H, c.cx, c.cy), c.want) << c.H << " at " << c.cx << "," << c.cy;
}

TEST(LookDraw, SwatchesNoHatAndTheHoveredBar) {
  game::look::Look look{2, 3, 4, 1, 2, 0};
  gfx::ui::QuadList ui;
  draw_look(ui, W, H, look, 200, 199);  // over row 0
  EXPECT_TRUE(has_rect(ui, {24, 149, 380, 422}, MENU_PANEL));
  EXPECT_TRUE(has_rect(ui, {40, 199, 348, 42}, Color{1, 1, 1, 0.1f}));
  EXPECT_TRUE(has_rect(ui, {40, 247, 348, 42}, Color{1, 1, 1, 0.05f}));
  int swatches[] = {95, 102, 25, 75, 99};
  for (int p = 0; p < 5; ++p) EXPECT_TRUE(has_rect(ui, {234, 199 + 48.0f * p + 5, 32, 32}, WHITE, swatches[p])) << p;
  EXPECT_GT(count_colour(ui, {0.7f, 0.72f, 0.78f, 1}), 0u);  // "NINCS"
  // The tallest arrow columns sit at the panel's edges, 8 px high.
  EXPECT_TRUE(has_rect(ui, {52, 199 + 17, 4, 8}, TEXT));
  EXPECT_TRUE(has_rect(ui, {372, 199 + 17, 4, 8}, TEXT));
  EXPECT_TRUE(has_rect(ui, {64, 199 + 20, 4, 2}, TEXT));

  // Hat 1 is the shirt's cloth; the others fixed pictures.
  struct Case {
    uint8_t hat, shirt;
    std::optional<uint8_t> tile;
  } hats[] = {{0, 3, {}}, {1, 3, 24}, {1, 7, 43}, {2, 0, 21}, {3, 0, 18}, {4, 0, 44}};
  for (const Case& c : hats) {
    game::look::Look l;
    l.hat = c.hat;
    l.shirt = c.shirt;
    EXPECT_EQ(look_swatch(l, 5), c.tile) << int(c.hat);
  }
}

// --- Goal picker: panel (438, 126); tiles (454 + 62j, 186 + 80 row, 56, 56).
using G = GoalPickerAction;

TEST(GoalPickerHit, TilesButtonsAndGaps) {
  struct Case {
    float W, H, cx, cy;
    G want;
  } cases[] = {
      {W, H, 454, 186, {G::Item{0}}},      {W, H, 509.9f, 241.9f, {G::Item{0}}}, {W, H, 510, 200, {G::None{}}},
      {W, H, 515.9f, 200, {G::None{}}},    {W, H, 516, 200, {G::Item{1}}},       {W, H, 764, 200, {G::Item{5}}},
      {W, H, 480, 242, {G::None{}}},       {W, H, 480, 266, {G::Amount{0}}},     {W, H, 578, 266, {G::Amount{2}}},
      {W, H, 640, 266, {G::None{}}},       {W, H, 702, 266, {G::None{}}},  // right of the third tile, where row 0 has more
      {W, H, 702, 346, {G::None{}}},       {W, H, 702, 426, {G::None{}}},        {W, H, 516, 346, {G::Time{1}}},
      {W, H, 516, 426, {G::Prize{1}}},     {W, H, 454, 526, {G::Back{}}},        {W, H, 634.9f, 577.9f, {G::Back{}}},
      {W, H, 635, 540, {G::None{}}},       {W, H, 644.9f, 540, {G::None{}}},     {W, H, 645, 526, {G::Go{}}},
      {W, H, 825.9f, 577.9f, {G::Go{}}},   {W, H, 826, 540, {G::None{}}},        {W, H, 700, 578, {G::None{}}},
      // A surface smaller than the panel: it is centred off the edges and still hit where drawn.
      {300, 300, 16 - 52, 60 - 84, {G::Item{0}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(goal_picker_hit(c.W, c.H, c.cx, c.cy), c.want) << c.W << "x" << c.H << " at " << c.cx << "," << c.cy;
}

TEST(GoalPickerDraw, SelectedTilesCarryTheGoldFrame) {
  gfx::ui::QuadList first;
  draw_goal_picker(first, W, H, 0, 0, 0, 0, -1, -1);
  for (int row = 0; row < 4; ++row) EXPECT_TRUE(has_frame(first, {454, 186 + 80.0f * row, 56, 56}, 2, GOLD)) << row;
  EXPECT_EQ(count_colour(first, GOLD), 16u);  // four frames of four bars

  gfx::ui::QuadList ui;
  draw_goal_picker(ui, W, H, 5, 2, 1, 2, -1, -1);
  EXPECT_TRUE(has_frame(ui, {454 + 62 * 5, 186, 56, 56}, 2, GOLD));
  EXPECT_FALSE(has_frame(ui, {454, 186, 56, 56}, 2, GOLD));
  EXPECT_TRUE(has_rect(ui, {460, 192, 44, 44}, WHITE, GOAL_ITEMS[0].icon()));
  EXPECT_TRUE(has_rect(ui, {460 + 124, 432, 44, 44}, WHITE, game::items::Item::block(62).icon()));
  // Amount 10 at x + 12 (digit height 18: p = 4), the no-limit sun and the 5-minute clock.
  EXPECT_TRUE(has_rect(ui, {454 + 124 + 12 - 2, 266 + 19 - 2, 32 + 2, 24}, gfx::ui::NUMBER_BACKING));
  EXPECT_TRUE(has_rect(ui, {460, 352, 44, 44}, WHITE, 63));
  EXPECT_TRUE(has_rect(ui, {454 + 62 + 4, 346 + 10, 32, 32}, WHITE, 61));
  EXPECT_TRUE(has_rect(ui, {454 + 62 + 36 - 1.5f, 346 + 21 - 1.5f, 12 + 1.5f, 18}, gfx::ui::NUMBER_BACKING));
}

// Every quad lies inside the rectangle, up to rounding.
bool all_inside(const gfx::ui::QuadList& ui, Rect r) {
  for (const Quad& q : quads(ui)) {
    if (q.r.x < r.x - 1e-3f || q.r.y < r.y - 1e-3f || q.r.x + q.r.w > r.x + r.w + 1e-3f || q.r.y + q.r.h > r.y + r.h + 1e-3f)
      return false;
  }
  return true;
}

// The minutes and their dark backing stay inside the time tile's frame: the drawn "10"
// as well as any other count of minutes, which shrinks the digits rather than spill.
TEST(GoalPickerDraw, MinutesStayInsideTheirTile) {
  gfx::ui::QuadList ui;
  draw_goal_picker(ui, W, H, 0, 0, 0, 0, -1, -1);
  for (size_t j = 1; j < GOAL_TIMES.size(); ++j) {
    const Rect tile = goal_picker_layout(W, H).tile(2, j);
    const Rect inner{tile.x + 2, tile.y + 2, tile.w - 4, tile.h - 4};
    size_t backings = 0;
    for (const Quad& q : quads(ui)) {
      if (!same(q.colour, gfx::ui::NUMBER_BACKING) || !tile.contains(q.r.x + 0.5f * q.r.w, q.r.y + 0.5f * q.r.h)) continue;
      ++backings;
      EXPECT_GE(q.r.x, inner.x) << j;
      EXPECT_LE(q.r.x + q.r.w, inner.x + inner.w) << j;
      EXPECT_GE(q.r.y, inner.y) << j;
      EXPECT_LE(q.r.y + q.r.h, inner.y + inner.h) << j;
    }
    EXPECT_EQ(backings, 1u) << j;
  }

  const Rect tile{100, 200, 56, 56};
  const Rect inner{102, 202, 52, 52};
  for (uint32_t minutes : {0u, 5u, 9u, 10u, 59u, 99u, 100u, 999u, 1000u, 9999u, 10000u, 4294967295u}) {
    const MinutesLabel label = goal_minutes_label(tile, minutes);
    gfx::ui::QuadList number;
    number.number(label.x, label.y, minutes, label.height, WHITE);
    EXPECT_TRUE(all_inside(number, inner)) << minutes;
  }
  // One digit keeps its place beside the clock at full height.
  const MinutesLabel five = goal_minutes_label(tile, 5);
  EXPECT_EQ(five.x, 136.0f);
  EXPECT_EQ(five.y, 221.0f);
  EXPECT_EQ(std::round(five.height / 5.0f), 3.0f);
}

}  // namespace
