#include "screenshot/scene_panels.hpp"

#include <array>
#include <string_view>

#include "game/config.hpp"
#include "game/crafting.hpp"
#include "game/hud/bag.hpp"
#include "game/hud/chat.hpp"
#include "game/hud/chest.hpp"
#include "game/hud/goal_picker.hpp"
#include "game/hud/inworld.hpp"
#include "game/hud/lan_row.hpp"
#include "game/hud/look.hpp"
#include "game/hud/pause.hpp"
#include "game/hud/recipe_book.hpp"
#include "game/hud/settings.hpp"
#include "game/hud/title.hpp"
#include "game/hud/update_banner.hpp"
#include "game/items.hpp"
#include "game/look.hpp"
#include "game/modes.hpp"
#include "gfx/ui_quads.hpp"
#include "screenshot/scene_render.hpp"

namespace screenshot::scene_panels {

namespace {

namespace hud = game::hud;
using game::items::Item;
using scenes::Panel;

constexpr float W = static_cast<float>(FRAME_WIDTH);
constexpr float H = static_cast<float>(FRAME_HEIGHT);
// The pointer rests on the centre of the screen.
constexpr float CURSOR_X = W / 2.0f, CURSOR_Y = H / 2.0f;

constexpr gfx::ui::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};

// In-world HUD values: food, health and the digging bar part-way.
constexpr float FOOD = 6.4f, HEALTH = 7.0f, DIG_PROGRESS = 0.65f;

// Saved worlds: seed i + 1 and picture i; "title" has adventure on every other row,
// "update" on its middle row only.
constexpr std::array<game::config::WorldEntry, 5> TITLE_WORLDS = {{
    {1, 0, false}, {2, 1, true}, {3, 2, false}, {4, 3, true}, {5, 4, false}}};
constexpr std::array<game::config::WorldEntry, 3> UPDATE_WORLDS = {{{1, 0, false}, {2, 1, true}, {3, 2, false}}};
// A game that can be joined and one of another version, drawn faded with its hint.
constexpr std::array<hud::LanRow, 2> LAN_ROWS = {{{false, 2, true}, {true, 3, false}}};
constexpr std::string_view OFFERED_VERSION = "9.9.9";
constexpr std::string_view CURRENT_VERSION = "0.1.0";
constexpr float UPDATE_CURSOR_X = 640.0f, UPDATE_CURSOR_Y = 90.0f;  // on the offer

constexpr std::array<hud::QuickBanner, 2> QUICK_BANNERS = {{{1, 0, 4.0f}, {2, 3, 2.0f}}};

// The goal race: diamond ore, 5 in 300 s, 2 found and 64 s gone; the picker's choices
// select that same goal.
constexpr int32_t GOAL_TIMED = 1;
constexpr Item GOAL_ITEM = Item::block(voxel::block::DIAMOND_ORE);
struct PickerChoice {
  size_t item, amount, time, prize;
};
constexpr PickerChoice PICKER_CHOICE{0, 1, 1, 0};

constexpr uint8_t WIN_ICON_TILE = 64;
constexpr float HOME_CHARGE = 0.7f;  // 16 of the ring's 24 segments

// The four crack stages, large on grey and half size on green.
constexpr assets::TileId FIRST_CRACK_TILE = 90;
constexpr gfx::ui::Color CRACK_GREY{0.55f, 0.55f, 0.55f, 1.0f};
constexpr gfx::ui::Color CRACK_GREEN{0.35f, 0.55f, 0.3f, 1.0f};

constexpr hud::RecipeTitle WORKBENCH_TITLE{29, "BARKÁCSOLÁS"};
constexpr hud::RecipeTitle FURNACE_TITLE{30, "KEMENCE"};
// Iron ore on its way to iron, 0.6 s into the job.
constexpr game::crafting::FurnaceJob SMELTING{1, 0.6f};

std::array<game::inventory::Slot, hud::CHEST_SLOTS> sample_chest() {
  using game::items::Tag;
  std::array<game::inventory::Slot, hud::CHEST_SLOTS> chest{};
  chest[0] = {Item::diamond(), 5};
  chest[1] = {Item::gold(), 8};
  chest[2] = {Item::plain(Tag::Cake), 2};
  chest[10] = {Item::block(voxel::block::COBBLESTONE), 128};
  chest[11] = {Item::block(voxel::block::PLANKS), 64};
  chest[26] = {Item::plain(Tag::Apple), 17};
  return chest;
}

game::modes::GameMode sample_goal() {
  game::modes::GameMode mode = game::modes::GameMode::with_goal(GOAL_TIMED, 300.0f, 5, GOAL_ITEM);
  // What the messages would announce does not show in a still frame.
  (void)mode.on_event(2, GOAL_ITEM);
  (void)mode.tick(64.0f);
  return mode;
}

void draw_cracks(gfx::ui::QuadList& ui) {
  for (int i = 0; i < 4; ++i) {
    const float x = 140.0f + 260.0f * static_cast<float>(i);
    const auto tile = static_cast<assets::TileId>(FIRST_CRACK_TILE + i);
    ui.solid(x, 200.0f, 224.0f, 224.0f, CRACK_GREY);
    ui.icon(x, 200.0f, 224.0f, tile, WHITE);
    ui.solid(x, 450.0f, 112.0f, 112.0f, CRACK_GREEN);
    ui.icon(x, 450.0f, 112.0f, tile, WHITE);
  }
}

void draw_panel(gfx::ui::QuadList& ui, Panel panel, const game::inventory::Inventory& inventory) {
  switch (panel) {
    case Panel::None:
      return;
    case Panel::Bag:
      hud::draw_inventory(ui, W, H, inventory, game::look::Look{}, CURSOR_X, CURSOR_Y);
      return;
    case Panel::CraftBook:
      hud::draw_recipes(ui, W, H, inventory, game::crafting::CRAFT_RECIPES, CURSOR_X, CURSOR_Y, WORKBENCH_TITLE,
                        std::nullopt);
      return;
    case Panel::FurnaceBook:
      hud::draw_recipes(ui, W, H, inventory, game::crafting::SMELT_RECIPES, CURSOR_X, CURSOR_Y, FURNACE_TITLE,
                        hud::RecipeJob{SMELTING.recipe, SMELTING.progress()});
      return;
    case Panel::Chest:
      hud::draw_chest(ui, W, H, sample_chest(), inventory, CURSOR_X, CURSOR_Y);
      return;
    case Panel::Pause:
      hud::draw_pause(ui, W, H, CURSOR_X, CURSOR_Y);
      return;
    case Panel::Settings:
      hud::draw_settings(ui, W, H, game::config::Settings{}, CURSOR_X, CURSOR_Y);
      return;
    case Panel::Title:
      hud::draw_title(ui, W, H, TITLE_WORLDS, 0, CURSOR_X, CURSOR_Y);
      hud::draw_lan_row(ui, W, H, LAN_ROWS, CURSOR_X, CURSOR_Y);
      return;
    case Panel::Update:
      // The world list keeps the centred pointer of "title"; only the offer is hovered at its own spot.
      hud::draw_title(ui, W, H, UPDATE_WORLDS, 0, CURSOR_X, CURSOR_Y);
      hud::draw_update(ui, W, H, hud::UpdateBanner{hud::UpdateBanner::Available{std::string(OFFERED_VERSION)}},
                       CURRENT_VERSION, UPDATE_CURSOR_X, UPDATE_CURSOR_Y);
      return;
    case Panel::Look:
      hud::draw_look(ui, W, H, game::look::Look{}, CURSOR_X, CURSOR_Y);
      return;
    case Panel::HomeCharge:
      hud::draw_home_charge(ui, W, H, HOME_CHARGE);
      return;
    case Panel::Voice: {
      const std::array<hud::VoiceRow, 2> rows = {{{"TE", 1.0f}, {"JÁTÉKOS 2", 0.5f}}};
      hud::draw_voice_rows(ui, W, H, rows);
      hud::draw_toast(ui, W, H, "CSAK ÉJJEL TUDSZ ALUDNI.", 1.0f);
      return;
    }
    case Panel::Chat: {
      const std::array<hud::ChatLine, 3> lines = {{{0, "SZIA! GYERE A HÁZHOZ!", 8.0f},
                                                   {1, "mindjárt jövök, ások még", 6.0f},
                                                   {2, "árvíztűrő tükörfúrógép 0123", 4.0f}}};
      hud::draw_quick_wheel(ui, W, H, CURSOR_X, CURSOR_Y);
      hud::draw_quick_banners(ui, W, H, QUICK_BANNERS);
      hud::draw_chat(ui, W, H, true, "írok valamit épp?!", lines, true);
      return;
    }
    case Panel::Goals:
      hud::draw_goals(ui, sample_goal());
      hud::draw_goal_picker(ui, W, H, PICKER_CHOICE.item, PICKER_CHOICE.amount, PICKER_CHOICE.time,
                            PICKER_CHOICE.prize, CURSOR_X, CURSOR_Y);
      return;
    case Panel::WinBanner:
      hud::draw_win_banner(ui, W, H, WIN_ICON_TILE, "GYŐZTÉL! TIÉD A NYEREMÉNY!", 5.0f);
      return;
    case Panel::Cracks:
      draw_cracks(ui);
      return;
  }
}

}  // namespace

game::inventory::Inventory scene_inventory() {
  game::inventory::Inventory inventory = game::inventory::Inventory::with_starter_kit(false);
  // What does not fit is of no interest to a picture.
  (void)inventory.add(Item::block(voxel::block::COBBLESTONE), 23);
  (void)inventory.add(Item::block(voxel::block::DIAMOND_ORE), 5);
  (void)inventory.add(Item::block(voxel::block::TRUNK), 12);
  inventory.select(3);  // the planks of the kit's hotbar
  return inventory;
}

void draw(gfx::ui::QuadList& ui, const scenes::Scene& scene) {
  const game::inventory::Inventory inventory = scene_inventory();
  if (scene.inworld_hud) hud::draw_hud(ui, W, H, inventory, FOOD, true, HEALTH, DIG_PROGRESS);
  draw_panel(ui, scene.panel, inventory);
}

}  // namespace screenshot::scene_panels
