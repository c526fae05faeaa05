#include "screenshot/scenes.hpp"

namespace screenshot::scenes {

namespace {

namespace b = voxel::block;
using gfx::entity_render::ITEM_BLOCK;
using gfx::entity_render::ITEM_SINGLE;
using gfx::entity_render::ITEM_TOOL;

// A portal frame four wide and five high at z 8, in a cleared strip beside the house.
constexpr Fill PORTAL_EDITS[] = {
    {19, 28, 1, 9, 6, 17, b::AIR},
    {22, 22, 1, 5, 8, 8, b::OBSIDIAN},
    {25, 25, 1, 5, 8, 8, b::OBSIDIAN},
    {23, 24, 1, 1, 8, 8, b::OBSIDIAN},
    {23, 24, 5, 5, 8, 8, b::OBSIDIAN},
    {23, 24, 2, 4, 8, 8, b::PORTAL},
};

// One tree alone on cleared ground: two wide layers of leaves round the top of the trunk,
// two narrow ones above. The trunk goes in last, so the wide layers leave its cells to it.
constexpr Fill TREE_EDITS[] = {
    {6, 19, 1, 11, 12, 23, b::AIR},
    {10, 14, 4, 5, 14, 18, b::LEAVES},
    {11, 13, 6, 7, 15, 17, b::LEAVES},
    {12, 12, 1, 5, 16, 16, b::TRUNK},
};

// The plot the dropped items lie on.
constexpr Fill CLEARED_PLOT_EDITS[] = {
    {6, 14, 1, 9, 11, 18, b::AIR},
};

// Two four-step staircases rising toward +x, plank stairs on z 10..11 and stone stairs on
// z 13..14, each step standing on a column of its own material.
constexpr std::array<Fill, 17> stair_edits() {
  std::array<Fill, 17> fills{};
  fills[0] = {17, 29, 1, 11, 7, 17, b::AIR};
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t x = 22 + k;
    fills[1 + 4 * k] = {x, x, 1, k, 10, 11, b::PLANKS};
    fills[2 + 4 * k] = {x, x, 1 + k, 1 + k, 10, 11, b::PLANK_STAIRS};
    fills[3 + 4 * k] = {x, x, 1, k, 13, 14, b::COBBLESTONE};
    fills[4 + 4 * k] = {x, x, 1 + k, 1 + k, 13, 14, b::STONE_STAIRS};
  }
  return fills;
}
constexpr std::array<Fill, 17> STAIR_EDITS = stair_edits();

constexpr CameraRule SKY_VIEW{Anchor::Home, {17.0f, 6.5f, 15.0f}, {7.0f, 45.0f, 3.5f}};

// The hand scenes keep the default camera: the item is held in front of it and the crack
// marks the block its centre ray meets.
constexpr Scene hand(std::string_view name, gfx::entity_render::ItemModel model, float swing = 0.0f) {
  return Scene{.name = name, .extra = Extra::Hand, .hand = {model, swing}};
}
constexpr gfx::entity_render::ItemModel STONE_PICKAXE{ITEM_TOOL, 1, 0};
constexpr gfx::entity_render::ItemModel COBBLESTONE_CUBE{ITEM_BLOCK, b::INFOS[b::COBBLESTONE].tile_top,
                                                         b::INFOS[b::COBBLESTONE].tile_bottom,
                                                         b::INFOS[b::COBBLESTONE].tile_side};

// The panel scenes look at the home with the default camera.
constexpr Scene panel(std::string_view name, Panel p, bool inworld_hud = true) {
  return Scene{.name = name, .inworld_hud = inworld_hud, .panel = p};
}

}  // namespace

constexpr Scene DEFAULT_SCENE{.name = "none"};

