// The mouse as a player uses it on the in-world screens and in play, through the window
// callbacks: the wheel over a recipe book that does not fit the window, clicks shorter
// than a frame, and a settings slider dragged past its end or flicked between frames.
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_platform.hpp"
#include "game/crafting.hpp"
#include "game/hud/recipe_book.hpp"
#include "game/hud/settings.hpp"
#include "game/save.hpp"

namespace {

using namespace app_test;
using app::Overlay;
using game::items::Item;

constexpr uint64_t OVERLAY_SEED = 0x1A7E;

// A world entered on the fake platform; with a GPU the screens have their 1280 x 720
// surface, which the hit tests need.
struct Play {
  AppFixture f;
  app::App& a;
  explicit Play(bool gpu) : f(gpu), a(*f.app) {
    std::error_code e;
    std::filesystem::remove(game::save::save_path(OVERLAY_SEED), e);
    a.worlds = {{OVERLAY_SEED, 0, true}};
    a.start_world(0);
  }
  void move(float x, float y) { f.send(platform::CursorMoved{x, y}); }
  void wheel(float amount, int times) {
    for (int i = 0; i < times; ++i) f.send(platform::MouseWheel{amount});
  }
  void frame() {
    std::vector<game::modes::ModeMessage> messages;
    a.attack_use(0.01f, messages);
  }
};

uint32_t count_of(const game::inventory::Inventory& inv, Item item) {
  return game::inventory::count_matching(inv, item);
}

TEST(RecipeBookInput, TheWheelScrollsTheWorkbenchBookToTheChestWhichIsThenCrafted) {
  Play p(true);
  ASSERT_TRUE(p.a.gfx);
  const auto& chest = game::crafting::CRAFT_RECIPES[15];
  ASSERT_EQ(chest.output.first, Item::block(voxel::block::CHEST));
  p.a.inventory = {};
  p.a.inventory.bag[0] = {chest.ingredients[0].first, chest.ingredients[0].second};
  p.a.inventory.select(4);
  p.a.set_overlay(Overlay::Workbench);

  // Where the chest row would lie unscrolled: below the panel, so nothing is crafted.
  game::hud::RecipeLayout full = game::hud::recipe_layout(1280, 1400, 33);
  p.move(full.row(15).x + 100, 67 + 16 + 70 * 15 + 30);
  p.f.click();
  p.f.click(platform::Button::Left, false);
  EXPECT_EQ(count_of(p.a.inventory, chest.output.first), 0u);

  p.wheel(-1.0f, 8);
  EXPECT_EQ(p.a.book_line, 8u);
  EXPECT_EQ(p.a.inventory.selected(), 4u) << "the wheel scrolls the book, not the hotbar";
  const game::hud::Rect row = game::hud::recipe_layout(1280, 720, 33, p.a.book_line).row(15);
  EXPECT_LE(row.y + row.h, 720.0f);
  p.move(row.x + 100, row.y + 30);
  p.f.click();
  p.f.click(platform::Button::Left, false);
  EXPECT_EQ(count_of(p.a.inventory, chest.output.first), 1u);
  EXPECT_EQ(count_of(p.a.inventory, chest.ingredients[0].first), 0u);

  p.wheel(-1.0f, 20);
  EXPECT_EQ(p.a.book_line, 9u) << "stops at the last line";
  p.wheel(1.0f, 3);
  EXPECT_EQ(p.a.book_line, 6u);
  p.a.set_overlay(Overlay::None);
  p.a.set_overlay(Overlay::Workbench);
  EXPECT_EQ(p.a.book_line, 0u) << "a book opens at its top";
}

TEST(RecipeBookInput, OverABookThatFitsTheWheelStillPicksTheHotbarSlot) {
  Play p(true);
  ASSERT_TRUE(p.a.gfx);
  p.a.set_overlay(Overlay::Furnace);  // the furnace book fits 720 px
  p.a.inventory.select(4);
  p.wheel(-1.0f, 2);
  EXPECT_EQ(p.a.inventory.selected(), 6u);
  EXPECT_EQ(p.a.book_line, 0u);
  p.a.set_overlay(Overlay::None);
  p.wheel(1.0f, 1);
  EXPECT_EQ(p.a.inventory.selected(), 5u);
}

// The buttons are read once per frame; a press and its release between two frames must
// still act once in the next frame, and only once.
TEST(QuickClicks, APressAndReleaseBetweenFramesActsOnceInTheNextFrame) {
  Play p(false);
  p.a.cursor_grabbed = true;
  p.a.player.position = {0.5f, 300.0f, 0.5f};  // above the world: nothing to dig or place on
  p.a.player.yaw = -1.5707964f;                 // facing -z
  p.a.player.pitch = 0.0f;
  p.frame();

  // Left: one blow on the monster ahead.
  p.a.monsters.monsters.resize(1);
  p.a.monsters.monsters[0].position = {0.5f, 300.0f, -1.5f};
  p.a.monsters.monsters[0].health = 3.0f;
  p.f.click(platform::Button::Left, true);
  p.f.click(platform::Button::Left, false);
  p.frame();
  p.frame();
  ASSERT_EQ(p.a.monsters.monsters.size(), 1u);
  EXPECT_FLOAT_EQ(p.a.monsters.monsters[0].health, 2.0f);
  p.a.monsters.monsters.clear();

  // Right: mounting the cart ahead is a use press.
  game::carts::Cart cart;
  cart.position = {0.5f, 300.0f + 1.62f - 0.35f, -2.0f};
  p.a.carts.carts.push_back(cart);
  p.f.click(platform::Button::Right, true);
  p.f.click(platform::Button::Right, false);
  p.frame();
  EXPECT_EQ(p.a.carts.ridden, std::optional<size_t>{p.a.carts.carts.size() - 1});

  // A click into an overlay is no press in play afterwards.
  p.a.carts.ridden.reset();
  p.a.set_overlay(Overlay::Bag);
  p.f.click(platform::Button::Right, true);
  p.f.click(platform::Button::Right, false);
  p.a.set_overlay(Overlay::None);
  p.a.cursor_grabbed = true;
  p.frame();
  EXPECT_FALSE(p.a.carts.ridden);
}

TEST(QuickClicks, HoldingTheLeftButtonStillDigsOnlyWhileHeld) {
  Play p(false);
  p.a.cursor_grabbed = true;
  p.f.click(platform::Button::Left, true);
  p.frame();
  p.frame();
  EXPECT_TRUE(p.a.attack_prev) << "held across frames";
  p.f.click(platform::Button::Left, false);
  p.frame();
  EXPECT_FALSE(p.a.attack_prev);
}

// A slider grabbed on its band follows the cursor's x wherever the cursor goes while the
// button is held; quick drags past either end leave the end value.
TEST(SettingsSlider, AGrabbedSliderFollowsTheCursorPastItsEnds) {
  Play p(true);
  ASSERT_TRUE(p.a.gfx);
  p.a.set_overlay(Overlay::Settings);
  const game::hud::SettingsLayout l = game::hud::settings_layout(1280, 720);
  const game::hud::Rect band = l.slider_zone(0);
  p.move(l.tx + 90, band.y + band.h / 2);
  p.f.click();
  EXPECT_FLOAT_EQ(p.a.settings.master_volume, 0.5f);
  struct Step {
    float x, y, want;
  } steps[] = {
      {l.tx + 171, band.y + 10, 0.95f},  // on the band
      {1279, 700, 1.0f},                 // far past the right end and off the band
      {l.tx + 45, band.y - 60, 0.25f},   // over another row: still this slider
      {0, 0, 0.0f},
  };
  for (const Step& s : steps) {
    p.move(s.x, s.y);
    p.a.apply_held_slider();
    EXPECT_FLOAT_EQ(p.a.settings.master_volume, s.want) << s.x << "," << s.y;
  }
  EXPECT_FLOAT_EQ(game::config::Settings::load().master_volume, 0.0f);
  EXPECT_FLOAT_EQ(p.a.settings.music_volume, game::config::Settings{}.music_volume);

  p.f.click(platform::Button::Left, false);
  p.move(1279, band.y + 10);
  p.a.apply_held_slider();
  EXPECT_FLOAT_EQ(p.a.settings.master_volume, 0.0f) << "let go, the slider stays";

  // A press beside every slider after the release grabs none: dragged across the rows,
  // the one let go before included, every setting stays.
  const game::config::Settings before = p.a.settings;
  p.move(l.panel.x + 4, l.panel.y + 4);
  p.f.click();
  for (uint8_t r = 0; r < game::hud::SLIDER_ROWS; ++r) {
    p.move(l.tx + 170, l.slider_zone(r).y + 10);
    p.a.apply_held_slider();
  }
  EXPECT_EQ(p.a.settings, before);
  p.f.click(platform::Button::Left, false);
  EXPECT_EQ(p.a.settings, before);
}

// Frames can come seconds apart on a loaded machine: a press, a drag and the release
// all between two frames still leave the slider where the button came up.
TEST(SettingsSlider, AFlickBetweenTwoFramesEndsWhereTheButtonCameUp) {
  Play p(true);
  ASSERT_TRUE(p.a.gfx);
  p.a.set_overlay(Overlay::Settings);
  const game::hud::SettingsLayout l = game::hud::settings_layout(1280, 720);
  struct Flick {
    uint8_t row;
    float press_x, release_x, release_y, want;
  } flicks[] = {
      {1, l.tx + 120, 0, 0, 0.0f},              // music to the left end, off the panel
      {2, l.tx + 20, l.tx + 135, 0, 0.75f},     // effects over the top of the window
      {0, l.tx + 45, 1279, 719, 1.0f},
  };
  for (const Flick& f : flicks) {
    const game::hud::Rect band = l.slider_zone(f.row);
    p.move(f.press_x, band.y + band.h / 2);
    p.f.click();
    p.move(f.release_x, f.release_y);
    p.f.click(platform::Button::Left, false);
    const game::hud::SliderSpec& slider = game::hud::slider_spec(static_cast<game::hud::SliderRow>(f.row));
    EXPECT_FLOAT_EQ(slider.get(p.a.settings), f.want) << slider.label;
    EXPECT_FLOAT_EQ(slider.get(game::config::Settings::load()), f.want) << slider.label << " in config.txt";
  }
  EXPECT_FLOAT_EQ(p.a.audio.music_volume, 0.0f);
  EXPECT_FLOAT_EQ(p.a.audio.effect_volume, 0.75f);
}

// A slider held still across frames writes config.txt once, at the press; it is written
// again only when the slider moves.
TEST(SettingsSlider, AHeldSliderWritesTheSettingsFileOnlyWhenItMoves) {
  Play p(true);
  ASSERT_TRUE(p.a.gfx);
  p.a.set_overlay(Overlay::Settings);
  const game::hud::SettingsLayout l = game::hud::settings_layout(1280, 720);
  const game::hud::Rect band = l.slider_zone(3);
  const std::filesystem::path file = game::config::data_dir() / "config.txt";
  p.move(l.tx + 90, band.y + band.h / 2);
  p.f.click();
  ASSERT_TRUE(std::filesystem::exists(file)) << "the press writes the file";
  std::filesystem::remove(file);
  for (int frame = 0; frame < 5; ++frame) p.a.apply_held_slider();
  p.move(l.tx + 90, band.y - 40);  // off the band at the same x: the same value
  p.a.apply_held_slider();
  EXPECT_FALSE(std::filesystem::exists(file)) << "held still, the slider rewrote config.txt";

  p.move(l.tx + 135, band.y - 40);
  p.a.apply_held_slider();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_FLOAT_EQ(game::config::Settings::load().sensitivity, 0.75f);
  std::filesystem::remove(file);
  p.f.click(platform::Button::Left, false);
  EXPECT_FALSE(std::filesystem::exists(file)) << "let go where it was, nothing more to write";
}

}  // namespace
