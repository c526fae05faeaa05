// The title screen, the LAN row and the update banner: their hit tests at the edges of
// the rectangles and in the gaps, and what the drawings put where.
#include "game/hud/title.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "game/hud/lan_row.hpp"
#include "game/hud/update_banner.hpp"
#include "gfx/font.hpp"
#include "quads.hpp"
#include "screen_size.hpp"

namespace {

using namespace hud_test;
using namespace game::hud;
using A = TitleAction;

const float Y0 = 0.34f * H;  // the card row's top; x0 = 430

std::vector<game::config::WorldEntry> worlds(size_t n) {
  std::vector<game::config::WorldEntry> list;
  for (size_t i = 0; i < n; ++i) list.push_back({1000 + i, static_cast<uint8_t>(i), i % 2 == 0});
  return list;
}

TEST(TitlePages, ThreeWorldsAPageAndNeverNone) {
  struct Case {
    size_t n, pages;
  } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 3}, {16, 6}};
  for (const Case& c : cases) EXPECT_EQ(title_pages(c.n), c.pages) << c.n;
}

TEST(TitleHit, ButtonsCardsAndModeBoxesAtTheirEdges) {
  struct Case {
    size_t n, page;
    float cx, cy;
    A want;
  } cases[] = {
      // Quit (20, 20, 156, 48) and the appearance button (1104, 20, 156, 48).
      {3, 0, 20, 20, {A::Quit{}}},
      {3, 0, 175.9f, 67.9f, {A::Quit{}}},
      {3, 0, 176, 40, {A::None{}}},
      {3, 0, 100, 68, {A::None{}}},
      {3, 0, 1104, 20, {A::Look{}}},
      {3, 0, 1103.9f, 40, {A::None{}}},
      {3, 0, 1260, 40, {A::None{}}},
      // Cards (430 + 144k, Y0, 132, 148); the mode boxes (474 + 144k, Y0 + 98, 44, 44) win.
      {3, 0, 430, Y0, {A::Open{0}}},
      {3, 0, 429.9f, Y0 + 10, {A::None{}}},
      {3, 0, 500, Y0 - 0.1f, {A::None{}}},
      {3, 0, 561.9f, Y0 + 147.9f, {A::Open{0}}},
      {3, 0, 562, Y0 + 10, {A::None{}}},  // the 12 px gap between cards
      {3, 0, 573.9f, Y0 + 10, {A::None{}}},
      {3, 0, 574, Y0 + 10, {A::Open{1}}},
      {3, 0, 474, Y0 + 98, {A::ToggleMode{0}}},
      {3, 0, 517.9f, Y0 + 141.9f, {A::ToggleMode{0}}},
      {3, 0, 518, Y0 + 120, {A::Open{0}}},
      {3, 0, 473.9f, Y0 + 120, {A::Open{0}}},
      {3, 0, 762, Y0 + 120, {A::ToggleMode{2}}},
      // The new-world button (530, Y0 + 186, 220, 48).
      {3, 0, 530, Y0 + 186, {A::NewWorld{}}},
      {3, 0, 749.9f, Y0 + 233.9f, {A::NewWorld{}}},
      {3, 0, 750, Y0 + 200, {A::None{}}},
      // With three worlds there are no chevrons.
      {3, 0, 380, Y0 + 60, {A::None{}}},
      {3, 0, 890, Y0 + 60, {A::None{}}},
      // Four worlds: chevrons (360, Y0 + 46, 52, 56) and (868, Y0 + 46, 52, 56) on both pages.
      {4, 0, 360, Y0 + 46, {A::Page{-1}}},
      {4, 0, 411.9f, Y0 + 101.9f, {A::Page{-1}}},
      {4, 0, 412, Y0 + 60, {A::None{}}},
      {4, 0, 868, Y0 + 46, {A::Page{+1}}},
      {4, 0, 919.9f, Y0 + 60, {A::Page{+1}}},
      {4, 0, 920, Y0 + 60, {A::None{}}},
      {4, 1, 360, Y0 + 60, {A::Page{-1}}},
      {4, 1, 900, Y0 + 60, {A::Page{+1}}},
      {4, 1, 430, Y0, {A::Open{3}}},
      {4, 1, 574, Y0, {A::None{}}},  // page 2 of 4 worlds has one card
      // No worlds: the card row is empty, the new-world button is there.
      {0, 0, 430, Y0, {A::None{}}},
      {0, 0, 480, Y0 + 110, {A::None{}}},
      {0, 0, 600, Y0 + 200, {A::NewWorld{}}},
      // 16 worlds: no new-world button.
      {16, 0, 600, Y0 + 200, {A::None{}}},
      {16, 5, 430, Y0, {A::Open{15}}},
      {16, 5, 574, Y0, {A::None{}}},
      // Page 2 of 7 worlds: the third card's mode box would be world 8, which does not exist.
      {7, 2, 762, Y0 + 120, {A::None{}}},
      {7, 2, 474, Y0 + 120, {A::ToggleMode{6}}},
      // A page past the end (unclamped) has no cards.
      {7, 9, 430, Y0, {A::None{}}},
      {7, static_cast<size_t>(-1), 430, Y0, {A::None{}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(title_hit(W, H, c.n, c.page, c.cx, c.cy), c.want)
        << "case " << i << ": n=" << c.n << " page=" << c.page << " at " << c.cx << "," << c.cy;
  }
}

size_t cards_drawn(const gfx::ui::QuadList& ui) { return count_colour(ui, {0.1f, 0.1f, 0.14f, 0.92f}); }

TEST(TitleDraw, CardsChevronsAndTheNewWorldButtonFollowTheWorldCount) {
  struct Case {
    size_t n, page;
    size_t cards;  // card fills, plus the two dark buttons when present
    bool chevrons;
  } cases[] = {{0, 0, 0, false}, {3, 0, 3, false}, {4, 0, 3, true}, {4, 1, 1, true},
               {4, 7, 1, true},  // the drawing clamps the page
               {16, 0, 3, true}};
  for (const Case& c : cases) {
    auto list = worlds(c.n);
    gfx::ui::QuadList ui;
    draw_title(ui, W, H, list, c.page, -1, -1);
    size_t dark_buttons = c.n < 16 ? 2 : 1;  // "ÖLTÖZŐ" and "ÚJ VILÁG" share the card fill
    EXPECT_EQ(cards_drawn(ui), c.cards + dark_buttons) << c.n;
    EXPECT_EQ(has_rect(ui, {360, Y0 + 46, 52, 56}), c.chevrons) << c.n;
    EXPECT_EQ(has_rect(ui, {868, Y0 + 46, 52, 56}), c.chevrons) << c.n;
    EXPECT_EQ(has_rect(ui, {W / 2 - 3, Y0 - 44, 6, 3}, Color{1, 1, 1, 0.45f}), c.chevrons) << c.n;
    EXPECT_EQ(has_rect(ui, {530, Y0 + 186, 220, 48}), c.n < 16) << c.n;
  }
}

TEST(TitleDraw, CardShowsPictureNumberAndMode) {
  auto list = worlds(12);
  list[9].icon = 7;  // picture 7 & 3 = 3: the player's face
  list[9].adventure = false;
  gfx::ui::QuadList ui;
  draw_title(ui, W, H, list, 3, 440, Y0 + 5);  // hovering card 0 of page 4: world 10
  EXPECT_TRUE(has_rect(ui, {464, Y0 + 10, 64, 64}, WHITE, 64));
  EXPECT_TRUE(has_rect(ui, {480, Y0 + 104, 32, 32}, WHITE, 63));  // peaceful: the sun
  EXPECT_TRUE(has_rect(ui, {624, Y0 + 104, 32, 32}, WHITE, 38));  // world 11 is adventure
  EXPECT_TRUE(has_frame(ui, {430, Y0, 132, 148}, 3, GOLD));
  EXPECT_TRUE(has_frame(ui, {574, Y0, 132, 148}, 3, {1, 1, 1, 0.22f}));
  // Number 10: two 12 px digits centred, 430 + (132 - 24) / 2 = 484; p = 3, backing from x - 1.5.
  EXPECT_TRUE(has_rect(ui, {484 - 1.5f, Y0 + 78 - 1.5f, 24 + 1.5f, 18}, gfx::ui::NUMBER_BACKING));
  // The page indicator: 4 (one digit) ends 10 px left of the dash, 4 pages start 8 px right.
  EXPECT_TRUE(has_rect(ui, {640 - 8 - 10 - 1, Y0 - 52 - 1, 8 + 1, 12}, gfx::ui::NUMBER_BACKING));
  EXPECT_TRUE(has_rect(ui, {648 - 1, Y0 - 52 - 1, 8 + 1, 12}, gfx::ui::NUMBER_BACKING));
}

// --- LAN row

TEST(LanHit, SixteenTilesAtMostAndNoneInTheGaps) {
  const float yL = 0.34f * H + 270;  // tiles (430 + 108j, yL, 96, 90)
  struct Case {
    size_t count;
    float cx, cy;
    std::optional<size_t> want;
  } cases[] = {
      {1, 430, yL, 0},         {1, 525.9f, yL + 89.9f, 0}, {1, 526, yL + 10, {}},  {1, 429.9f, yL + 10, {}},
      {1, 450, yL - 0.1f, {}}, {1, 450, yL + 90, {}},      {2, 538, yL, 1},       {2, 537.9f, yL, {}},
      {1, 538, yL, {}},        {0, 430, yL, {}},           {17, 430 + 108 * 15, yL, 15},
      {17, 430 + 108 * 16, yL, {}},  // the 17th game has no tile
  };
  for (const Case& c : cases)
    EXPECT_EQ(lan_hit(W, H, c.count, c.cx, c.cy), c.want) << c.count << " at " << c.cx << "," << c.cy;
}

TEST(LanDraw, FadedTilesNeverHighlightAndBringTheHint) {
  const float yL = 0.34f * H + 270;
  EXPECT_EQ(([] {
              gfx::ui::QuadList ui;
              draw_lan_row(ui, W, H, {}, 0, 0);
              return ui.quad_count();
            }()),
            0u);

  std::vector<LanRow> rows(17, LanRow{true, 1, true});
  rows[1] = {false, 2, false};
  gfx::ui::QuadList ui;
  draw_lan_row(ui, W, H, rows, 540, yL + 5);  // over the faded tile 1
  EXPECT_EQ(count_tile(ui, 66), 15u);          // pictures of the 15 same-version tiles drawn
  EXPECT_EQ(with_tile(ui, 67).size(), 1u);
  EXPECT_TRUE(same(with_tile(ui, 67)[0].colour, {0.35f, 0.35f, 0.35f, 1}));
  EXPECT_FALSE(has_frame(ui, {538, yL, 96, 90}, 3, GOLD));
  EXPECT_TRUE(has_frame(ui, {538, yL, 96, 90}, 3, {0.35f * 0.35f, 0.65f * 0.35f, 0.35f, 0.8f}));
  EXPECT_TRUE(has_rect(ui, {538, yL, 96, 90}, Color{0.08f, 0.12f, 0.2f, 0.6f * 0.92f}));
  EXPECT_FALSE(has_rect(ui, {430 + 108 * 16, yL, 96, 90}));
  EXPECT_GT(count_colour(ui, {0.8f, 0.7f, 0.5f, 1}), 0u);  // the hint line

  gfx::ui::QuadList hovered;
  std::vector<LanRow> same_version(2, LanRow{false, 0, true});
  draw_lan_row(hovered, W, H, same_version, 430, yL);
  EXPECT_TRUE(has_frame(hovered, {430, yL, 96, 90}, 3, GOLD));
  EXPECT_TRUE(has_frame(hovered, {538, yL, 96, 90}, 3, {0.35f, 0.65f, 1, 0.8f}));
  EXPECT_EQ(count_colour(hovered, {0.8f, 0.7f, 0.5f, 1}), 0u);
}

// --- Update banner

TEST(UpdateBanner, TextOfEveryState) {
  EXPECT_EQ(update_text({UpdateBanner::None{}}), std::nullopt);
  EXPECT_EQ(update_text({UpdateBanner::Available{"9.9.9"}}), "ÚJ VERZIÓ ÉRHETŐ EL (V9.9.9) - FRISSÍTÉS");
  EXPECT_EQ(update_text({UpdateBanner::Downloading{42}}), "LETÖLTÉS... 42%");
  EXPECT_EQ(update_text({UpdateBanner::Ready{}}), "ÚJRAINDÍTÁS...");
  EXPECT_EQ(update_text({UpdateBanner::Failed{}}), "A FRISSÍTÉS NEM SIKERÜLT, PRÓBÁLD ÚJRA KÉSŐBB.");
}

TEST(UpdateBanner, OnlyTheOfferAndTheFailureTakeClicks) {
  struct Case {
    UpdateBanner state;
    bool clickable;
  } cases[] = {{{UpdateBanner::None{}}, false},
               {{UpdateBanner::Available{"1.2.3"}}, true},
               {{UpdateBanner::Downloading{50}}, false},
               {{UpdateBanner::Ready{}}, false},
               {{UpdateBanner::Failed{}}, true}};
  for (const Case& c : cases) {
    std::string text = update_text(c.state).value_or("");
    float m = 44 + gfx::font::text_width(text, 1.5f), x = (W - m) / 2;
    EXPECT_EQ(update_hit(W, H, c.state, x, 74), c.clickable) << text;
    EXPECT_EQ(update_hit(W, H, c.state, x + m - 0.1f, 115.9f), c.clickable) << text;
    EXPECT_FALSE(update_hit(W, H, c.state, x + m, 90)) << text;
    EXPECT_FALSE(update_hit(W, H, c.state, x - 0.1f, 90)) << text;
    EXPECT_FALSE(update_hit(W, H, c.state, W / 2, 116)) << text;
    EXPECT_FALSE(update_hit(W, H, c.state, W / 2, 73.9f)) << text;
  }
}

TEST(UpdateBanner, BoxBarAndVersionLabel) {
  Color bar{0.16f, 0.32f, 0.16f, 0.9f};
  gfx::ui::QuadList none;
  draw_update(none, W, H, {UpdateBanner::None{}}, "0.1.0", 0, 0);
  gfx::ui::QuadList label;
  gfx::font::text(label, 12, H - 22, 1.3f, "V0.1.0", {1, 1, 1, 0.35f});
  EXPECT_EQ(none.quad_count(), label.quad_count());  // the version label alone

  for (uint32_t percent : {0u, 50u, 100u, 250u}) {
    UpdateBanner state{UpdateBanner::Downloading{percent}};
    Rect box = update_box(W, *update_text(state));
    EXPECT_FLOAT_EQ(box.y, 74);
    EXPECT_FLOAT_EQ(box.h, 42);
    gfx::ui::QuadList ui;
    draw_update(ui, W, H, state, "0.1.0", box.x + 1, 80);  // hovering, but downloads do not react
    EXPECT_TRUE(has_rect(ui, box, Color{0.1f, 0.1f, 0.14f, 0.95f}));
    EXPECT_TRUE(has_frame(ui, box, 2, {1, 1, 1, 0.25f}));
    float want = box.w * static_cast<float>(std::min(percent, 100u)) / 100;
    EXPECT_EQ(has_rect(ui, {box.x, 74, want, 42}, bar), percent > 0) << percent;
  }

  UpdateBanner offer{UpdateBanner::Available{"9.9.9"}};
  Rect box = update_box(W, *update_text(offer));
  gfx::ui::QuadList hovered;
  draw_update(hovered, W, H, offer, "0.1.0", box.x, box.y);
  EXPECT_TRUE(has_rect(hovered, box, Color{0.09f, 0.2f, 0.1f, 0.95f}));
  EXPECT_TRUE(has_frame(hovered, box, 2, GOLD));
  EXPECT_GT(count_colour(hovered, {0.75f, 1.0f, 0.7f, 1}), 0u);
}

}  // namespace