constexpr std::array<Scene, SCENE_COUNT> SCENES = {{
    // Places.
    {.name = "village", .focus = FocusKind::NearestVillage,
     .camera = {Anchor::Village, {34.0f, 28.0f, 40.0f}, {0.0f, 2.0f, 0.0f}}},
    {.name = "city", .focus = FocusKind::NearestCity,
     .camera = {Anchor::City, {78.0f, 68.0f, 84.0f}, {0.0f, 4.0f, 0.0f}}},
    {.name = "blacksmith", .focus = FocusKind::NearestCity,
     .camera = {Anchor::City, {-14.0f, 4.5f, -18.0f}, {-27.0f, 2.0f, -27.0f}}},
    {.name = "portal", .edits = PORTAL_EDITS, .camera = {Anchor::Home, {24.0f, 3.0f, 16.5f}, {24.0f, 3.5f, 8.5f}}},
    {.name = "leaves", .edits = TREE_EDITS, .camera = {Anchor::Home, {12.5f, 4.5f, 24.0f}, {12.5f, 5.0f, 16.5f}}},
    {.name = "drop", .edits = CLEARED_PLOT_EDITS,
     .camera = {Anchor::Home, {10.1f, 2.6f, 17.0f}, {10.1f, 0.9f, 13.0f}}, .extra = Extra::Drops},
    {.name = "stairs", .edits = STAIR_EDITS, .camera = {Anchor::Home, {18.0f, 5.5f, 18.0f}, {24.0f, 2.5f, 11.5f}}},
    {.name = "dress", .camera = {.anchor = Anchor::Portrait}, .inworld_hud = false, .panel = Panel::Look},
    {.name = "cave", .camera = {.anchor = Anchor::CaveSearch}},
    {.name = "stream", .camera = {.anchor = Anchor::StreamSearch}, .extra = Extra::Ping},
    {.name = "sky", .camera = SKY_VIEW},
    {.name = "sky_rain", .camera = SKY_VIEW, .cloudiness = 1.0f},
    {.name = "fence", .camera = {Anchor::Home, {14.5f, 4.5f, 12.5f}, {10.5f, 1.0f, 4.5f}}},
    {.name = "gate", .camera = {Anchor::Home, {9.2f, 2.4f, 8.6f}, {10.4f, 1.2f, 5.2f}}},
    {.name = "bed", .camera = {Anchor::Home, {6.2f, 2.6f, 6.8f}, {3.5f, 1.3f, 3.5f}}},
    {.name = "fireworks", .camera = {Anchor::Home, {12.0f, 14.0f, 34.0f}, {12.0f, 24.0f, 12.0f}},
     .fireworks = true, .panel = Panel::WinBanner},
    {.name = "swim", .extra = Extra::Swimmers},
    // The first-person hand.
    hand("hand", STONE_PICKAXE),
    hand("handblock", COBBLESTONE_CUBE),
    hand("handarm", {ITEM_SINGLE, 68}),  // the skin tile of skin choice 1
    hand("hand_pick", STONE_PICKAXE),
    hand("hand_axe", {ITEM_TOOL, 2, 1}),
    hand("hand_shovel", {ITEM_TOOL, 1, 2}),
    hand("hand_hoe", {ITEM_TOOL, 0, 3}),
    hand("hand_sword", {ITEM_TOOL, 2, 4}),
    hand("handswing", STONE_PICKAXE, 0.4f),
    // The screens.
    panel("title", Panel::Title, false),
    panel("update", Panel::Update, false),
    panel("inv", Panel::Bag),
    panel("craft", Panel::CraftBook),
    panel("furnace", Panel::FurnaceBook),
    panel("chest", Panel::Chest),
    panel("pause", Panel::Pause),
    panel("settings", Panel::Settings),
    panel("home", Panel::HomeCharge),
    panel("cracks", Panel::Cracks),
    panel("voice", Panel::Voice),
    panel("chat", Panel::Chat),
    panel("goals", Panel::Goals),
}};

const Scene& find(std::string_view name) {
  for (const Scene& scene : SCENES) {
    if (scene.name == name) return scene;
  }
  return DEFAULT_SCENE;
}

}  // namespace screenshot::scenes
