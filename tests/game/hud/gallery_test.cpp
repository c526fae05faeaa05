// The screen gallery: every screen in a typical state rendered through the headless GPU
// into 1280 x 720 PNGs under the build directory's test output (hud_gallery/), for a
// reviewer to look at. Each picture is checked where its layout puts a panel, and for
// the variety of colours its text and pictures bring.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../../gfx/gpu_fixture.hpp"
#include "assets/png.hpp"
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
#include "gfx/ui.hpp"
#include "screen_size.hpp"

namespace {

using namespace gfx_test;
using namespace game::hud;
using game::inventory::Inventory;
using game::inventory::Slot;
using game::items::Item;
using game::items::Material;

constexpr uint32_t WIDTH = 1280, HEIGHT = 720;
static_assert(W == WIDTH && H == HEIGHT);
constexpr std::array<double, 3> SKY{0.32, 0.52, 0.82};  // stands in for the world behind

// A point of a picture and the solid layers the layout puts over the sky there.
struct Probe {
  uint32_t x, y;
  std::vector<Color> layers;
};

struct Shot {
  std::string name;
  std::vector<Probe> probes;
  size_t min_colours;  // distinct colours the text and pictures bring at least
};

std::array<int, 3> expected(const Probe& p) {
  std::array<double, 3> c = SKY;
  for (const Color& layer : p.layers)
    for (int i = 0; i < 3; ++i) c[i] = layer[i] * layer[3] + c[i] * (1.0 - layer[3]);
  return {srgb_byte(c[0]), srgb_byte(c[1]), srgb_byte(c[2])};
}

// Renders the quad list, writes the PNG and checks it.
void render_and_check(gfx::ui::UiRenderer& ui, const Shot& shot) {
  HeadlessGpu& g = headless();
  Target t = make_target(g, WIDTH, HEIGHT);
  ui.flush(g.device, g.queue, W, H);
  gpu::CommandEncoder encoder = g.device.create_command_encoder();
  {
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, {SKY[0], SKY[1], SKY[2], 1}));
    ui.draw(pass);
  }
  std::vector<uint8_t> img = read_back(g, t, encoder);
  std::filesystem::path dir = std::filesystem::path(QV_TEST_OUTPUT_DIR) / "hud_gallery";
  std::filesystem::create_directories(dir);
  std::string path = (dir / (shot.name + ".png")).string();
  ASSERT_TRUE(assets::png::write(path, WIDTH, HEIGHT, img)) << path;

  for (const Probe& p : shot.probes) {
    Rgba got = pixel(img, WIDTH, p.x, p.y);
    std::array<int, 3> want = expected(p);
    EXPECT_NEAR(got.r, want[0], 2) << shot.name << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.g, want[1], 2) << shot.name << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.b, want[2], 2) << shot.name << " at " << p.x << "," << p.y;
  }
  std::set<uint32_t> colours;
  for (size_t i = 0; i < img.size(); i += 4)
    colours.insert(uint32_t{img[i]} << 16 | uint32_t{img[i + 1]} << 8 | img[i + 2]);
  EXPECT_GE(colours.size(), shot.min_colours) << shot.name;
}

gfx::ui::UiRenderer& renderer() {
  HeadlessGpu& g = headless();
  static gfx::ui::UiRenderer ui(g.device, g.queue, gpu::TextureFormat::Rgba8UnormSrgb);
  return ui;
}

// A player some way into a world: tools, blocks and food, a worn helmet and boots, a
// workbench in the making on the grid and a stack on the pointer.
Inventory busy_inventory() {
  Inventory inv = Inventory::with_starter_kit(true);
  inv.select(3);
  inv.gear_material = 2;
  for (size_t i = 0; i < 20; ++i) inv.bag[i] = {Item::block(static_cast<uint8_t>(1 + i * 3)), static_cast<uint32_t>(1 + i * 7)};
  inv.bag[21] = {Item::tool(Material::Diamond, game::items::ToolKind::Sword), 1};
  inv.bag[22] = {Item::iron(), 12};
  inv.bag[23] = {Item::stick(), 30};
  inv.armor[0] = {Item::armor(Material::Gold, game::items::ArmorPiece::Helmet), 1};
  inv.armor[3] = {Item::armor(Material::Iron, game::items::ArmorPiece::Boots), 1};
  for (Slot& s : inv.grid) s = {Item::block(9), 1};
  inv.extra = {Item::cart(), 1};
  inv.held = {Item::block(4), 37};
  return inv;
}

