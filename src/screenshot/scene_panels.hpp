// The HUD of a screenshot scene, laid out for the 1280 x 720 frame: the in-world HUD over
// the scene's own inventory (unless the scene leaves it out), then the scene's screen
// filled with fixed sample contents. Appends quads only; the caller flushes them.
#pragma once
#include "game/inventory.hpp"
#include "screenshot/scenes.hpp"

namespace gfx::ui {
struct QuadList;
}

namespace screenshot::scene_panels {

// The peaceful starter kit with cobblestone, diamond ore and logs added, the planks slot
// in the hand.
game::inventory::Inventory scene_inventory();

void draw(gfx::ui::QuadList& ui, const scenes::Scene& scene);

}  // namespace screenshot::scene_panels