std::vector<game::config::WorldEntry> four_worlds() {
  return {{11, 0, true}, {22, 1, false}, {33, 2, true}, {44, 3, false}};
}

TEST(Gallery, EveryScreenInATypicalState) {
  gfx::ui::UiRenderer& ui = renderer();
  const Color title_shade{0.02f, 0.03f, 0.06f, 0.28f}, card{0.1f, 0.1f, 0.14f, 0.92f};
  const Color shade{0, 0, 0, 0.45f}, menu_shade{0, 0, 0, 0.5f};
  const float y0 = 0.34f * H;

  // The title with four worlds, two LAN games (one of another version) and each update state.
  std::vector<LanRow> lan = {{false, 2, true}, {true, 3, false}};
  const std::pair<const char*, UpdateBanner> updates[] = {
      {"none", {UpdateBanner::None{}}},          {"available", {UpdateBanner::Available{"9.9.9"}}},
      {"downloading", {UpdateBanner::Downloading{50}}}, {"ready", {UpdateBanner::Ready{}}},
      {"failed", {UpdateBanner::Failed{}}}};
  for (const auto& [name, state] : updates) {
    ui.verts.clear();
    auto worlds = four_worlds();
    draw_title(ui, W, H, worlds, 0, 580, 300);  // hovering the second card
    draw_lan_row(ui, W, H, lan, 0, 0);
    draw_update(ui, W, H, state, "0.1.0", 0, 0);
    std::vector<Probe> probes = {{445, static_cast<uint32_t>(y0) + 60, {title_shade, card}},
                                 {5, 5, {title_shade}}};
    if (update_text(state)) {
      Rect box = update_box(W, *update_text(state));
      Color fill = std::holds_alternative<UpdateBanner::Available>(state.value) ? Color{0.09f, 0.2f, 0.1f, 0.95f}
                   : std::holds_alternative<UpdateBanner::Failed>(state.value)  ? Color{0.3f, 0.1f, 0.1f, 0.95f}
                                                                                : Color{0.1f, 0.1f, 0.14f, 0.95f};
      std::vector<Color> layers = {title_shade, fill};
      if (std::holds_alternative<UpdateBanner::Downloading>(state.value)) layers.push_back({0.16f, 0.32f, 0.16f, 0.9f});
      probes.push_back({static_cast<uint32_t>(box.x) + 5, 80, layers});
    }
    render_and_check(ui, {std::string("title_update_") + name, probes, 200});
  }

  // Appearance, pause, settings with each slider at its own value, the goal picker.
  ui.verts.clear();
  draw_look(ui, W, H, {2, 3, 4, 1, 2, 1}, 200, 250);
  render_and_check(ui, {"look", {{30, 200, {{0, 0, 0, 0.28f}, MENU_PANEL}}, {900, 100, {}}}, 250});

  ui.verts.clear();
  draw_pause(ui, W, H, 600, 300);
  render_and_check(ui, {"pause", {{470, 190, {menu_shade, MENU_PANEL}}, {100, 100, {menu_shade}}}, 60});

  game::config::Settings settings;
  settings.master_volume = 0.9f;
  settings.music_volume = 0.25f;
  settings.effect_volume = 0.6f;
  settings.sensitivity = 0.1f;
  settings.view_distance = 10;
  settings.voice_chat = false;
  ui.verts.clear();
  draw_settings(ui, W, H, settings, 679 + 100, 230);
  render_and_check(ui, {"settings", {{415, 70, {menu_shade, MENU_PANEL}}, {679 + 170, 136 + 22, {menu_shade, MENU_PANEL, {0, 0, 0, 0.5f}}}}, 20});

  ui.verts.clear();
  draw_goal_picker(ui, W, H, 1, 2, 1, 0, 700, 540);
  render_and_check(ui, {"goal_picker", {{445, 135, {menu_shade, MENU_PANEL}}}, 180});

  // The bag with a held stack and a tooltip, and a chest.
  Inventory inv = busy_inventory();
  ui.verts.clear();
  draw_inventory(ui, W, H, inv, {2, 3, 4, 1, 2, 1}, 600, 380);
  render_and_check(ui, {"bag", {{480 + 3, 128 + 3, {shade, PANEL}}, {100, 100, {shade}}}, 900});

  std::array<Slot, CHEST_SLOTS> chest{};
  chest[0] = {Item::diamond(), 9};
  chest[1] = {Item::gold(), 64};
  chest[5] = {Item::tool(Material::Emerald, game::items::ToolKind::Axe), 1};
  chest[13] = {Item::block(53), 12};
  chest[26] = {Item::cake(), 2};
  inv.held = {};
  ui.verts.clear();
  draw_chest(ui, W, H, chest, inv, 412, 176);
  render_and_check(ui, {"chest", {{398, 138, {shade, PANEL}}, {100, 100, {shade}}}, 700});

  // Both recipe books, the furnace with a running smelt.
  inv.bag[24] = {game::crafting::SMELT_RECIPES[1].ingredients[0].first, 5};
  ui.verts.clear();
  draw_recipes(ui, W, H, inv, game::crafting::CRAFT_RECIPES, 300, 300, {29, "BARKÁCSOLÁS"}, std::nullopt);
  // 720 px show 8 of its 17 lines, with the scroll bar's thumb at the top.
  render_and_check(ui, {"workbench_book", {{185, 71, {shade, PANEL}}, {1091, 90, {shade, PANEL, {1, 1, 1, 0.08f}, {1, 1, 1, 0.45f}}}}, 700});
  ui.verts.clear();
  draw_recipes(ui, W, H, inv, game::crafting::SMELT_RECIPES, 500, 170, {30, "KEMENCE"}, RecipeJob{1, 0.6f});
  render_and_check(ui, {"furnace_book", {{408, 71, {shade, PANEL}}, {420 + 395 + 5, 153 + 56, {shade, PANEL, {1, 1, 1, 0.06f}, {1.0f, 0.7f, 0.2f, 1}}}}, 280});

  // The world's HUD: hotbar, goal, clock, toast, chat lines, quick banners and voice rows.
  Inventory hotbar = Inventory::with_starter_kit(true);
  game::modes::GameMode mode = game::modes::GameMode::with_goal(1, 300, 10, Item::block(14));
  mode.goals[0].progress = 4;
  mode.goals[0].elapsed = 75;
  std::vector<ChatLine> chat = {{1, "SZIA MINDENKI!", 6}, {98, "GYERTEK A BÁNYÁHOZ", 8}, {0, "MEGVAN A GYÉMÁNT", 0.6f}};
  std::vector<QuickBanner> banners = {{2, 1, 3}, {99, 3, 0.7f}};
  std::vector<VoiceRow> voices = {{"TE", 1}, {"JÁTÉKOS 2", 0.6f}};
  ui.verts.clear();
  draw_hud(ui, W, H, hotbar, 6.5f, true, 8, 0.4f);
  draw_goals(ui, mode);
  draw_clock(ui, W, H, {200}, true, 3);
  draw_toast(ui, W, H, "MEGTELT A TÁSKÁD!", 2);
  draw_chat(ui, W, H, false, "", chat, false);
  draw_quick_banners(ui, W, H, banners);
  draw_voice_rows(ui, W, H, voices);
  render_and_check(ui, {"inworld", {{20, 20, {{0.1f, 0.1f, 0.14f, 0.8f}}}, {WIDTH - 20, 20, {{0.08f, 0.08f, 0.11f, 0.72f}}}, {640, 200, {}}}, 350});

  // At night: typing a chat line, the sleepers' toast with its em dash, the win
  // banner and the home charge.
  ui.verts.clear();
  draw_hud(ui, W, H, hotbar, 0, false, 10, 0);
  draw_clock(ui, W, H, {380}, false, 1);
  draw_chat(ui, W, H, true, "HOL VAGYTOK?", chat, true);
  draw_win_banner(ui, W, H, 98, "JÁTÉKOS 1 NYERT!", 3);
  draw_home_charge(ui, W, H, 0.625f);
  draw_toast(ui, W, H, "ALVÓK: 1/2 — VÁRUNK A TÖBBIEKRE", 3);
  render_and_check(ui, {"inworld_night", {{300, HEIGHT - 100, {{0.05f, 0.05f, 0.08f, 0.85f}}}}, 250});

  ui.verts.clear();
  draw_quick_wheel(ui, W, H, 560, 350);
  render_and_check(ui, {"quick_wheel", {{450, 323, {{0, 0, 0, 0.35f}, MENU_PANEL}}, {100, 100, {{0, 0, 0, 0.35f}}}}, 8});
}

}  // namespace
